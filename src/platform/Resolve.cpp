// Dotted IPv4 addresses and IPv4 name resolution: the same socket calls on both systems.
#include "platform/Platform.h"

#ifdef _WIN32
#include "platform/win32/Windows.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace plat {

bool IsDottedIPv4(const char *text) {
    in_addr addr;
    return text && inet_pton(AF_INET, text, &addr) == 1;
}

namespace {

#ifdef _WIN32
const int kNoSuchName = WSAHOST_NOT_FOUND;
#else
const int kNoSuchName = EAI_NONAME;
#endif

}  // namespace

std::string ResolveIPv4(const char *host, int *pError) {
    int failed = kNoSuchName;
    std::string result;
    // An empty name stands for this machine to the Windows resolver: never looked up.
    if (host && *host) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        const int looked = getaddrinfo(host, nullptr, &hints, &list);
        if (looked != 0) failed = looked;
        if (looked == 0 && list) {
            char text[INET_ADDRSTRLEN] = {0};
            const sockaddr_in *addr = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
            if (inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text)) result = text;
            freeaddrinfo(list);
        }
    }
    if (result.empty() && pError) *pError = failed;
    return result;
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
