// HOST:PORT as the tools take a server's address on their command lines.
#pragma once

#include <cstdint>
#include <string>

// Splits HOST:PORT (a host and a port from 1 to 65535); false, leaving both alone, otherwise.
bool SplitHostPort(const std::string &text, std::string &host, uint16_t &port);

// Empty when `text` is HOST:PORT, else a sentence saying what was expected (a CLI11 check).
std::string CheckHostPort(const std::string &text);
