// The session's own messages to the application's callbacks.
#include "session/Tarvo.h"
#include "support/Json.h"

void CTarvo::PostNotice(int32_t kind) {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    GetDefaultCallback(callback, userData);
    // The notice is its kind alone, with no data and length 0.
    PostCallback(callback, userData, kind, nullptr, 0);
}

void CTarvo::PostJsonNotice(int32_t kind, const Json::Value &value) {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    GetDefaultCallback(callback, userData);
    PostJsonCallback(callback, userData, kind, value);
}

void CTarvo::PostJsonCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                              const Json::Value &value) {
    // Tested before the value is serialised, so no text is built when there is nobody to receive
    // it.
    if (!callback) return;
    PostTextCallback(callback, userData, kind, WriteCompactJson(value));
}

void CTarvo::PostTextCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                              const std::string &text) {
    // The length includes the terminating zero: a text of 5 characters is posted as 6 bytes. When
    // the call comes from PostJsonCallback, the text is a temporary that ends with that call.
    PostCallback(callback, userData, kind, text.c_str(), int32_t(text.size() + 1));
}
