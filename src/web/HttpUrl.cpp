#include "web/HttpUrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "support/HostText.h"

namespace {

const char kPlainScheme[] = "http://";
const char kTlsScheme[] = "https://";
const uint16_t kTlsPort = 443;

// Read like atoi, a value past the int range held at its end (atoi's own result there is not
// defined).
uint16_t ReadPort(const std::string &text) {
    // Leading digits count and the rest is ignored, so "80x" gives 80 and an empty text gives 0.
    // The cast below keeps the low 16 bits: "65616" becomes 80, and a value held at the top of the
    // int range becomes 65535.
    long long value = strtoll(text.c_str(), nullptr, 10);
    value = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value));
    return uint16_t(value);
}

// "[address]" then ":port", "/path" or nothing, from `start` (the bracket) on.
bool SplitBracketedHost(const std::string &url, size_t start, SHttpUrl &parts) {
    const size_t close = url.find(']', start);
    if (close == std::string::npos) return false;
    // The brackets are dropped, so "[::1]" is stored as "::1".
    parts.strHost = url.substr(start + 1, close - start - 1);
    if (!IsIPv6Text(parts.strHost)) return false;
    size_t next = close + 1;
    if (next < url.size() && url[next] == ':') {
        const size_t slash = url.find('/', next);
        parts.nPort = ReadPort(url.substr(next + 1, slash == std::string::npos
                                                        ? std::string::npos
                                                        : slash - next - 1));
        next = slash == std::string::npos ? url.size() : slash;
    }
    // Nothing after the bracket or the port leaves the path at its default "/". The check below
    // fails on text stuck to the bracket, as in "[::1]x".
    if (next == url.size()) return true;
    if (url[next] != '/') return false;
    parts.strPath = url.substr(next);
    return true;
}

}  // namespace

bool SplitHttpUrl(const std::string &url, SHttpUrl &parts) {
    const bool bTls = url.compare(0, sizeof kTlsScheme - 1, kTlsScheme) == 0;
    if (!bTls && url.compare(0, sizeof kPlainScheme - 1, kPlainScheme) != 0) return false;
    const size_t schemeLen = bTls ? sizeof kTlsScheme - 1 : sizeof kPlainScheme - 1;
    // Clears what an earlier call left in the struct and restores port 80 and path "/", which the
    // branches below rely on when the URL names neither. A refused scheme returns before this and
    // leaves the struct untouched.
    parts = SHttpUrl();
    parts.bTls = bTls;
    if (bTls) parts.nPort = kTlsPort;
    if (url.size() > schemeLen && url[schemeLen] == '[')
        return SplitBracketedHost(url, schemeLen, parts);
    // The search starts after the first character of the host.
    size_t colon = url.find(':', schemeLen + 1);
    size_t slash = url.find('/', schemeLen + 1);
    if (slash != std::string::npos) {
        parts.strPath = url.substr(slash);
        if (colon != std::string::npos && colon < slash) {
            parts.strHost = url.substr(schemeLen, colon - schemeLen);
            parts.nPort = ReadPort(url.substr(colon + 1, slash - colon - 1));
        } else {
            parts.strHost = url.substr(schemeLen, slash - schemeLen);
        }
    } else if (colon != std::string::npos) {
        parts.strHost = url.substr(schemeLen, colon - schemeLen);
        parts.nPort = ReadPort(url.substr(colon + 1));
    } else {
        parts.strHost = url.substr(schemeLen);
    }
    return true;
}

std::string HttpServerUrl(bool bTls, const std::string &host, uint16_t port) {
    // An empty result tells the caller that the host was refused.
    if (!IsHostText(host)) return std::string();
    return (bTls ? kTlsScheme : kPlainScheme) + HostPortText(host, port);
}
