#include "session/Notices.h"

#include "support/Json.h"

void PostNotice(INoticeSink &sink, int32_t kind) {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    sink.GetDefaultCallback(callback, userData);
    sink.PostCallback(callback, userData, kind, nullptr, 0);
}

void PostJsonNotice(INoticeSink &sink, int32_t kind, const Json::Value &value) {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    sink.GetDefaultCallback(callback, userData);
    PostJsonCallback(sink, callback, userData, kind, value);
}

void PostJsonCallback(INoticeSink &sink, TARVO_CALLBACK callback, uintptr_t userData,
                      int32_t kind, const Json::Value &value) {
    if (!callback) return;
    PostTextCallback(sink, callback, userData, kind, WriteCompactJson(value));
}

void PostTextCallback(INoticeSink &sink, TARVO_CALLBACK callback, uintptr_t userData,
                      int32_t kind, const std::string &text) {
    sink.PostCallback(callback, userData, kind, text.c_str(), int32_t(text.size() + 1));
}
