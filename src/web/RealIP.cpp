/*
 * Resolves a host name to an IPv4 address, passing a dotted address through without a lookup.
 */
#include "web/RealIP.h"

#include "platform/Platform.h"
#include "support/Log.h"

bool GetRealIP(const std::string &host, std::string &address, int *pResolveError) {
    // Set before the lookup so that a failure leaves the name in place.
    address = host;
    if (plat::IsDottedIPv4(host.c_str())) return true;
    std::string resolved = plat::ResolveIPv4(host.c_str(), pResolveError);
    if (resolved.empty()) {
        DebugLog("GetRealIP can't parse domain  ", host);
        return false;
    }
    address = resolved;
    return true;
}
