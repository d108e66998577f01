// What the session has been through since the library was initialised: connections made,
// lost and failed, logins and relogins answered, frames and bytes both ways, and the last
// connect failure and login refusal. Counted on the session's threads at little cost and read
// whole, from any thread, by the session-state query.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <json/json.h>

#include "support/Lock.h"

// One reading of the counters.
struct SSessionHistory {
    uint64_t nConnectsMade = 0;
    uint64_t nConnectsLost = 0;
    uint64_t nConnectsFailed = 0;
    uint64_t nLoginsAccepted = 0;
    uint64_t nLoginsRefused = 0;
    uint64_t nReloginsAccepted = 0;
    uint64_t nReloginsRefused = 0;
    uint64_t nFramesIn = 0;
    uint64_t nBytesIn = 0;
    uint64_t nFramesOut = 0;
    uint64_t nBytesOut = 0;
    // The last failed connection attempt: the error number its reason names (0 when it names
    // none, as for a time-out) and the reason; 0 and empty before any.
    int64_t nConnectErrorCode = 0;
    std::string strConnectError;
    // The last refused login or relogin: its "errorcode", whether it was a relogin, and the
    // answer as compact JSON with its secrets masked; 0 and empty before any.
    int32_t nLoginErrorCode = 0;
    bool bLoginErrorRelogin = false;
    std::string strLoginError;
    // The last server of the discovery that TLS refused: which, and TLS's reason; empty
    // before any.
    std::string strTlsRefusal;
};

// Counts are relaxed atomics: each is exact, a reading of several may straddle an event; the
// count of failures and refusals changes with their record, under the record's lock.
class CSessionCounters {
public:
    void CountConnectMade() { Add(m_nConnectsMade, 1); }
    void CountConnectLost() { Add(m_nConnectsLost, 1); }
    void CountFrameIn() { Add(m_nFramesIn, 1); }
    void CountBytesIn(uint64_t bytes) { Add(m_nBytesIn, bytes); }
    void CountFrameOut() { Add(m_nFramesOut, 1); }
    void CountBytesOut(uint64_t bytes) { Add(m_nBytesOut, bytes); }
    // A failed connection attempt with the reason the connect gave ("error=111", ...).
    void CountConnectFailed(int64_t code, const std::string &why);
    void CountLoginAccepted(bool bRelogin);
    // `answer` is the refusal's "response"; `password` the login's, masked wherever the
    // answer repeats it.
    void CountLoginRefused(bool bRelogin, int32_t errorCode, const Json::Value &answer,
                           const std::string &password);
    void NoteTlsRefusal(const std::string &text);

    SSessionHistory Read() const;
    // Everything back to 0 and empty.
    void Reset();

private:
    static void Add(std::atomic<uint64_t> &counter, uint64_t n) {
        counter.fetch_add(n, std::memory_order_relaxed);
    }

    std::atomic<uint64_t> m_nConnectsMade{0};
    std::atomic<uint64_t> m_nConnectsLost{0};
    std::atomic<uint64_t> m_nConnectsFailed{0};
    std::atomic<uint64_t> m_nLoginsAccepted{0};
    std::atomic<uint64_t> m_nLoginsRefused{0};
    std::atomic<uint64_t> m_nReloginsAccepted{0};
    std::atomic<uint64_t> m_nReloginsRefused{0};
    std::atomic<uint64_t> m_nFramesIn{0};
    std::atomic<uint64_t> m_nBytesIn{0};
    std::atomic<uint64_t> m_nFramesOut{0};
    std::atomic<uint64_t> m_nBytesOut{0};
    // The last failures, under m_csLast (a leaf lock).
    int64_t m_nConnectErrorCode = 0;
    std::string m_strConnectError;
    int32_t m_nLoginErrorCode = 0;
    bool m_bLoginErrorRelogin = false;
    std::string m_strLoginError;
    std::string m_strTlsRefusal;
    mutable CLock m_csLast{ELockRank::SessionCounters};
};
