// The simulator's data service "/key": hands out a fresh web query key to each user it knows
// whose password matches, refuses everyone else with errorcode 2, and can refuse every request
// with a chosen code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimWebServer.h"

extern const char kSimKeyPath[];
// The errorcode of an unknown user or a wrong password.
const int32_t SIM_KEY_BAD_CREDENTIALS = 2;

class CSimKeyService {
public:
    // Serves "/key" on the server from now on; the service may go before the server does.
    explicit CSimKeyService(CSimWebServer &server);

    // A user whose requests get a key; a later call replaces the password.
    void AddUser(const std::string &user, const std::string &password);
    // Non-zero: every request is refused with this errorcode; 0: users are checked again.
    void SetRefusal(int32_t code);
    // The keys handed out so far, oldest first.
    std::vector<std::string> Keys() const;
    // A key that the web services take without a login (a test's, a script's).
    void AddKey(const std::string &key);
    // True when a request with this user name and password would get a key.
    bool Accepts(const std::string &user, const std::string &password) const;
    // True for a key handed out before.
    bool Issued(const std::string &key) const;

private:
    struct SState;
    std::shared_ptr<SState> m_pState;
};
