// The answers to the registrations that the session keeps and sends again (alarm receiving,
// device online, GPS, alarm push): one handler class, each stream a row of how its answer
// is read. A refused or unanswered registration asks the session to register again.
#pragma once

#include <cstdint>

#include "handlers/IfHandler.h"
#include "session/Session.h"

struct SStreamKind {
    ERedoMark mark;
    // Where a refusal ("errorcode" not 0) shows: in the answer as it arrives (the answer is
    // still delivered), in what is delivered, or it is dropped and the handler stays
    // unanswered.
    enum { REFUSAL_IN_ANSWER, REFUSAL_IN_DELIVERY, REFUSAL_DROPPED } refusal;
    // Which time-out asks: the first one (FIRST), the first of an open handler without an
    // answer (OPEN), both delivered; or the first of a handler without an answer, closed or
    // not, and then not delivered (UNDELIVERED).
    enum { TIMEOUT_FIRST, TIMEOUT_OPEN, TIMEOUT_UNDELIVERED } timeout;
    // The name its debug lines begin with; null: it logs none of its own.
    const char *pszLogName;
};

extern const SStreamKind g_AlarmReceiving;
extern const SStreamKind g_DeviceOnline;
extern const SStreamKind g_GpsSubscription;
extern const SStreamKind g_AlarmPush;

class CStreamHandler : public CIfHandler {
public:
    CStreamHandler(uint32_t sn, const SStreamKind &kind);
    void OnResponse(Json::Value answer) override;
    bool CheckResponse(const Json::Value &answer) override;
    void OnTimeout() override;
    void Deliver(const Json::Value &payload) override;

private:
    // Marks the stream for registration again; the session sends it later, once logged in.
    // Asking twice before then is asking once.
    void AskReRegistration();

    const SStreamKind &m_kind;
};

// The class of one stream, made as every handler is (from its SN).
template <const SStreamKind &kind>
class CStreamHandlerOf final : public CStreamHandler {
public:
    explicit CStreamHandlerOf(uint32_t sn) : CStreamHandler(sn, kind) {}
};

using CAlmRecvMsg = CStreamHandlerOf<g_AlarmReceiving>;
using CRecvDevOLHandler = CStreamHandlerOf<g_DeviceOnline>;
using CRecvGpsHandler = CStreamHandlerOf<g_GpsSubscription>;
using CRecvPushHandler = CStreamHandlerOf<g_AlarmPush>;
