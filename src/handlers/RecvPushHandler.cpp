/*
 * Rejects a refused push registration while checking the answer, before any delivery, and marks it
 * to be repeated, as a first time-out does.
 */
#include "handlers/RecvPushHandler.h"

#include "handlers/AnswerFields.h"
#include "handlers/SessionRequests.h"

bool CRecvPushHandler::CheckResponse(const Json::Value &answer) {
    if (ResponseErrorCode(answer) == 0) return true;
    AskReRegistration(REDO_PUSH);
    return false;
}

void CRecvPushHandler::OnTimeout() {
    if (!IsTimedOut()) AskReRegistration(REDO_PUSH);
    CIfHandler::OnTimeout();
}
