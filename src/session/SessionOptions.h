// What "loginserver" sets for the session, as one value: read from the command once and
// copied into the session in one step, so no reader sees half of one login and half of another;
// kept by CSessionOptions, under its lock, for the session's threads and the handlers.
#pragma once

#include <cstdint>
#include <string>

#include "support/Lock.h"
#include "tarvo/TarvoLib.h"
#include "web/WebRequestOption.h"

const uint16_t DEFAULT_LOGIN_PORT = 7264;

struct SSessionOptions {
    // The server given to "loginserver": the gateway, or the balance server with conntype 1.
    std::string m_strLoginIP;
    uint16_t m_nLoginPort = DEFAULT_LOGIN_PORT;
    // 1: ask the balance server for the gateway before each connection attempt.
    int32_t m_nConnType = 0;
    std::string m_strUserName;
    std::string m_strPassword;
    // Receives the session's notices and pushed data.
    TARVO_CALLBACK m_pfnCallback = nullptr;
    uintptr_t m_nUserData = 0;
    int32_t m_nSdkType = 0;
    // Bytes of one web answer, header and body as received, beyond which it is refused.
    uint32_t m_nWebAnswerLimit = WEB_ANSWER_LIMIT_DEFAULT;
    // "tls" non-zero: the gateway session over TLS.
    bool m_bTls = false;
    // "webtls" 1: the balance server and the services of its table over HTTPS.
    bool m_bWebTls = false;
    // "tlscafile": PEM file of the CAs trusted for every TLS server; empty: the system's.
    std::string m_strTlsCaFile;
    // "tlsname": the name verified for m_strLoginIP's server; empty: the address itself.
    std::string m_strTlsName;
};

// Each call reads or writes under the one lock.
class CSessionOptions {
public:
    void Set(const SSessionOptions &options);
    SSessionOptions Get() const;
    void GetCredentials(std::string &user, std::string &password) const;
    std::string UserName() const;
    void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) const;
    int32_t SdkType() const;
    uint32_t WebAnswerLimit() const;
    // Whether the web services of the table go over HTTPS, and then how they are verified.
    bool WebTls(SWebTls &tls) const;

private:
    SSessionOptions m_Options;
    mutable CLock m_csParam{ELockRank::SessionOptions};
};
