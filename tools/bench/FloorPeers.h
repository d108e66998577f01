// What the library's figures are measured against: a bare TCP peer that answers each request
// of the library's frame size with the answer's frame size, and a plain client that sends the
// library's own frames to the simulator and reads the answers, with nothing in between.
#pragma once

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

private:
    bool Fill();

    int m_nFd = -1;
    std::string m_pending;
    std::vector<char> m_block;
};

// The frame with its SN (the header word at offset 8) replaced.
std::string WithSn(std::string frame, uint32_t sn);
