// What the gateway session asks of the handlers, which it knows only through this interface.
// The handler registry implements it.
#pragma once

#include <cstdint>
#include <functional>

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
    // Makes the handler of the request, reading `command` as a command's callback, user data,
    // key and time-out (the request's own time-out when it has none), then sends the request
    // by `send` with the handler's SN. The send's result, 1 when no handler could be made
    // (nothing is sent then); a failed send takes the handler out again.
    virtual int32_t SendSessionRequest(ESessionRequest request, const Json::Value &command,
                                       const std::function<int32_t(uint32_t sn)> &send) = 0;

protected:
    ~ISessionHandlers() = default;
};
