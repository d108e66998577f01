// The dashboard's session with the platform through the library: it logs in without waiting,
// follows the session's state ("getsessionstate": once a second, more often while a login
// answer is awaited, and at once after each connection notice), and after each login or
// relogin that it sees accepted fetches the device tree, the deal reasons, the alarm strategy
// and the last positions; after the first it registers for alarms (with the stored ones),
// device-online changes and the GPS stream, which the library itself sends again after every
// reconnection. Every callback and every answer on the state goes to the state, and the events
// it gives to the hub.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/LoginTls.h"
#include "dash/DashState.h"
#include "dash/EventHub.h"
#include "dash/SessionStatePoll.h"
#include "tarvo/TarvoLib.h"

struct SDashLogin {
    std::string strHost;
    uint16_t nPort = 0;
    bool bBalance = false;
    SLoginTls tls;
    std::string strUser;
    std::string strPassword;
    std::string strWebHost;  // the device tree's web service; empty: the balance table's
    uint16_t nWebPort = 0;
};

struct SDealOutcome {
    int32_t nResult = RC_OK;
    Json::Value jAnswer;  // the platform's answer, null when there is none
};

class CDashSession {
public:
    CDashSession(CDashState &state, CEventHub &hub);
    ~CDashSession();
    CDashSession(const CDashSession &) = delete;
    CDashSession &operator=(const CDashSession &) = delete;

    // "init" and a "loginserver" that does not wait: the library keeps trying to connect.
    // The result of "loginserver". One session per process: the library has one.
    int32_t Start(const SDashLogin &login);
    // Ends the session ("logoutserver", "uninit"); the callbacks have stopped when it returns.
    void Stop();
    // "dealalarm" for one alarm of the state, waiting for the platform's answer.
    SDealOutcome Deal(const Json::Value &alarm, int32_t dealType, const std::string &note);

private:
    static void TARVO_CALL OnCallback(uintptr_t userData, int32_t kind, const void *data,
                                      int32_t length);
    // Takes an answer of "getsessionstate"; the wait before the next.
    std::chrono::milliseconds TakeSessionState(const Json::Value &session);
    void FollowLogins();
    void AfterLogin(bool bFirst);
    // Runs a command that waits for its answer; the answer's text, parsed, in `answer`.
    int32_t RunBlocking(const char *key, Json::Value param, Json::Value *answer);
    Json::Value CallbackParam() const;

    CDashState &m_state;
    CEventHub &m_hub;
    SDashLogin m_login;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_nLogins = 0;  // logins and relogins accepted, as the session's state said last
    bool m_bStopping = false;
    bool m_bStarted = false;
    std::thread m_follower;
    CSessionStatePoll m_poll;
};
