// Host texts as the library takes them: a name, a dotted IPv4 address or an IPv6 address.
// An IPv6 address stands bare where a host stands alone ("::1"), and in brackets where a
// port follows it ("[::1]:7000"), as URLs write it.
#pragma once

#include <cstdint>
#include <string>

// True for a name or a dotted address (letters, digits, ".", "-", "_") or a bare IPv6 address;
// empty too. Anything else ("/", "?", "#", "@", "%", brackets, spaces) would change a URL built
// around the host.
bool IsHostText(const std::string &host);

// True for a bare IPv6 address, the whole text (a zero byte inside makes it none).
bool IsIPv6Text(const std::string &host);

// The host as a URL or a Host header writes it before a port: an IPv6 address in brackets.
std::string UrlHostText(const std::string &host);

// "host:port", an IPv6 address in brackets ("[::1]:7000").
std::string HostPortText(const std::string &host, uint16_t port);
