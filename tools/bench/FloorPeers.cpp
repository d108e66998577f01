/*
 * Provides the plain TCP peers and clients that give the floor times. The echo peer has one
 * accepting thread that starts a serving thread for each connection. The plain client collects
 * received bytes in a buffer and cuts frames from it by the length word at offset 4. The shared
 * client adds a reader thread that publishes each answer's SN, at offset 8, to the callers waiting
 * for it.
 */
#include "FloorPeers.h"

#include "gateway/SimSocket.h"

namespace {

const size_t kHeaderSize = 24;
const size_t kBlockSize = 65536;

// Reads a little-endian word: the bytes 10 27 00 00 in hex give 10000. The cast to uint8_t keeps a
// byte above 127 from being sign-extended over the others.
uint32_t WordAt(const std::string &bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[offset + size_t(i)]);
    return value;
}

}  // namespace

// Writes the low byte first, so SN 258 is stored as 2, 1, 0, 0. A frame shorter than the header is
// returned unchanged.
std::string WithSn(std::string frame, uint32_t sn) {
    for (int i = 0; i < 4 && frame.size() >= kHeaderSize; ++i)
        frame[8 + size_t(i)] = char(uint8_t(sn >> (8 * i)));
    return frame;
}

CSizedEchoPeer::CSizedEchoPeer(size_t requestSize, size_t answerSize)
    : m_nRequestSize(requestSize), m_nAnswerSize(answerSize) {
    m_nListen = sim::ListenLoopback(0, 64, m_nPort);
    if (m_nListen >= 0) m_acceptThread = std::thread(&CSizedEchoPeer::AcceptLoop, this);
}

// The order matters. Shutting down the listener ends the accept loop, and once that thread is
// joined the lists can no longer grow. The connections are then shut down to wake their servers,
// and closed only after the joins, so no descriptor number is reused while a server still reads
// from it. Serve never takes the mutex, so joining under it cannot deadlock.
CSizedEchoPeer::~CSizedEchoPeer() {
    sim::ShutdownFd(m_nListen);
    if (m_acceptThread.joinable()) m_acceptThread.join();
    sim::CloseFd(m_nListen);
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int fd : m_fds) sim::ShutdownFd(fd);
    for (std::thread &server : m_servers) server.join();
    for (int fd : m_fds) sim::CloseFd(fd);
}

void CSizedEchoPeer::AcceptLoop() {
    sim::NameThisThread("sim-echo");
    for (;;) {
        const int fd = sim::AcceptOne(m_nListen);
        if (fd < 0) return;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_fds.push_back(fd);
        m_servers.emplace_back(&CSizedEchoPeer::Serve, this, fd);
    }
}

void CSizedEchoPeer::Serve(int fd) {
    sim::NameThisThread("sim-echo");
    const std::string answer(m_nAnswerSize, 'a');
    std::vector<char> block(kBlockSize);
    size_t unanswered = 0;  // request bytes read and not yet answered
    for (;;) {
        const long got = sim::RecvSome(fd, block.data(), block.size());
        if (got <= 0) return;
        unanswered += size_t(got);
        // TCP keeps no message borders. With requests of 100 bytes, a read of 250 sends two
        // answers and carries 50 bytes over. The request size must be above zero for the count to
        // run down.
        for (; unanswered >= m_nRequestSize; unanswered -= m_nRequestSize)
            if (!sim::SendAll(fd, answer.data(), answer.size())) return;
    }
}

CPlainClient::CPlainClient(uint16_t port)
    : m_nFd(sim::ConnectLoopback(port)), m_block(kBlockSize) {}

CPlainClient::~CPlainClient() { sim::CloseFd(m_nFd); }

bool CPlainClient::Send(const std::string &bytes) {
    return m_nFd >= 0 && sim::SendAll(m_nFd, bytes.data(), bytes.size());
}

bool CPlainClient::Fill() {
    const long got = sim::RecvSome(m_nFd, m_block.data(), m_block.size());
    if (got <= 0) return false;
    m_pending.append(m_block.data(), size_t(got));
    return true;
}

bool CPlainClient::ReadBytes(size_t size) {
    while (m_pending.size() < size)
        if (!Fill()) return false;
    // Bytes beyond the requested size stay buffered for the next read.
    m_pending.erase(0, size);
    return true;
}

void CPlainClient::Shutdown() { sim::ShutdownFd(m_nFd); }

bool CPlainClient::ReadFrame(uint32_t &sn, std::string *bytes) {
    while (m_pending.size() < kHeaderSize)
        if (!Fill()) return false;
    const size_t len = WordAt(m_pending, 4);
    // The length includes the header, so a smaller value cannot be a frame; a length of 0 would
    // never move the buffer forward.
    if (len < kHeaderSize) return false;
    while (m_pending.size() < len)
        if (!Fill()) return false;
    sn = WordAt(m_pending, 8);
    if (bytes) bytes->assign(m_pending, 0, len);
    m_pending.erase(0, len);
    return true;
}

CSharedPlainClient::CSharedPlainClient(uint16_t port) : m_client(port) {
    // The slots are zeroed before the reader starts. SN 0 would therefore look answered at once,
    // so callers need other numbers.
    for (std::atomic<uint32_t> &answered : m_answered) answered = 0;
    m_reader = std::thread(&CSharedPlainClient::ReadLoop, this);
}

CSharedPlainClient::~CSharedPlainClient() {
    // The shutdown wakes the reader from its blocking read; without it the join could wait
    // forever.
    m_client.Shutdown();
    m_reader.join();
}

bool CSharedPlainClient::Call(const std::string &request, uint32_t sn) {
    {
        // The lock covers only the send, so requests never mix on the wire while other callers can
        // send during this one's wait.
        std::lock_guard<std::mutex> guard(m_sendLock);
        if (!m_client.Send(WithSn(request, sn))) return false;
    }
    // SNs 1 and 65 share slot 1. If both were in flight, the later answer could overwrite the
    // earlier before its caller saw it, and that caller would wait until the connection ended.
    std::atomic<uint32_t> &answered = m_answered[sn % kSlots];
    while (answered.load() != sn) {
        if (m_bEnded) return false;
        std::this_thread::yield();
    }
    return true;
}

void CSharedPlainClient::ReadLoop() {
    uint32_t sn;
    while (m_client.ReadFrame(sn)) m_answered[sn % kSlots] = sn;
    // Releases callers whose answers will no longer come.
    m_bEnded = true;
}
