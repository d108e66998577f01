// What the session has learnt, under one lock: the gateway address in use, the login's
// outcome and the wait for it, the web key and the balance server's service table. Without
// the lock, as atomics that the connect thread reads on every step: whether it may make
// attempts, and the login of the connection that is up (logged in, full login or relogin
// next, keep-alives, the client id, the keep-alive interval and the seconds of silence).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <json/json.h>

#include "support/Lock.h"

class CLoginState {
public:
    // Back to nothing learnt; attempts allowed.
    void Reset();

    // ---- the connection's login (atomics) ------------------------------------------------
    // The client id of the last accepted full login, 0 before one; every frame carries it.
    uint32_t ClientID() const { return m_nClientID.load(); }
    void SetClientID(uint32_t id) { m_nClientID = id; }
    // Seconds between keep-alives: half the "keeplive" the gateway announced, 5 when that
    // gives none.
    int32_t KeepAliveSec() const { return m_nKeepAliveSec.load(); }
    void SetKeepLive(int32_t keepLive);
    // The connection's silence in seconds: any data from the gateway ends it, the connect
    // thread counts it up once a second; the count it reached.
    void EndSilence() { m_nIdleSec = 0; }
    int32_t CountSilentSecond() { return ++m_nIdleSec; }
    bool IsLoggedIn() const { return m_bLoggedIn.load(); }
    void SetLoggedIn(bool bLoggedIn) { m_bLoggedIn = bLoggedIn; }
    // Whether the next login on a connection is a full one (else a relogin).
    bool IsFullLogin() const { return m_bFullLogin.load(); }
    void SetFullLogin(bool bFull) { m_bFullLogin = bFull; }
    // Whether keep-alives go out: from an accepted login until the connection ends.
    bool IsKeepAliveOn() const { return m_bKeepAlive.load(); }
    void SetKeepAlive(bool bOn) { m_bKeepAlive = bOn; }
    // The connection is gone: not logged in, no keep-alives.
    void EndConnection();

    void SetGateAddress(const std::string &ip, uint16_t port);
    void GetGateAddress(std::string &ip, uint16_t &port);
    // Wakes the waits for an outcome.
    void SetStatus(int32_t status);
    int32_t Status();
    // The answer and then the status, in one step, so a waiter never sees one without the other.
    void SetOutcome(const Json::Value &answer, int32_t status);
    // The refusal: no further attempts, in the same step as the outcome, against a login that
    // allows attempts meanwhile (EnableConnectsUnlessRefused).
    void Refuse(const Json::Value &answer);
    // Waits up to limitMs (at least one check) for an accepted or refused login, ending early
    // once the session has stopped since `stopsSeen` (Stops()); the status, and the answer of
    // a refusal.
    int32_t WaitForOutcome(uint64_t limitMs, uint64_t stopsSeen, Json::Value &refusal);
    // How often the session has stopped; a stop ends the waits for an outcome, which no
    // connection will bring any more.
    uint64_t Stops();
    void CountStop();
    void SetWebKey(const std::string &key);
    std::string WebKey();
    Json::Value Answer();
    Json::Value AddrTable();
    // Takes the table in place of the one kept.
    void SwapAddrTable(Json::Value &table);
    // FindService over the table kept.
    bool FindService(uint32_t type, const std::string &balanceHost, std::string &host,
                     uint16_t &port);

    // Read by the connect thread without the lock.
    std::atomic<bool> &ConnectEnabled() { return m_bConnectEnabled; }
    // Allows attempts unless the login was refused; false when it was.
    bool EnableConnectsUnlessRefused();

private:
    std::string m_strGateIP;
    uint16_t m_nGatePort = 0;
    int32_t m_nLoginStatus = 0;
    uint64_t m_nStops = 0;
    Json::Value m_jLoginAnswer;
    std::string m_strWebKey;
    Json::Value m_jAddrTable;
    std::atomic<bool> m_bConnectEnabled{true};
    std::atomic<uint32_t> m_nClientID{0};
    std::atomic<int32_t> m_nKeepAliveSec{0};
    std::atomic<int32_t> m_nIdleSec{0};
    std::atomic<bool> m_bKeepAlive{false};
    std::atomic<bool> m_bFullLogin{false};
    std::atomic<bool> m_bLoggedIn{false};
    CLock m_csLogin{ELockRank::LoginState};
    // Signalled whenever the status is written.
    CCondition m_condLogin;
};
