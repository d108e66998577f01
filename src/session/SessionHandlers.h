// What the gateway session asks of the handlers, which it knows only through this interface.
// The handler registry implements it.
#pragma once

#include <cstdint>

#include <json/json.h>

// The requests the session sends on its own, each answered to a handler of its kind.
enum ESessionRequest {
    SESSION_LOGIN,
    SESSION_RECV_ALARM,
    SESSION_OFFLINE_ALARMS,
    SESSION_DEV_ONLINE,
    SESSION_GPS,
    SESSION_PUSH
};

class ISessionHandlers {
public:
    // Hands a gateway answer to the handlers waiting for its SN; given by move when the session
    // needs it no more.
    virtual void DeliverAnswer(uint32_t sn, Json::Value answer) = 0;
    // Hands an answer as text to the one handler waiting for its SN when its blocked caller
    // reads it on its own thread; false when no such handler takes it (the session parses it
    // and gives it to DeliverAnswer then).
    virtual bool DeliverAnswerText(uint32_t sn, const char *text, uint32_t length) = 0;
    // True while a caller is blocked on the answer of a request it made.
    virtual bool CallersWaiting() const = 0;
    // Makes the handler of one of the session's own requests, with a new SN for the session to
    // send it with, reading `command` as a command's callback, user data, key and time-out (the
    // request's own time-out when it has none). Its handle, 0 when none could be made.
    virtual uint32_t OpenSessionRequest(ESessionRequest request, const Json::Value &command,
                                        uint32_t &sn) = 0;
    // Takes the handler of a request whose send failed out again.
    virtual void WithdrawSessionRequest(uint32_t handle) = 0;

protected:
    ~ISessionHandlers() = default;
};
