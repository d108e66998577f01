/*
 * Marks the GPS subscription to be repeated after a refusal, or after a time-out of a handler
 * still open and unanswered.
 */
#include "handlers/RecvGpsHandler.h"

#include "handlers/SessionRequests.h"

void CRecvGpsHandler::OnTimeout() {
    if (!IsTimedOut() && !IsClosed() && !IsAnswered()) AskReRegistration(REDO_GPS);
    CIfHandler::OnTimeout();
}

void CRecvGpsHandler::Deliver(const Json::Value &payload) {
    AskReRegistrationIfRefused(*this, payload, REDO_GPS);
    CIfHandler::Deliver(payload);
}
