// The handler of one login request of the session (a full login or a relogin).
#pragma once

#include <atomic>
#include <cstdint>

#include <json/json.h>

#include "handlers/IfHandler.h"
#include "support/Lock.h"

// Never named to the application: it ends by time-out and lifetime. A time-out while the
// session still waits for its login makes the session report it.
class CLoginHandler : public CIfHandler {
public:
    explicit CLoginHandler(uint32_t sn);
    void OnTimeout() override;
    // The session's login outcome once it has one: 0 and the answer when logged in, 3 and
    // the answer when refused; 206 once timed out, 200 before. The outcome is kept from the
    // first call that sees it.
    int32_t GetResult(char *pBuffer, uint32_t nSize, int32_t *pnExtra) override;

private:
    std::atomic<int32_t> m_nLoginResult;
    // Guards the outcome once taken.
    CLock m_csLogin{ELockRank::LoginHandler};
    bool m_bOutcomeTaken;
    Json::Value m_jOutcome;
};
