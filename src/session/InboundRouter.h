// Every message from the gateway, read and routed in one place: answers go to the handlers
// waiting for their SN, and what the session reads itself (pushed alarms and their notices,
// operator notices, device-online notices, the answers to its logins and keep-alives) is read
// here, into the session's parts and the application's callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <json/json.h>

#include "session/LoginState.h"
#include "session/Notices.h"
#include "session/Packet.h"
#include "session/Registrations.h"
#include "session/SessionCounters.h"
#include "session/SessionHandlers.h"
#include "support/Json.h"

// The message that the text holds, wherever a gateway message is read; a text that does not
// parse is logged on the debug channel and false. With a null codec a reader is made for the
// call.
bool ReadInboundMessage(const char *text, uint32_t length, Json::Value &message,
                        CJsonCodec *codec = nullptr);

// What the router asks of the session it routes for, beyond the notices.
class IInboundSession : public INoticeSink {
public:
    // The login's password masks a refusal that repeats it.
    virtual void GetCredentials(std::string &user, std::string &password) = 0;
    // After an accepted full login: each active registration again.
    virtual void ReplayRegistrations() = 0;
    // A full login or a relogin, with its handler; the send's result.
    virtual int32_t SendLoginMessage(bool bFull) = 0;

protected:
    ~IInboundSession() = default;
};

// Runs on the one thread that routes messages (the connect thread).
class CInboundRouter {
public:
    CInboundRouter(IInboundSession &session, CLoginState &login, CRegistrations &registrations,
                   CSessionCounters &counters);
    CInboundRouter(const CInboundRouter &) = delete;
    CInboundRouter &operator=(const CInboundRouter &) = delete;

    // Where answers go; without handlers answers reach nobody. Set before messages arrive.
    void SetHandlers(ISessionHandlers *pHandlers) { m_pHandlers = pHandlers; }
    // One whole frame's payload: answers go to their handlers, then the message is routed by
    // module.
    void Route(const SPacket &packet, const uint8_t *payload, uint32_t length);

private:
    // The reader of a message of this module and operation, after its handlers; null when
    // the message concerns its handlers only.
    using MessageReader = void (CInboundRouter::*)(const Json::Value &);
    static MessageReader ReaderOf(std::string_view module, std::string_view operation);
    // Whether the message is an answer that only its handler reads: given to a blocked
    // caller's handler as text then, parsed on the caller's thread.
    static bool IsAnswerOnly(const char *text, uint32_t length);

    void OnAlarmMessage(const Json::Value &message);
    void OnOpMgrMessage(const Json::Value &message);
    void OnOnlineMessage(const Json::Value &message);
    void OnLoginAnswer(const Json::Value &message);
    void OnFullLoginAnswer(const Json::Value &response);
    void OnReloginAnswer(const Json::Value &response);
    void CountLoginAnswer(bool bRelogin, int32_t error, const Json::Value &response);

    IInboundSession &m_Session;
    CLoginState &m_Login;
    CRegistrations &m_Registrations;
    CSessionCounters &m_Counters;
    ISessionHandlers *m_pHandlers = nullptr;
    // Reads every inbound message and writes the texts made from it.
    CJsonCodec m_Codec;
};
