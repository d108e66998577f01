// The parts of an "http://" or "https://" URL that an exchange needs.
#pragma once

#include <cstdint>
#include <string>

struct SHttpUrl {
    bool bTls = false;  // "https://": the exchange runs over TLS
    std::string strHost;
    uint16_t nPort = 80;  // 443 for "https://" without a port
    std::string strPath = "/";  // query included
};

// False when the URL begins with neither "http://" nor "https://" (case-sensitive). The port
// text is read
// like atoi (leading digits; none gives 0) and its low 16 bits are kept. A ":" after the
// first "/" belongs to the path.

// "http://" or "https://" + host + ":" + port: the start of every URL built for a server.
std::string HttpBase(bool bTls, const std::string &host, uint16_t port);
bool SplitHttpUrl(const std::string &url, SHttpUrl &parts);

// True for a host name or a dotted address (letters, digits, ".", "-", "_"; empty too).
// Anything else (":", "/", "?", "#", "@", spaces) would change a URL built around the host.
bool IsPlainHost(const std::string &host);
