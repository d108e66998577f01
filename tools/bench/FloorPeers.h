// What the library's figures are measured against: a bare TCP peer that answers each request
// of the library's frame size with the answer's frame size, and a plain client that sends the
// library's own frames to the simulator and reads the answers, with nothing in between.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Listens on loopback; every connection gets its own thread that reads `requestSize` bytes
// and writes `answerSize` bytes back, until the connection ends.
class CSizedEchoPeer {
public:
    CSizedEchoPeer(size_t requestSize, size_t answerSize);
    ~CSizedEchoPeer();
    CSizedEchoPeer(const CSizedEchoPeer &) = delete;
    CSizedEchoPeer &operator=(const CSizedEchoPeer &) = delete;
    uint16_t Port() const { return m_nPort; }

private:
    void AcceptLoop();
    void Serve(int fd);

    size_t m_nRequestSize;
    size_t m_nAnswerSize;
    int m_nListen = -1;
    uint16_t m_nPort = 0;
    std::thread m_acceptThread;
    std::mutex m_mutex;  // guards the two lists below
    std::vector<int> m_fds;
    std::vector<std::thread> m_servers;
};

// One blocking loopback connection that writes whole requests and reads whole frames.
class CPlainClient {
public:
    explicit CPlainClient(uint16_t port);
    ~CPlainClient();
    CPlainClient(const CPlainClient &) = delete;
    CPlainClient &operator=(const CPlainClient &) = delete;
    bool Connected() const { return m_nFd >= 0; }

    bool Send(const std::string &bytes);
    // Reads until `size` bytes came; false when the connection ended.
    bool ReadBytes(size_t size);
    // Reads one whole gateway frame; its SN and its bytes go to the arguments.
    bool ReadFrame(uint32_t &sn, std::string *bytes = nullptr);
    // Ends the connection for both ways: a read waiting on it returns.
    void Shutdown();

private:
    bool Fill();

    int m_nFd = -1;
    std::string m_pending;
    std::vector<char> m_block;
};

// One plain connection that threads share, as a simple multiplexing client would: each sends
// its request under a lock and waits, giving the processor away, until the reader thread has
// seen its answer's SN. Threads that call at the same time use SNs of different slots.
class CSharedPlainClient {
public:
    static const uint32_t kSlots = 64;

    explicit CSharedPlainClient(uint16_t port);
    ~CSharedPlainClient();
    CSharedPlainClient(const CSharedPlainClient &) = delete;
    CSharedPlainClient &operator=(const CSharedPlainClient &) = delete;

    // Sends the request with this SN and waits for its answer; false once the connection ended.
    bool Call(const std::string &request, uint32_t sn);

private:
    void ReadLoop();

    CPlainClient m_client;
    std::mutex m_sendLock;
    std::atomic<uint32_t> m_answered[kSlots];  // the last answered SN of each slot
    std::atomic<bool> m_bEnded{false};
    std::thread m_reader;
};

// The frame with its SN (the header word at offset 8) replaced.
std::string WithSn(std::string frame, uint32_t sn);
