// The session's own messages to the application's callbacks, through whatever queues them.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

#include "session/CallbackMsg.h"
#include "tarvo/TarvoLib.h"

// Where notices go: the default callback of the session's options, and the callback queue.
class INoticeSink {
public:
    virtual void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) = 0;
    // Queues a call of `callback` with a private copy of the data; nothing without a callback.
    virtual void PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                              const void *data, int32_t length) = 0;

protected:
    ~INoticeSink() = default;
};

// To the default callback: without data, or with a JSON value as compact text.
void PostNotice(INoticeSink &sink, int32_t kind);
void PostJsonNotice(INoticeSink &sink, int32_t kind, const Json::Value &value);
// Nothing without a callback.
void PostJsonCallback(INoticeSink &sink, TARVO_CALLBACK callback, uintptr_t userData,
                      int32_t kind, const Json::Value &value);
// `text` as written, with its ending zero.
void PostTextCallback(INoticeSink &sink, TARVO_CALLBACK callback, uintptr_t userData,
                      int32_t kind, const std::string &text);
