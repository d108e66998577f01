// An accepted connection of the dashboard's web side, as its web server reads and writes it.
// The request's head (its request line and header lines) is read first, within a bound of
// bytes and a deadline, so that no line of any length is ever buffered whole; the server then
// reads the head from what was read ahead, and the rest from the socket. Every wait on the
// socket is bounded by the read or the write time-out.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

class CHeadFirstStream : public httplib::Stream {
public:
    CHeadFirstStream(socket_t sock, std::chrono::microseconds readWait,
                     std::chrono::microseconds writeWait)
        : m_sock(sock), m_readWait(readWait), m_writeWait(writeWait) {}

    enum EHead { HEAD_READ, HEAD_LINE_TOO_LONG, HEAD_TOO_LARGE, HEAD_TOO_SLOW, HEAD_CLOSED };
    // Reads until the blank line that ends the head, taking at most `maxBytes` in all (a body's
    // first bytes among them) and waiting no later than `deadline`, nor longer than the read
    // time-out for the next bytes. A head that is not whole within `maxBytes` is too large, or
    // its request line too long when no line has ended; one begun and not whole in time is
    // too slow; a connection that ends, or sends nothing in time, is closed.
    EHead ReadHead(size_t maxBytes, std::chrono::steady_clock::time_point deadline);
    // Ends the connection: no more bytes either way, the socket closed.
    void Close();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_sock; }

private:
    socket_t m_sock;
    const std::chrono::microseconds m_readWait;
    const std::chrono::microseconds m_writeWait;
    std::string m_strAhead;  // read ahead: the head, perhaps a body's first bytes
    size_t m_nAheadTaken = 0;
};
