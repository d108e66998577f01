// Host name to dotted IPv4 address.
#pragma once

#include <string>

// `address` becomes the first IPv4 address of `host`; a dotted address, or a name that does
// not resolve, is kept as it is (the connect then fails on it). False when the name did not
// resolve; `pResolveError` (when given) then receives the resolver's error code.
bool GetRealIP(const std::string &host, std::string &address, int *pResolveError = nullptr);
