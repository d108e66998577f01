#include "web/HttpUrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/Platform.h"
#include "support/HostText.h"

namespace {

const char kScheme[] = "http://";
const size_t kSchemeLen = sizeof kScheme - 1;

// Read like atoi, a value past the int range held at its end (atoi's own result there is not
// defined).
uint16_t ReadPort(const std::string &text) {
    long long value = strtoll(text.c_str(), nullptr, 10);
    value = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value));
    return uint16_t(value);
}

}  // namespace

namespace {

// "[address]" then ":port", "/path" or nothing.
bool SplitBracketedHost(const std::string &url, SHttpUrl &parts) {
    const size_t close = url.find(']', kSchemeLen);
    if (close == std::string::npos) return false;
    parts.strHost = url.substr(kSchemeLen + 1, close - kSchemeLen - 1);
    if (!plat::IsIPv6Literal(parts.strHost.c_str())) return false;
    size_t next = close + 1;
    if (next < url.size() && url[next] == ':') {
        const size_t slash = url.find('/', next);
        parts.nPort = ReadPort(url.substr(next + 1, slash == std::string::npos
                                                        ? std::string::npos
                                                        : slash - next - 1));
        next = slash == std::string::npos ? url.size() : slash;
    }
    if (next == url.size()) return true;
    if (url[next] != '/') return false;
    parts.strPath = url.substr(next);
    return true;
}

}  // namespace

bool SplitHttpUrl(const std::string &url, SHttpUrl &parts) {
    if (url.compare(0, kSchemeLen, kScheme) != 0) return false;
    parts = SHttpUrl();
    if (url.size() > kSchemeLen && url[kSchemeLen] == '[') return SplitBracketedHost(url, parts);
    // The search starts after the first character of the host.
    size_t colon = url.find(':', kSchemeLen + 1);
    size_t slash = url.find('/', kSchemeLen + 1);
    if (slash != std::string::npos) {
        parts.strPath = url.substr(slash);
        if (colon != std::string::npos && colon < slash) {
            parts.strHost = url.substr(kSchemeLen, colon - kSchemeLen);
            parts.nPort = ReadPort(url.substr(colon + 1, slash - colon - 1));
        } else {
            parts.strHost = url.substr(kSchemeLen, slash - kSchemeLen);
        }
    } else if (colon != std::string::npos) {
        parts.strHost = url.substr(kSchemeLen, colon - kSchemeLen);
        parts.nPort = ReadPort(url.substr(colon + 1));
    } else {
        parts.strHost = url.substr(kSchemeLen);
    }
    return true;
}

std::string HttpServerUrl(const std::string &host, uint16_t port) {
    if (!IsHostText(host)) return std::string();
    return kScheme + HostPortText(host, port);
}
