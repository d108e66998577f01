/*
 * Cuts an http URL into host, port and path by searching for the first colon and slash after the
 * scheme. A colon marks a port only when it stands before the slash. The host test is separate;
 * the split does not call it.
 */
#include "web/HttpUrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

const char kScheme[] = "http://";
const size_t kSchemeLen = sizeof kScheme - 1;

// Read like atoi, a value past the int range held at its end (atoi's own result there is not
// defined).
uint16_t ReadPort(const std::string &text) {
    long long value = strtoll(text.c_str(), nullptr, 10);
    value = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value));
    // Keeps the low 16 bits: "65616" gives 80 and "-1" gives 65535.
    return uint16_t(value);
}

}  // namespace

bool SplitHttpUrl(const std::string &url, SHttpUrl &parts) {
    if (url.compare(0, kSchemeLen, kScheme) != 0) return false;
    // The search starts after the first character of the host.
    size_t colon = url.find(':', kSchemeLen + 1);
    size_t slash = url.find('/', kSchemeLen + 1);
    // Reset only after the scheme matched: a rejected URL leaves the caller's parts alone, an
    // accepted one starts from port 80 and path "/".
    parts = SHttpUrl();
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

bool IsPlainHost(const std::string &host) {
    for (char c : host) {
        const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!bPlain) return false;
    }
    return true;
}
