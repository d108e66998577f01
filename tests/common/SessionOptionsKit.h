// Tests set a few of the session's options at a time; the rest stay as they were.
#pragma once

#include <string>

#include "session/Tarvo.h"
#include "common/SessionRecorder.h"

template <typename Change>
void ChangeOptions(CTarvo &session, Change change) {
    SSessionOptions options = session.GetOptions();
    change(options);
    session.SetOptions(options);
}

inline void SetCredentials(CTarvo &session, const std::string &user, const std::string &password) {
    ChangeOptions(session, [&](SSessionOptions &options) {
        options.m_strUserName = user;
        options.m_strPassword = password;
    });
}

// The recorder as the default callback; a null recorder takes the callback away.
inline void SetDefaultCallback(CTarvo &session, SessionRecorder *pRecorder) {
    ChangeOptions(session, [&](SSessionOptions &options) {
        options.m_pfnCallback = pRecorder ? &SessionRecorder::Callback : nullptr;
        options.m_nUserData = pRecorder ? pRecorder->UserData() : 0;
    });
}
