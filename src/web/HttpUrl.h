// The parts of an "http://" URL that an exchange needs.
#pragma once

#include <cstdint>
#include <string>

struct SHttpUrl {
    std::string strHost;
    uint16_t nPort = 80;
    std::string strPath = "/";  // query included
};

// False when the URL does not begin with "http://" (case-sensitive). The port text is read
// like atoi (leading digits; none gives 0) and its low 16 bits are kept. A ":" after the first
// "/" belongs to the path.
bool SplitHttpUrl(const std::string &url, SHttpUrl &parts);

// True for a host name or a dotted address (letters, digits, ".", "-", "_"; empty too).
// Anything else (":", "/", "?", "#", "@", spaces) would change a URL built around the host.
bool IsPlainHost(const std::string &host);
