/*
 * Turns a host name into an address, skipping the lookup for dotted input and keeping the name
 * when resolving fails.
 */
#include "web/RealIP.h"

#include "platform/Platform.h"
#include "support/Log.h"

void GetRealIP(const std::string &host, std::string &address) {
    address = host;
    if (plat::IsDottedIPv4(host.c_str())) return;
    std::string resolved = plat::ResolveIPv4(host.c_str());
    if (resolved.empty()) {
        DebugLog("GetRealIP can't parse domain  ", host);
        return;
    }
    address = resolved;
}
