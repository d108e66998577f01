// Addresses of both families and name resolution: the same socket calls on both systems.
#include "platform/Platform.h"

#include <cstring>
#include <map>

#ifdef _WIN32
#include "platform/win32/Windows.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace plat {

namespace {

#ifdef _WIN32
// Turns host text into SocketAddress values and back, with the same code for both address
// families. ResolveHost tries three sources in turn: a numeric address, the names set by tests,
// then the system resolver. The first source that knows the host settles the result. System
// structures are copied in and out of the opaque bytes by FromSystem, FamilyOf and AddressText, so
// callers see none of them. The test names are shared by all threads and are touched only under
// their own mutex.
const int kNoSuchName = WSAHOST_NOT_FOUND;
#else
const int kNoSuchName = EAI_NONAME;
#endif

static_assert(sizeof(sockaddr_in6) <= sizeof(SocketAddress::bytes), "room for IPv6");

// Copies into a zeroed sockaddr_storage rather than casting the byte array. A default
// SocketAddress has nSize 0 and unset bytes, so it gives AF_UNSPEC and its bytes are never read.
int FamilyOf(const SocketAddress &address) {
    sockaddr_storage any{};
    memcpy(&any, address.bytes, address.nSize < sizeof any ? address.nSize : sizeof any);
    return address.nSize >= sizeof(sockaddr_in) ? any.ss_family : AF_UNSPEC;
}

// Leaves `address` untouched when it refuses. The size check must come before the copy, since
// bytes holds only 32.
bool FromSystem(const sockaddr *addr, size_t size, SocketAddress &address) {
    if (!addr || size > sizeof address.bytes ||
        (addr->sa_family != AF_INET && addr->sa_family != AF_INET6))
        return false;
    memcpy(address.bytes, addr, size);
    address.nSize = uint32_t(size);
    return true;
}

// A numeric address of either family with the port; false for anything else.
bool FromNumeric(const char *text, uint16_t port, SocketAddress &address) {
    // IPv4 is tried first, then IPv6. inet_pton takes no scope, so "fe80::1%eth0" fails both and
    // is left to the system resolver.
    sockaddr_in v4{};
    if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        return FromSystem(reinterpret_cast<const sockaddr *>(&v4), sizeof v4, address);
    }
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        return FromSystem(reinterpret_cast<const sockaddr *>(&v6), sizeof v6, address);
    }
    return false;
}

struct STestHosts {
    Mutex mutex;
    std::map<std::string, std::vector<std::string>> names;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
STestHosts &TestHosts() {
    static STestHosts hosts;
    return hosts;
}

// True when the name is one the tests set; `addresses` then holds what they gave.
bool ResolveForTests(const char *host, uint16_t port, std::vector<SocketAddress> &addresses) {
    STestHosts &hosts = TestHosts();
    hosts.mutex.Lock();
    const auto found = hosts.names.find(host);
    const bool bKnown = found != hosts.names.end();
    if (bKnown)
        for (const std::string &numeric : found->second) {
            SocketAddress address;
            if (FromNumeric(numeric.c_str(), port, address)) addresses.push_back(address);
        }
    hosts.mutex.Unlock();
    return bKnown;
}

}  // namespace

bool IsIPv6(const SocketAddress &address) { return FamilyOf(address) == AF_INET6; }

std::string AddressText(const SocketAddress &address) {
    char text[INET6_ADDRSTRLEN] = {0};
    const int family = FamilyOf(address);
    if (family == AF_INET) {
        sockaddr_in v4;
        memcpy(&v4, address.bytes, sizeof v4);
        if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) return text;
    } else if (family == AF_INET6) {
        sockaddr_in6 v6;
        memcpy(&v6, address.bytes, sizeof v6);
        if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) return text;
    }
    return std::string();
}

bool IsIPv6Literal(const char *text) {
    in6_addr addr;
    return text && inet_pton(AF_INET6, text, &addr) == 1;
}

int ResolveHost(const char *host, uint16_t port, std::vector<SocketAddress> &addresses) {
    addresses.clear();
    // An empty name stands for this machine to the Windows resolver: never looked up.
    if (!host || !*host) return kNoSuchName;
    SocketAddress numeric;
    // Comes before the test names, so a numeric host cannot be redirected by them.
    if (FromNumeric(host, port, numeric)) {
        addresses.push_back(numeric);
        return 0;
    }
    if (ResolveForTests(host, port, addresses)) return addresses.empty() ? kNoSuchName : 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *list = nullptr;
    // Passing the port as decimal text, such as "443", makes the resolver fill it into each
    // address it returns.
    const std::string service = std::to_string(port);
    const int looked = getaddrinfo(host, service.c_str(), &hints, &list);
    if (looked != 0) return looked;
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        SocketAddress address;
        // Entries of other families or too large are dropped, which can leave the list empty even
        // though the lookup succeeded; the return below then reports an error.
        if (FromSystem(entry->ai_addr, entry->ai_addrlen, address)) addresses.push_back(address);
    }
    freeaddrinfo(list);
    return addresses.empty() ? kNoSuchName : 0;
}

void SetHostAddressesForTests(const std::string &name, const std::vector<std::string> &numeric) {
    STestHosts &hosts = TestHosts();
    hosts.mutex.Lock();
    if (numeric.empty())
        hosts.names.erase(name);
    else
        hosts.names[name] = numeric;
    hosts.mutex.Unlock();
}

std::string ResolveErrorText(int err) {
#ifdef _WIN32
    // The resolver's codes are the socket library's own there.
    return SocketErrorText(err);
#else
    return gai_strerror(err);
#endif
}

}  // namespace plat
