// HOST:PORT as the tools take a server's address on their command lines; an IPv6 address is
// written in brackets ([::1]:7000).
#pragma once

#include <cstdint>
#include <string>

// Splits HOST:PORT or [IPV6]:PORT (a port from 1 to 65535; the host without brackets); false,
// leaving both alone, otherwise, also for an unbracketed host that holds a ":".
bool SplitHostPort(const std::string &text, std::string &host, uint16_t &port);

// Empty when `text` is HOST:PORT, else a sentence saying what was expected (a CLI11 check).
std::string CheckHostPort(const std::string &text);

// HOST:PORT as SplitHostPort reads it back: an IPv6 address in brackets.
std::string JoinHostPort(const std::string &host, uint16_t port);
