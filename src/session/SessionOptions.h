// What "loginserver" sets for the session, as one value: read from the command once and
// copied into the session in one step, so no reader sees half of one login and half of another.
#pragma once

#include <cstdint>
#include <string>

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
    // The gateway session over TLS ("tls" 1), verified against the CAs of this PEM file
    // (empty: the system's trust store) and, for the login address, against this name
    // (empty: the address itself).
    bool m_bTls = false;
    std::string m_strTlsCaFile;
    std::string m_strTlsName;
};
