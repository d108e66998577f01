/*
 * Turns HOST:PORT text into a host and a port and back. CheckHostPort only runs SplitHostPort on
 * throwaway variables, so what passes as an option is what can be split later.
 */
#include "common/HostPort.h"

bool SplitHostPort(const std::string &text, std::string &host, uint16_t &port) {
    // The last colon is the separator: "[::1]:7000" gives "[::1]" and "7000".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string digits = text.substr(colon + 1);
    // Five digits at most keep std::stoul from throwing on overflow, and the digit test keeps out
    // signs and spaces, which it would accept.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value < 1 || value > 65535) return false;
    std::string name = text.substr(0, colon);
    // "[]" is too short to count as bracketed, so the bracket search below refuses it.
    const bool bBracketed = name.size() > 2 && name.front() == '[' && name.back() == ']';
    if (bBracketed) name = name.substr(1, name.size() - 2);
    // Inside brackets an IPv6 address, outside them no colon: "::1:80" could be read two ways.
    if (bBracketed != (name.find(':') != std::string::npos) ||
        name.find_first_of("[]") != std::string::npos)
        return false;
    host = name;
    port = uint16_t(value);
    return true;
}

std::string CheckHostPort(const std::string &text) {
    std::string host;
    uint16_t port = 0;
    if (SplitHostPort(text, host, port)) return std::string();
    return "expected HOST:PORT with a port from 1 to 65535 ([ADDRESS]:PORT for an IPv6 address), "
           "got \"" +
           text + "\"";
}

std::string JoinHostPort(const std::string &host, uint16_t port) {
    const std::string shown = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return shown + ":" + std::to_string(port);
}
