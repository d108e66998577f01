// The simulator's raw mode: a loopback server for the answers no well-behaved HTTP server
// gives (no blank line, a chunk cut short, a stall before or after some bytes, a close at
// once, bytes without end). Each connection plays the script on a thread of its own and is then closed; the bytes
// of every request are kept exactly as they came.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gateway/SimSocket.h"

struct SRawStep {
    enum EKind { READ_REQUEST, SEND, STALL, REPEAT };
    EKind eKind;
    std::string strBytes;  // SEND, REPEAT
    uint32_t nMs;          // STALL, REPEAT's pause; a stop of the server ends it early

    // Reads up to the blank line and then the Content-Length bytes of the body.
    static SRawStep ReadRequest() { return SRawStep{READ_REQUEST, std::string(), 0}; }
    static SRawStep Send(const std::string &bytes) { return SRawStep{SEND, bytes, 0}; }
    static SRawStep Stall(uint32_t ms) { return SRawStep{STALL, std::string(), ms}; }
    // Sends the bytes again and again, pausing `ms` after each, until the client is gone.
    static SRawStep Repeat(const std::string &bytes, uint32_t ms) {
        return SRawStep{REPEAT, bytes, ms};
    }
};

// The usual script: read the request, send these bytes, close.
std::vector<SRawStep> RawAnswer(const std::string &bytes);

class CRawHttpServer {
public:
    CRawHttpServer() = default;
    ~CRawHttpServer();
    CRawHttpServer(const CRawHttpServer &) = delete;
    CRawHttpServer &operator=(const CRawHttpServer &) = delete;

    // Listens on a free port of 127.0.0.1; false when it cannot. A server starts once.
    bool Start();
    // Ends the stalls and reads in progress, closes the connections and stops listening.
    void Stop();
    uint16_t Port() const { return m_nPort; }
    std::string BaseUrl() const;

    // The script of the connections accepted from now on.
    void SetScript(const std::vector<SRawStep> &steps);

    // The bytes of each request read so far, in order.
    std::vector<std::string> Requests() const;
    // Waits until `count` requests were read; false when the wait ran out.
    bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
    // Waits until connections entered `count` stalls in all; false when the wait ran out.
    bool WaitForStalls(size_t count, uint32_t timeoutMs) const;
    // Waits until every connection accepted so far has been closed; false when it ran out.
    bool WaitForConnectionsClosed(uint32_t timeoutMs) const;

private:
    void AcceptLoop();
    void Serve(int connection, std::vector<SRawStep> steps);
    std::string ReadRequest(int connection);
    void StallFor(uint32_t ms);
    // Waits, ended early by a stop; false when the server stopped.
    bool PauseFor(uint32_t ms);
    void Repeat(int connection, const SRawStep &step);

    int m_nListen = -1;
    uint16_t m_nPort = 0;
    sim::CWakePipe m_stopWake;  // ends the accept loop
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_bStopping = false;
    std::set<int> m_connections;  // being served; Stop shuts them down
    std::vector<std::thread> m_serveThreads;
    std::vector<SRawStep> m_script;
    std::vector<std::string> m_requests;
    size_t m_nStalls = 0;
};
