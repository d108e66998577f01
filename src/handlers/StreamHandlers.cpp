#include "handlers/StreamHandlers.h"

#include "handlers/AnswerFields.h"
#include "session/Session.h"
#include "support/Log.h"
#include "support/Thread.h"

const SStreamKind g_AlarmReceiving = {REDO_RECV_ALARM, SStreamKind::REFUSAL_IN_ANSWER,
                                      SStreamKind::TIMEOUT_UNDELIVERED, "AlmRecvMsg"};
const SStreamKind g_DeviceOnline = {REDO_DEV_ONLINE, SStreamKind::REFUSAL_IN_DELIVERY,
                                    SStreamKind::TIMEOUT_FIRST, nullptr};
const SStreamKind g_GpsSubscription = {REDO_GPS, SStreamKind::REFUSAL_IN_DELIVERY,
                                       SStreamKind::TIMEOUT_OPEN, nullptr};
const SStreamKind g_AlarmPush = {REDO_PUSH, SStreamKind::REFUSAL_DROPPED,
                                 SStreamKind::TIMEOUT_FIRST, nullptr};

CStreamHandler::CStreamHandler(uint32_t sn, const SStreamKind &kind)
    : CIfHandler(sn), m_kind(kind) {
    if (m_kind.pszLogName) DebugLog(m_kind.pszLogName, " new :SN=", sn, ",Tick:", GetTick());
}

void CStreamHandler::AskReRegistration() {
    Session().SetRedoMark(m_kind.mark);
    if (m_kind.mark == REDO_DEV_ONLINE) DebugLog("Send Recv Dev Online timeout or error!");
}

void CStreamHandler::OnResponse(Json::Value answer) {
    if (m_kind.refusal != SStreamKind::REFUSAL_IN_ANSWER) {
        CIfHandler::OnResponse(std::move(answer));
        return;
    }
    CIfHandler::OnResponse(answer);
    if (IsClosed() || IsTimedOut() || !HasObjectResponse(answer)) return;
    const uint32_t code = ResponseErrorCode(answer);
    if (code == 0) return;
    if (m_kind.pszLogName) DebugLog(m_kind.pszLogName, " recv response errorcode=", code);
    AskReRegistration();
}

bool CStreamHandler::CheckResponse(const Json::Value &answer) {
    if (m_kind.refusal != SStreamKind::REFUSAL_DROPPED) return CIfHandler::CheckResponse(answer);
    if (ResponseErrorCode(answer) == 0) return true;
    AskReRegistration();
    return false;
}

void CStreamHandler::OnTimeout() {
    switch (m_kind.timeout) {
    case SStreamKind::TIMEOUT_FIRST:
        if (!IsTimedOut()) AskReRegistration();
        break;
    case SStreamKind::TIMEOUT_OPEN:
        if (!IsTimedOut() && !IsClosed() && !IsAnswered()) AskReRegistration();
        break;
    case SStreamKind::TIMEOUT_UNDELIVERED:
        // A closed handler counts as open here: its registration still went unanswered.
        if (IsAnswered() || !MarkTimedOut()) return;
        if (m_kind.pszLogName) DebugLog(m_kind.pszLogName, " recv response TimeOut!");
        AskReRegistration();
        return;
    }
    CIfHandler::OnTimeout();
}

void CStreamHandler::Deliver(const Json::Value &payload) {
    if (m_kind.refusal == SStreamKind::REFUSAL_IN_DELIVERY && !IsTimedOut() && !IsClosed() &&
        ErrorCodeOf(payload) != 0)
        AskReRegistration();
    CIfHandler::Deliver(payload);
}
