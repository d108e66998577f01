// What the session has learnt, under one lock: the gateway address in use, the login's
// outcome and the wait for it, the web key and the balance server's service table, and
// whether the connect thread may make attempts.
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
    // Waits up to limitMs (at least one check) for an accepted or refused login; the status,
    // and the answer of a refusal.
    int32_t WaitForOutcome(uint64_t limitMs, Json::Value &refusal);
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
    Json::Value m_jLoginAnswer;
    std::string m_strWebKey;
    Json::Value m_jAddrTable;
    std::atomic<bool> m_bConnectEnabled{true};
    CLock m_csLogin{ELockRank::LoginState};
    // Signalled whenever the status is written.
    CCondition m_condLogin;
};
