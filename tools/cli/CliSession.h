// One run of tarvo-cli against the library: sends commands and prints what comes back,
// the results on the caller's thread and the callbacks on the library's.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CallbackFormat.h"
#include "cli/CommandBuilder.h"
#include "cli/Printer.h"
#include "tarvo/TarvoLib.h"

// The library's entry points; the program passes the ones it links, tests their own.
struct SLibraryEntry {
    int32_t(TARVO_CALL *pfnJsonCommand)(const char *pszCommand, uint32_t *pulRet, char *pOutBuf,
                                        uint32_t nOutBufSize, int32_t *pnExtra);
    void(TARVO_CALL *pfnSetDebugSink)(TARVO_DEBUG_SINK sink, void *context);
};

typedef SClockTime (*CLOCK_FN)();

// Waits until a stop is asked for or timeoutMs passed; true when a stop was asked for.
typedef std::function<bool(int32_t timeoutMs)> StopWait;

enum ECliOutput {
    OUTPUT_HUMAN,  // results and callbacks laid out to be read
    OUTPUT_JSON,   // one compact JSON object per line for each result and callback
    OUTPUT_QUIET,  // only the results of commands that failed
};

// What the connection notices (callback kinds 2, 3 and 4) said since the login started.
struct SLoginNotices {
    bool bConnected = false;
    bool bAnswered = false;  // accepted or refused
    bool bAccepted = false;
    std::string strAnswer;  // the refusal's or acceptance's data, secrets masked
    bool bBrokenBeforeAnswer = false;  // a connection broke before the login was answered
    unsigned nFrameFaults = 0;         // frames from the gateway that failed their check
};

class CCliSession {
public:
    CCliSession(const SLibraryEntry &entry, CPrinter &printer, CLOCK_FN clock, uint32_t bufferSize,
                ECliOutput output, StopWait waitForStop);
    // Removes the debug sink. The library must have stopped calling back ("uninit").
    ~CCliSession();
    CCliSession(const CCliSession &) = delete;
    CCliSession &operator=(const CCliSession &) = delete;

    // Prints the library's debug lines on the error output from now on.
    void ShowDebugChannel();
    // While `bWatch`, reads the debug channel for frames that fail their check (the login's
    // notices count them), whether or not it is shown.
    void WatchDebugChannel(bool bWatch);

    // The session's state ("getsessionstate"), asked for without printing; null when the
    // library gave none.
    Json::Value SessionState();
    // Runs a request by its handle without printing it and returns its result code and its
    // result (null when it has none); a stop ends the wait with RC_TIMEOUT and Interrupted().
    int32_t AskQuietly(const Json::Value &command, Json::Value &result);

    // Sends one command and prints it (secrets masked), its result code by name and meaning,
    // the handle, the extra value and the result text. Returns the result code. A command
    // that waits is polled by its handle, and a stop ends the wait: it then prints no result
    // and Interrupted() turns true.
    int32_t Run(const std::string &text);

    // Callbacks that carried events: alarms, alarm notices, positions, online changes and
    // operator notices.
    uint32_t Events() const { return m_nEvents.load(); }

    // True once a stop ended the wait of a command.
    bool Interrupted() const { return m_bInterrupted; }

    // True from a "loginserver" until a "logoutserver" or "uninit" succeeds: the session then
    // still needs a "logoutserver".
    bool SessionRunning() const { return m_bSessionRunning; }

    // The notices since the last "loginserver".
    SLoginNotices LoginNotices() const;

    // The callback that commands get when they name none, and its user data.
    uintptr_t CallbackAddress() const;
    uintptr_t UserData() const { return reinterpret_cast<uintptr_t>(this); }

private:
    static void TARVO_CALL OnCallback(uintptr_t userData, int32_t kind, const void *data,
                                      int32_t length);
    static void TARVO_CALL OnDebugLine(void *context, const char *line);

    // The command that produced a result: for "getresult", the one that made the handle.
    std::string ResultOrigin(const std::string &key, const Json::Value &command) const;
    std::string FormatOutput(const std::string &origin, const std::string &text) const;
    std::string ResultLine(const SPreparedCommand &prepared, const std::string &origin,
                           int32_t code, uint32_t handle, int32_t extra,
                           const std::string &output) const;
    void NoteLogin(int32_t kind, const void *data, int32_t length);
    // The result of the request with this handle, once it is there or its time-out was
    // reported; the handle is closed afterwards. False when a stop came first.
    bool PollResult(uint32_t handle, int32_t &code, int32_t &extra);

    SLibraryEntry m_entry;
    CPrinter *m_pPrinter;
    CLOCK_FN m_pfnClock;
    std::vector<char> m_vecOutBuf;
    std::map<uint32_t, std::string> m_mapHandleKeys;
    std::atomic<bool> m_bDebugShown{false};  // the library's threads read these two
    std::atomic<bool> m_bDebugWatched{false};
    std::atomic<uint32_t> m_nEvents{0};
    bool m_bSessionRunning = false;
    ECliOutput m_eOutput;
    StopWait m_waitForStop;
    bool m_bInterrupted = false;
    mutable std::mutex m_loginMutex;  // the callback thread writes the notices
    SLoginNotices m_loginNotices;
};
