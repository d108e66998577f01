#include "support/HostText.h"

#include "platform/Platform.h"

namespace {

bool IsNameText(const std::string &host) {
    for (char c : host) {
        const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!bPlain) return false;
    }
    return true;
}

}  // namespace

bool IsIPv6Text(const std::string &host) {
    return host.find('\0') == std::string::npos && plat::IsIPv6Literal(host.c_str());
}

bool IsHostText(const std::string &host) { return IsNameText(host) || IsIPv6Text(host); }

std::string UrlHostText(const std::string &host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

std::string HostPortText(const std::string &host, uint16_t port) {
    return UrlHostText(host) + ":" + std::to_string(port);
}
