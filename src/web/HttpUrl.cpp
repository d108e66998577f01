#include "web/HttpUrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

const char kPlainScheme[] = "http://";
const char kTlsScheme[] = "https://";
const uint16_t kTlsPort = 443;

// Read like atoi, a value past the int range held at its end (atoi's own result there is not
// defined).
uint16_t ReadPort(const std::string &text) {
    long long value = strtoll(text.c_str(), nullptr, 10);
    value = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value));
    return uint16_t(value);
}

}  // namespace

bool SplitHttpUrl(const std::string &url, SHttpUrl &parts) {
    const bool bTls = url.compare(0, sizeof kTlsScheme - 1, kTlsScheme) == 0;
    if (!bTls && url.compare(0, sizeof kPlainScheme - 1, kPlainScheme) != 0) return false;
    const size_t schemeLen = bTls ? sizeof kTlsScheme - 1 : sizeof kPlainScheme - 1;
    // The search starts after the first character of the host.
    size_t colon = url.find(':', schemeLen + 1);
    size_t slash = url.find('/', schemeLen + 1);
    parts = SHttpUrl();
    parts.bTls = bTls;
    if (bTls) parts.nPort = kTlsPort;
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

std::string HttpBase(bool bTls, const std::string &host, uint16_t port) {
    return (bTls ? kTlsScheme : kPlainScheme) + host + ":" + std::to_string(port);
}

bool IsPlainHost(const std::string &host) {
    for (char c : host) {
        const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!bPlain) return false;
    }
    return true;
}
