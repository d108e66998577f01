// Shared pieces of the handler tests: handlers made live, answers from text, and the
// process's session running its callback thread only, with a recorder as default callback.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <json/json.h>

#include "api/LibraryObjects.h"
#include "common/SessionOptionsKit.h"
#include "common/SessionRecorder.h"
#include "common/TimeScale.h"
#include "handlers/CreateHandler.h"
#include "platform/Platform.h"
#include "session/Tarvo.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"

inline Json::Value JsonOf(const std::string &text) {
    Json::Value value;
    ParseJson(text, value);
    return value;
}

// A live handler of class T that no call holds.
template <class T = CIfHandler>
T *AddHandler(uint32_t sn) {
    CBusyGuard hold;
    return CreateHandler<T>(GetHandlerRegistry(), sn, hold);
}

inline int32_t RunCommand(const std::string &text, char *pOutBuf = nullptr,
                          uint32_t nOutBufSize = 0, int32_t *pnExtra = nullptr,
                          uint32_t *pulRet = nullptr) {
    return TARVO_JsonCommand(text.c_str(), pulRet, pOutBuf, nOutBufSize, pnExtra);
}

inline std::string HandleCommand(const char *key, uint32_t handle, const std::string &more = "") {
    return std::string("{\"key\":\"") + key + "\",\"param\":{\"handle\":" +
           std::to_string(handle) + more + "}}";
}

// Counts the deletions of its objects.
class CCountedHandler : public CIfHandler {
public:
    explicit CCountedHandler(uint32_t sn) : CIfHandler(sn) {}
    ~CCountedHandler() override { ++Deleted(); }
    static std::atomic<int> &Deleted() {
        static std::atomic<int> count{0};
        return count;
    }
};

// The session delivers to the recorder; it never connects.
class HandlerSession {
public:
    // A kind no producer uses: once it arrives, every message queued before it has.
    static const int32_t kMarkerKind = 9999;

    HandlerSession() {
        GetTarvo().SetConnectEnabled(false);
        SetDefaultCallback(GetTarvo(), &m_recorder);
        GetTarvo().Start();
    }
    ~HandlerSession() { GetTarvo().Stop(); }

    // Waits until everything queued so far has reached the callbacks.
    bool Flush() {
        GetTarvo().PostCallback(&SessionRecorder::Callback, m_recorder.UserData(), kMarkerKind,
                                nullptr, 0);
        return m_recorder.WaitFor(kMarkerKind, ++m_nMarkers);
    }
    // The texts (terminating zero cut) the recorder got with this kind, in order.
    std::vector<std::string> Texts(int32_t kind) { return m_recorder.Texts(kind); }

    SessionRecorder m_recorder;

private:
    size_t m_nMarkers = 0;
};
