// The options of one HTTP exchange of WebRequest.
#pragma once

#include <atomic>
#include <cstdint>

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
};
