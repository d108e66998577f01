// The options of one HTTP exchange of WebRequest.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Bytes of an answer, header and body as received, that no answer of the platform comes near.
const uint32_t WEB_ANSWER_LIMIT_DEFAULT = 16u << 20;

// How far one exchange may go, whatever the server does.
struct SWebBounds {
    // Bytes of the answer as received, header and body (chunk lines included). A larger
    // Content-Length is refused before the body is read, a longer answer once it passes it.
    uint32_t nAnswerLimit = WEB_ANSWER_LIMIT_DEFAULT;
    // Milliseconds for the whole exchange in non-blocking mode: connect, send and the whole
    // answer. 0: none beyond the connect limit and the inactivity time-out.
    uint32_t dwDeadline = 0;
};

// How an "https://" exchange verifies its server (plain "http://" ones ignore it).
struct SWebTls {
    std::string strCaFile;  // PEM file of trusted CAs; empty: the system's trust store
    std::string strName;    // the name the certificate must hold; empty: the URL's host
};

struct SWebRequestOption {
    bool bPost = false;               // true: POST, false: GET
    const char *pszBody = nullptr;    // request body, not owned
    uint32_t nBodyLen = 0;            // body bytes to send, and the Content-Length
    const char *pszHeader = nullptr;  // extra header lines, each ending in CR LF, not owned
    bool bBlock = true;               // false: non-blocking socket with time-outs
    uint32_t dwTimeout = 0;           // inactivity limit of sending and receiving, ms
    bool bFormType = true;            // GET carries the form content type
    // Set by another thread to abandon the exchange; read afresh at every check.
    const std::atomic<bool> *pbStop = nullptr;
    SWebBounds bounds;
    SWebTls tls;
};
