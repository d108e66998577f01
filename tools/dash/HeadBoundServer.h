// The dashboard's web server: before the web library parses a request, it reads the request's
// head itself, within a bound of bytes and of time, and refuses a head too large (431), a
// request line too long (414) or too slow to come (408), then closes the connection. The web
// library would buffer a line of any length whole. One request per connection: what a refused
// request left unread is never taken for the next one, and a page's few requests on loopback do
// not miss the reuse.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

class CHeadBoundServer : public httplib::Server {
public:
    CHeadBoundServer(size_t maxHead, std::chrono::seconds headTime)
        : m_nMaxHead(maxHead), m_headTime(headTime) {}

private:
    // Called by the web library for each accepted connection, on the connection's thread.
    bool process_and_close_socket(socket_t sock) override;

    const size_t m_nMaxHead;
    const std::chrono::seconds m_headTime;
};
