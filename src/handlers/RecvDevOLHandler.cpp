/*
 * Marks the device-online registration to be repeated after a refusal or a first time-out, then
 * lets the base class carry on.
 */
#include "handlers/RecvDevOLHandler.h"

#include "handlers/SessionRequests.h"

void CRecvDevOLHandler::OnTimeout() {
    if (!IsTimedOut()) AskReRegistration(REDO_DEV_ONLINE);
    CIfHandler::OnTimeout();
}

void CRecvDevOLHandler::Deliver(const Json::Value &payload) {
    AskReRegistrationIfRefused(*this, payload, REDO_DEV_ONLINE);
    CIfHandler::Deliver(payload);
}
