// The gateway's client management: full logins, relogins and keep-alives, answered from a
// table of users that the scenario fills. No user is built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "SimGateway.h"

// A "loginserver" command for the gateway at 127.0.0.1:port (JSON, to be written as text).
Json::Value SimLoginCommand(uint16_t port, const std::string &user, const std::string &password,
                            uintptr_t callback, uintptr_t userData);

class CSimLoginService {
public:
    // "errorcode" of a login whose user is unknown or whose password is wrong.
    static constexpr int kBadCredentials = 2;

    CSimLoginService();

    // A frame's text as it may be shown: the password of a login replaced by "***".
    static std::string Shown(const std::string &text);

    // Answers the gateway's "cmanm" requests from now on; the answers keep working after this
    // object is gone.
    void Attach(CSimGateway &gateway);

    // Accepts this user with this password (a later call replaces the password).
    void AddUser(const std::string &user, const std::string &password);
    // "keeplive" announced by accepted full logins; negative: none announced.
    void SetKeepLive(int seconds);
    // Full logins are refused with this "errorcode" whatever their credentials; 0: judged by
    // the credentials.
    void SetRefusal(int code);
    // Relogins are answered with this "errorcode" (600 asks for a full login); 0: judged by
    // the credentials.
    void SetReloginCode(int code);
    // Off: logins and keep-alives go unanswered.
    void SetAnswering(bool bAnswering);

    size_t FullLogins() const;
    size_t Relogins() const;
    size_t KeepAlives() const;
    // The client id of the last accepted full login; 0 before one.
    uint32_t LastClientId() const;

private:
    struct SState;
    std::shared_ptr<SState> m_pState;
};
