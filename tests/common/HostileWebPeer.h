// A web server on loopback that answers the way no well-behaved one does, to show that the
// client's bounds hold whatever a server sends: a body without end, a Content-Length beyond any
// limit, answers of an exact size, a body that drips. Each connection is served on a thread of
// its own until its answer is sent, the client goes or the peer stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gateway/SimSocket.h"

enum EHostileAnswer {
    HOSTILE_ENDLESS_CHUNKS,  // 64 KiB chunks for as long as the client reads
    HOSTILE_HUGE_LENGTH,     // a Content-Length of 8 GiB, then body bytes for as long as read
    HOSTILE_DRIP,            // a header, then a byte of body every few milliseconds, endlessly
    HOSTILE_PLAIN_SIZED,     // a JSON answer of exactly the bytes asked, header included, no
                             // Content-Length: it ends where the connection closes
    HOSTILE_LENGTH_SIZED,    // the same, with its Content-Length
    HOSTILE_CHUNKED_SIZED,   // the same, its body in chunks
};

class CHostileWebPeer {
public:
    static const int kDripMs = 5;

    CHostileWebPeer() = default;
    ~CHostileWebPeer() { Stop(); }
    CHostileWebPeer(const CHostileWebPeer &) = delete;
    CHostileWebPeer &operator=(const CHostileWebPeer &) = delete;

    bool Start() {
        m_nListen = sim::ListenLoopback(0, 16, m_nPort);
        if (m_nListen < 0) return false;
        m_acceptThread = std::thread([this] { AcceptLoop(); });
        return true;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_bStopping || m_nListen < 0) return;
            m_bStopping = true;
            m_stopWake.Signal();
            for (int connection : m_connections) sim::ShutdownFd(connection);
        }
        m_acceptThread.join();
        for (std::thread &thread : m_serveThreads) thread.join();
        sim::CloseFd(m_nListen);
    }

    uint16_t Port() const { return m_nPort; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

    // The answer to connections accepted from now on; `nBytes`: the whole size of a sized one.
    void Answer(EHostileAnswer answer, size_t nBytes = 0) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_eAnswer = answer;
        m_nBytes = nBytes;
    }

    // Waits until every connection accepted so far has ended; false when the wait ran out.
    bool WaitAllEnded(uint32_t timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_connections.empty(); });
    }

    // The sized answer: a JSON object {"errorcode":0,"data":"xx..."} whose header and body
    // together (chunk lines included) are `total` bytes.
    static std::string SizedAnswer(EHostileAnswer kind, size_t total) {
        size_t padding = total;
        for (int round = 0; round < 16; ++round) {
            const std::string answer = SizedWith(kind, padding);
            if (answer.size() == total) return answer;
            padding = padding + total - answer.size();
        }
        return std::string();
    }

private:
    static std::string SizedWith(EHostileAnswer kind, size_t padding) {
        const std::string body = "{\"errorcode\":0,\"data\":\"" + std::string(padding, 'x') + "\"}";
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (kind == HOSTILE_LENGTH_SIZED)
            return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (kind == HOSTILE_PLAIN_SIZED) return head + "\r\n" + body;
        // Two chunks, so that joining them is part of it.
        const size_t half = body.size() / 2;
        return head + "Transfer-Encoding: chunked\r\n\r\n" + Chunk(body.substr(0, half)) +
               Chunk(body.substr(half)) + "0\r\n\r\n";
    }

    static std::string Chunk(const std::string &data) {
        char size[32];
        snprintf(size, sizeof size, "%zx\r\n", data.size());
        return size + data + "\r\n";
    }

    void AcceptLoop() {
        for (;;) {
            const int ready = sim::WaitReadable(m_nListen, m_stopWake.ReadFd(), -1);
            const int connection = (ready & 1) && !(ready & 2) ? sim::AcceptOne(m_nListen) : -1;
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_bStopping) {
                sim::CloseFd(connection);
                return;
            }
            if (connection < 0) continue;
            m_connections.insert(connection);
            m_serveThreads.emplace_back(
                [this, connection, answer = m_eAnswer, bytes = m_nBytes] {
                    Serve(connection, answer, bytes);
                });
        }
    }

    void Serve(int connection, EHostileAnswer answer, size_t bytes) {
        ReadRequest(connection);
        switch (answer) {
        case HOSTILE_ENDLESS_CHUNKS: {
            const std::string chunk = Chunk(std::string(64 << 10, 'c'));
            if (Send(connection, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                while (Send(connection, chunk)) {}
            break;
        }
        case HOSTILE_HUGE_LENGTH: {
            const std::string block(64 << 10, 'b');
            if (Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\n"))
                while (Send(connection, block)) {}
            break;
        }
        case HOSTILE_DRIP:
            if (Send(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"))
                while (Send(connection, "x"))
                    std::this_thread::sleep_for(std::chrono::milliseconds(kDripMs));
            break;
        default:
            Send(connection, SizedAnswer(answer, bytes));
            break;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_connections.erase(connection);
        sim::CloseFd(connection);
        m_changed.notify_all();
    }

    // Reads the request and its Content-Length bytes of body: a close with unread bytes would
    // reset the connection under the answer.
    static void ReadRequest(int connection) {
        sim::SetReadTimeout(connection, 10);
        std::string request;
        size_t wanted = std::string::npos;
        char buffer[4096];
        while (request.size() < wanted) {
            const long n = sim::RecvSome(connection, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
            const size_t end = request.find("\r\n\r\n");
            if (wanted != std::string::npos || end == std::string::npos) continue;
            const size_t length = request.find("Content-Length: ");
            wanted = end + 4 + (length < end ? std::stoul(request.substr(length + 16)) : 0);
        }
    }

    bool Send(int connection, const std::string &bytes) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_bStopping) return false;
        }
        return sim::SendAll(connection, bytes.data(), bytes.size());
    }

    int m_nListen = -1;
    uint16_t m_nPort = 0;
    sim::CWakePipe m_stopWake;
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStopping = false;
    std::set<int> m_connections;
    std::vector<std::thread> m_serveThreads;
    EHostileAnswer m_eAnswer = HOSTILE_DRIP;
    size_t m_nBytes = 0;
};
