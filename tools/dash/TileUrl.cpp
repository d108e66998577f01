/*
 * Checks a tile URL template from left to right with one index: scheme, host, optional port, then
 * path. Each stage starts where the last one stopped, and the first that fails sets the error. The
 * origin is whatever came before the path's first slash.
 */
#include "dash/TileUrl.h"

#include <cctype>

namespace {

bool HostChar(char c) {
    // The cast matters: isalnum is undefined for a negative char, as bytes above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool PathChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string("-._~/{}%?&=").find(c) != std::string::npos;
}

}  // namespace

bool ParseTileUrl(const std::string &url, std::string &origin, std::string &error) {
    size_t at = 0;
    for (const std::string scheme : {"http://", "https://"})
        if (url.compare(0, scheme.size(), scheme) == 0) at = scheme.size();
    if (at == 0) {
        error = "the tile URL must start with http:// or https://";
        return false;
    }
    const size_t hostStart = at;
    while (at < url.size() && HostChar(url[at])) ++at;
    if (at == hostStart) {
        error = "the tile URL names no host";
        return false;
    }
    if (at < url.size() && url[at] == ':') {
        const size_t portStart = ++at;
        while (at < url.size() && std::isdigit(static_cast<unsigned char>(url[at]))) ++at;
        // One to five digits pass: 8443 gives a length of 4, while a bare colon gives 0 and is
        // refused.
        if (at == portStart || at - portStart > 5) {
            error = "the tile URL's port is not a number";
            return false;
        }
    }
    // A character that HostChar refuses, such as an @ or a bracket, also ends up here.
    if (at >= url.size() || url[at] != '/') {
        error = "the tile URL needs a path after its host";
        return false;
    }
    for (size_t i = at; i < url.size(); ++i) {
        if (!PathChar(url[i])) {
            error = std::string("the tile URL may not hold '") + url[i] + "'";
            return false;
        }
    }
    for (const char *part : {"{z}", "{x}", "{y}"}) {
        if (url.find(part, at) == std::string::npos) {
            error = std::string("the tile URL has no ") + part;
            return false;
        }
    }
    origin = url.substr(0, at);
    return true;
}
