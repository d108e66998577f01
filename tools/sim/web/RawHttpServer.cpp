#include "RawHttpServer.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "gateway/SimSocket.h"

namespace {

// A client that sends nothing for this long has sent all it will.
const int kReadIdleSeconds = 10;
const char kHeaderEnd[] = "\r\n\r\n";

// The Content-Length of a header, 0 when it has none.
size_t ContentLength(const std::string &header) {
    // The leading line break ties the name to the start of a header line, so "X-Content-Length:"
    // does not match.
    static const char kName[] = "\r\ncontent-length:";
    const size_t nameLen = sizeof kName - 1;
    std::string lower(header);
    // Lowering byte by byte keeps the length, so a position found in the copy is also right in the
    // original.
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t pos = lower.find(kName);
    if (pos == std::string::npos) return 0;
    // strtoul skips the blanks before the number and stops at the line end: "Content-Length: 12"
    // gives 12.
    return size_t(strtoul(header.c_str() + pos + nameLen, nullptr, 10));
}

}  // namespace

std::vector<SRawStep> RawAnswer(const std::string &bytes) {
    return {SRawStep::ReadRequest(), SRawStep::Send(bytes)};
}

CRawHttpServer::~CRawHttpServer() { Stop(); }

bool CRawHttpServer::Start() {
    // Stop leaves m_nListen set, so a stopped server refuses to start again; after a failed Start
    // it is still negative and another try is possible.
    if (m_nListen >= 0) return false;
    m_nListen = sim::ListenLoopback(0, 16, m_nPort);
    if (m_nListen < 0) return false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CRawHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The destructor calls Stop again after an explicit one; returning here keeps the threads
        // from being joined twice.
        if (m_bStopping || m_nListen < 0) return;
        m_bStopping = true;
        // Wakes the accept loop and every blocked read or send.
        m_stopWake.Signal();
        // Only shut down, not closed: Serve still uses the descriptor and closes it itself when
        // its script ends.
        for (int connection : m_connections) sim::ShutdownFd(connection);
    }
    // Ends the stalls. The mutex is free by now, as the serving threads need it to finish and the
    // joins below would otherwise wait for ever.
    m_changed.notify_all();
    m_acceptThread.join();
    // No thread is added once the accept loop has ended.
    for (std::thread &thread : m_serveThreads) thread.join();
    sim::CloseFd(m_nListen);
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

// Counts from the start of the server, not from the call, so it returns at once when enough
// requests are already in.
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

bool CRawHttpServer::WaitForConnectionsClosed(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_connections.empty(); });
}

void CRawHttpServer::AcceptLoop() {
    for (;;) {
        const int ready = sim::WaitReadable(m_nListen, m_stopWake.ReadFd(), -1);
        const int connection = (ready & 1) && !(ready & 2) ? sim::AcceptOne(m_nListen) : -1;
        // The flag is read under the mutex after the accept, so a connection that came in during
        // Stop is closed here and never joins a set that Stop has already gone through.
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_bStopping) {
            sim::CloseFd(connection);
            return;
        }
        if (connection < 0) continue;
        m_connections.insert(connection);
        // The script is copied under the mutex: a later SetScript leaves this connection alone.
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
            // A client that is gone ends nothing early: the script plays on.
            sim::SendAll(connection, step.strBytes.data(), step.strBytes.size());
            break;
        case SRawStep::STALL:
            StallFor(step.nMs);
            break;
        case SRawStep::REPEAT:
            Repeat(connection, step);
            break;
        }
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_connections.erase(connection);
    sim::CloseFd(connection);
    m_changed.notify_all();
}

void CRawHttpServer::Repeat(int connection, const SRawStep &step) {
    while (sim::SendAll(connection, step.strBytes.data(), step.strBytes.size()))
        if (step.nMs && !PauseFor(step.nMs)) return;
}

std::string CRawHttpServer::ReadRequest(int connection) {
    sim::SetReadTimeout(connection, kReadIdleSeconds);
    std::string request;
    size_t wanted = std::string::npos;  // known once the header is in
    char buffer[4096];
    while (request.size() < wanted) {
        const long n = sim::RecvSome(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
        // With the blank line found at 60 and a Content-Length of 5, wanted becomes 60 + 4 + 5 =
        // 69. Until then it is npos and the loop runs on. Bytes received beyond wanted stay in the
        // request.
        size_t headerEnd = request.find(kHeaderEnd);
        if (wanted == std::string::npos && headerEnd != std::string::npos)
            wanted = headerEnd + 4 + ContentLength(request.substr(0, headerEnd + 2));
    }
    return request;
}

void CRawHttpServer::StallFor(uint32_t ms) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_nStalls;
    }
    m_changed.notify_all();
    PauseFor(ms);
}

bool CRawHttpServer::PauseFor(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopping; });
}
