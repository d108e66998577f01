// The parts of an "http://" or "https://" URL that an exchange needs.
#pragma once

#include <cstdint>
#include <string>

struct SHttpUrl {
    bool bTls = false;    // "https://": the exchange runs over TLS
    std::string strHost;  // an IPv6 address without its brackets
    uint16_t nPort = 80;  // 443 for "https://" without a port
    std::string strPath = "/";  // query included
};

// False when the URL begins with neither "http://" nor "https://" (case-sensitive), or when a
// host in brackets is no IPv6 address or is followed by anything but a port or a path. The
// port text is read like atoi (leading digits; none gives 0) and its low 16 bits are kept. A
// ":" after the first "/" belongs to the path.
bool SplitHttpUrl(const std::string &url, SHttpUrl &parts);

// "http://host:port" or "https://host:port", an IPv6 address in brackets: the start of a web
// server's URLs. Empty for a text that is no host (IsHostText): no URL is built around it.
std::string HttpServerUrl(bool bTls, const std::string &host, uint16_t port);
