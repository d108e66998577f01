#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A client that sends nothing for this long has sent all it will.
const int kReadIdleSeconds = 10;
const char kHeaderEnd[] = "\r\n\r\n";

// The Content-Length of a header, 0 when it has none.
size_t ContentLength(const std::string &header) {
    static const char kName[] = "\r\ncontent-length:";
    const size_t nameLen = sizeof kName - 1;
    for (size_t pos = 0; pos + nameLen <= header.size(); ++pos)
        if (strncasecmp(header.c_str() + pos, kName, nameLen) == 0)
            return size_t(strtoul(header.c_str() + pos + nameLen, nullptr, 10));
    return 0;
}

void SendAll(int connection, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client is gone
        sent += size_t(n);
    }
}

}  // namespace

std::vector<SRawStep> RawAnswer(const std::string &bytes) {
    return {SRawStep::ReadRequest(), SRawStep::Send(bytes)};
}

CRawHttpServer::~CRawHttpServer() { Stop(); }

bool CRawHttpServer::Start() {
    if (m_nListen >= 0) return false;
    m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListen < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(m_nListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(m_nListen, 16) != 0 ||
        getsockname(m_nListen, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(m_nListen);
        m_nListen = -1;
        return false;
    }
    m_nPort = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CRawHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_bStopping || m_nListen < 0) return;
        m_bStopping = true;
        // Wakes a blocked accept and every blocked read or send.
        shutdown(m_nListen, SHUT_RDWR);
        for (int connection : m_connections) shutdown(connection, SHUT_RDWR);
    }
    m_changed.notify_all();
    m_acceptThread.join();
    // No thread is added once the accept loop has ended.
    for (std::thread &thread : m_serveThreads) thread.join();
    close(m_nListen);
}

std::string CRawHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

void CRawHttpServer::SetScript(const std::vector<SRawStep> &steps) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_script = steps;
}

std::vector<std::string> CRawHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

bool CRawHttpServer::WaitForRequests(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

bool CRawHttpServer::WaitForStalls(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_nStalls >= count; });
}

void CRawHttpServer::AcceptLoop() {
    for (;;) {
        int connection = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_bStopping) {
            if (connection >= 0) close(connection);
            return;
        }
        if (connection < 0) continue;
        m_connections.insert(connection);
        m_serveThreads.emplace_back([this, connection, steps = m_script] { Serve(connection, steps); });
    }
}

void CRawHttpServer::Serve(int connection, std::vector<SRawStep> steps) {
    for (const SRawStep &step : steps) {
        switch (step.eKind) {
        case SRawStep::READ_REQUEST: {
            std::string request = ReadRequest(connection);
            std::lock_guard<std::mutex> guard(m_mutex);
            m_requests.push_back(request);
            m_changed.notify_all();
            break;
        }
        case SRawStep::SEND:
            SendAll(connection, step.strBytes);
            break;
        case SRawStep::STALL:
            StallFor(step.nMs);
            break;
        }
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_connections.erase(connection);
    close(connection);
}

std::string CRawHttpServer::ReadRequest(int connection) {
    timeval idle{kReadIdleSeconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    std::string request;
    size_t wanted = std::string::npos;  // known once the header is in
    char buffer[4096];
    while (request.size() < wanted) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.append(buffer, size_t(n));
        size_t headerEnd = request.find(kHeaderEnd);
        if (wanted == std::string::npos && headerEnd != std::string::npos)
            wanted = headerEnd + 4 + ContentLength(request.substr(0, headerEnd + 2));
    }
    return request;
}

void CRawHttpServer::StallFor(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_nStalls;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopping; });
}
