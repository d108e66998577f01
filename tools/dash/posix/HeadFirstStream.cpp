/*
 * Serves one accepted socket in two phases, with a poll for readiness ahead of each blocking call.
 * ReadHead collects bytes in m_strAhead until the head is whole or a bound is reached. After that,
 * read hands out those bytes first and turns to the socket once they are used up. ReadHead must
 * therefore come before any read, and nothing it took from the socket is lost to the server.
 */
#include "dash/HeadFirstStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Whether `events` come on the socket within `wait` (a signal does not end the wait early).
bool WaitFor(socket_t sock, short events, std::chrono::microseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{sock, events, 0};
        // The time left is worked out anew each turn, so signals do not stretch the wait. It is
        // held at zero because poll takes a negative time as no limit; a zero wait is just a look.
        const int ready = ::poll(&entry, 1, int(std::max<int64_t>(left.count(), 0)));
        // Poll also reports a hang-up or an error as ready; the recv or send that follows then
        // tells which it is.
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The address that `name` (getpeername or getsockname) gives for the socket; empty and 0
// when it gives none.
void AddressOf(socket_t sock, int (*name)(int, sockaddr *, socklen_t *), std::string &ip,
               int &port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char text[INET6_ADDRSTRLEN] = "";
    port = 0;
    if (name(sock, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        if (address.ss_family == AF_INET) {
            const sockaddr_in &v4 = reinterpret_cast<const sockaddr_in &>(address);
            inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            port = ntohs(v4.sin_port);
        } else if (address.ss_family == AF_INET6) {
            const sockaddr_in6 &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            port = ntohs(v6.sin6_port);
        }
    }
    ip = text;
}

}  // namespace

CHeadFirstStream::EHead CHeadFirstStream::ReadHead(size_t maxBytes,
                                                   std::chrono::steady_clock::time_point deadline) {
    m_strAhead.reserve(maxBytes);
    char block[4096];
    size_t searched = 0;  // the ends of lines before this are known not to end the head
    while (true) {
        // In "G\r\n\r\n" the line feeds are at 2 and 4. The one at 2 follows "G\r" and ends an
        // ordinary line; the one at 4 has a carriage return at 3 and a line feed at 2 before it,
        // so the head is whole.
        for (size_t at = m_strAhead.find('\n', searched); at != std::string::npos;
             at = m_strAhead.find('\n', at + 1)) {
            // A line that is empty, or holds a carriage return alone, ends the head.
            if (at == 0 || m_strAhead[at - 1] == '\n' ||
                (m_strAhead[at - 1] == '\r' && (at == 1 || m_strAhead[at - 2] == '\n')))
                return HEAD_READ;
        }
        // The next search starts at the new bytes, yet the test looks back up to two bytes, so a
        // blank line split between two reads is still found.
        searched = m_strAhead.size();
        // Tested after the search, so a head that ends exactly at the bound is accepted. It also
        // keeps the size given to recv above zero.
        if (m_strAhead.size() >= maxBytes)
            return m_strAhead.find('\n') == std::string::npos ? HEAD_LINE_TOO_LONG
                                                              : HEAD_TOO_LARGE;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return HEAD_TOO_SLOW;
        const auto wait = std::min<std::chrono::microseconds>(
            m_readWait, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now));
        // A connection that never began a request (a browser's spare one) just closes.
        if (!WaitFor(m_sock, POLLIN, wait)) return m_strAhead.empty() ? HEAD_CLOSED : HEAD_TOO_SLOW;
        // Never asks for more than the bound leaves: with 5000 bytes held of 8192, it asks for
        // 3192.
        const ssize_t got =
            ::recv(m_sock, block, std::min(sizeof block, maxBytes - m_strAhead.size()), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // This covers a connection that ends partway through its head as well, so it is not taken
        // for a slow one.
        if (got <= 0) return HEAD_CLOSED;
        m_strAhead.append(block, size_t(got));
    }
}

void CHeadFirstStream::Close() {
    ::shutdown(m_sock, SHUT_RDWR);
    ::close(m_sock);
}

bool CHeadFirstStream::is_readable() const {
    return m_nAheadTaken < m_strAhead.size() || WaitFor(m_sock, POLLIN, m_readWait);
}

bool CHeadFirstStream::is_writable() const {
    if (!WaitFor(m_sock, POLLOUT, m_writeWait)) return false;
    // A reader that has gone is seen as the end of what it sends.
    if (!WaitFor(m_sock, POLLIN, std::chrono::microseconds(0))) return true;
    char byte = 0;
    // Peeking leaves the byte for read to take. Only a result of 0, the end of the stream, counts
    // as gone.
    return ::recv(m_sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

ssize_t CHeadFirstStream::read(char *ptr, size_t size) {
    if (m_nAheadTaken < m_strAhead.size()) {
        // May return fewer bytes than asked rather than wait on the socket: with 10 left ahead and
        // 50 asked for, it gives 10.
        const size_t count = std::min(size, m_strAhead.size() - m_nAheadTaken);
        memcpy(ptr, m_strAhead.data() + m_nAheadTaken, count);
        m_nAheadTaken += count;
        return ssize_t(count);
    }
    if (!is_readable()) return -1;
    ssize_t got = -1;
    do got = ::recv(m_sock, ptr, size, 0);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t CHeadFirstStream::write(const char *ptr, size_t size) {
    if (!WaitFor(m_sock, POLLOUT, m_writeWait)) return -1;
    ssize_t sent = -1;
    // MSG_NOSIGNAL makes a vanished reader an error result instead of a SIGPIPE, which by default
    // ends the process. The count returned can be less than size.
    do sent = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

void CHeadFirstStream::get_remote_ip_and_port(std::string &ip, int &port) const {
    AddressOf(m_sock, ::getpeername, ip, port);
}

void CHeadFirstStream::get_local_ip_and_port(std::string &ip, int &port) const {
    AddressOf(m_sock, ::getsockname, ip, port);
}
