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

// Both calls work on IPv4 text: one tests whether a string is already a dotted address, the other
// turns a host name into one through the system resolver. Null input is accepted by both and
// counts as a failure, shown as false or an empty string.
bool IsDottedIPv4(const char *text) {
    in_addr addr;
    return text && inet_pton(AF_INET, text, &addr) == 1;
}

std::string ResolveIPv4(const char *host) {
    if (!host || !*host) return std::string();
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return std::string();
    char text[INET_ADDRSTRLEN] = {0};
    const sockaddr_in *addr = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
    std::string result;
    // Only the first address in the list is used; it must be turned into text before the list is
    // freed.
    if (inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text)) result = text;
    freeaddrinfo(list);
    return result;
}

}  // namespace plat
