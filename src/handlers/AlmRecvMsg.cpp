/*
 * Handles the answer to an alarm registration, and asks for the registration to be repeated when
 * the gateway reports an error or does not answer in time.
 */
#include "handlers/AlmRecvMsg.h"

#include "handlers/AnswerFields.h"
#include "handlers/SessionRequests.h"
#include "support/Log.h"
#include "support/Thread.h"

CAlmRecvMsg::CAlmRecvMsg(uint32_t sn) : CIfHandler(sn) {
    DebugLog("AlmRecvMsg new :SN=", sn, ",Tick:", GetTick());
}

void CAlmRecvMsg::OnResponse(Json::Value answer) {
    CIfHandler::OnResponse(answer);
    // After a timeout a late error asks for nothing, since OnTimeout has already asked; a closed
    // handler does not ask here either.
    if (IsClosed() || IsTimedOut() || !HasObjectResponse(answer)) return;
    const uint32_t code = ResponseErrorCode(answer);
    if (code == 0) return;
    DebugLog("AlmRecvMsg recv response errorcode=", code);
    AskReRegistration(REDO_RECV_ALARM);
}

void CAlmRecvMsg::OnTimeout() {
    // A closed handler counts as open here: its registration still went unanswered.
    if (IsAnswered() || !MarkTimedOut()) return;
    DebugLog("AlmRecvMsg recv response TimeOut!");
    AskReRegistration(REDO_RECV_ALARM);
}
