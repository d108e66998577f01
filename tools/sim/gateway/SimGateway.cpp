/*
 * Runs a loopback server with one thread that accepts and one reader thread per connection. Bytes
 * go through the connection's frame decoder to OnFrame, which records the frame, wakes waiters,
 * calls the observer and sends the answer registered for the request's module and operation.
 * Replies, pushes and raw bytes share Write, which may cut them into pieces. m_mutex guards the
 * connection list, records and scenario settings, and is released before callbacks, socket writes
 * and joins. Connection entries stay in the list once accepted, so pointers to them remain valid
 * after the lock is dropped.
 */
#include "SimGateway.h"

#include <algorithm>
#include <chrono>

#include "SimJson.h"

namespace {

// The most one receive takes. A longer frame arrives over several passes, and the decoder keeps
// the unfinished part between them.
const size_t kReadSize = 65536;

// As the library writes its messages: compact, ending in one newline.
std::string MessageText(const Json::Value &message) { return SimCompactJson(message) + "\n"; }

}  // namespace

// State of one accepted connection. Only its reader thread uses the decoder and the JSON reader,
// so neither needs a lock; other threads write to the socket under writeLock and end the reader
// through closing and wake.
struct CSimGateway::SConnection {
    size_t index = 0;
    int fd = -1;
    std::thread reader;
    sim::CWakePipe wake;
    // Held for a whole message, pauses between pieces included, so that two writers cannot mix
    // their bytes.
    std::mutex writeLock;
    std::atomic<bool> closing{false};
    bool open = true;  // under the gateway's mutex
    CSimFrameDecoder decoder;
    CSimJsonReader json;  // the reader thread's
};

CSimGateway::CSimGateway()
    : m_nListenFd(-1), m_nPort(0), m_bStopping(false), m_bReading(true), m_nFrameCount(0),
      m_bRecording(true), m_nProtocolErrors(0), m_splitPause(0) {}

CSimGateway::~CSimGateway() { Stop(); }

// A gateway that already listens returns true and keeps its port, whatever port is asked for now.
bool CSimGateway::Start(uint16_t port, sim::ELoopback on) {
    if (m_nListenFd >= 0) return true;
    m_eLoopback = on;
    m_nListenFd = sim::ListenLoopback(port, 64, m_nPort, on);
    if (m_nListenFd < 0) return false;
    // Cleared before the thread starts, since AcceptLoop would otherwise leave at once.
    m_bStopping = false;
    m_acceptThread = std::thread(&CSimGateway::AcceptLoop, this);
    return true;
}

// The order matters: with the accept thread joined no connection can be added behind
// CloseConnections, and with the readers joined none of them still waits on a descriptor when it
// is closed. A call while not listening does nothing.
void CSimGateway::Stop() {
    if (m_nListenFd < 0) return;
    m_bStopping = true;
    m_stopWake.Signal();
    if (m_acceptThread.joinable()) m_acceptThread.join();
    sim::CloseFd(m_nListenFd);
    m_nListenFd = -1;
    CloseConnections();
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto &connection : m_connections) {
        sim::CloseFd(connection->fd);
        connection->fd = -1;
    }
}

void CSimGateway::AcceptLoop() {
    sim::NameThisThread("sim-accept");
    while (!m_bStopping) {
        const int ready = sim::WaitReadable(m_nListenFd, m_stopWake.ReadFd(), -1);
        if (ready & 2) continue;  // woken: the loop condition decides
        if (!(ready & 1)) continue;
        const int fd = sim::AcceptOne(m_nListenFd);
        if (fd < 0) continue;
        // Held until the reader thread is stored, so that CloseConnections finds either no entry
        // or one whose reader it can join.
        std::lock_guard<std::mutex> guard(m_mutex);
        std::unique_ptr<SConnection> connection(new SConnection);
        // The position in the list. As entries are not removed, an index kept in a SimFrame keeps
        // naming the same connection.
        connection->index = m_connections.size();
        connection->fd = fd;
        SConnection &ref = *connection;
        m_connections.push_back(std::move(connection));
        ref.reader = std::thread(&CSimGateway::ReadLoop, this, std::ref(ref));
        m_changed.notify_all();
    }
}

void CSimGateway::ReadLoop(SConnection &connection) {
    sim::NameThisThread("sim-reader");
    std::vector<char> buffer(kReadSize);
    while (!connection.closing) {
        // While reading is off only the wake-up pipe is watched: the peer's bytes back up.
        const int ready = m_bReading
                              ? sim::WaitReadable(connection.fd, connection.wake.ReadFd(), -1)
                              : (sim::WaitReadable(connection.wake.ReadFd(), -1, -1) ? 2 : 0);
        // The wake-up goes before data. Its sender sets closing or m_bReading first and signals
        // afterwards, so draining and going round the loop sees the new value.
        if (ready & 2) {
            connection.wake.Drain();
            continue;
        }
        if (!(ready & 1)) continue;
        const long got = sim::RecvSome(connection.fd, buffer.data(), buffer.size());
        // Zero means the peer closed, a negative result that receiving failed; both end the
        // connection.
        if (got <= 0) break;
        std::vector<SimFrame> frames;
        const bool bSound = connection.decoder.Feed(buffer.data(), size_t(got), frames);
        // Frames cut out ahead of an invalid one are still recorded and answered before the
        // connection is dropped.
        for (SimFrame &frame : frames) OnFrame(connection, frame);
        if (!bSound) {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_nProtocolErrors;
            break;
        }
    }
    sim::ShutdownFd(connection.fd);
    // Taken after the shutdown, so a waiter that sees this connection as no longer open knows its
    // socket is already shut down.
    std::lock_guard<std::mutex> guard(m_mutex);
    connection.open = false;
    m_changed.notify_all();
}

// Runs on the connection's reader thread, so a slow observer or answerer delays that connection's
// later frames but not other connections.
void CSimGateway::OnFrame(SConnection &connection, SimFrame &frame) {
    frame.connection = connection.index;
    std::shared_ptr<const SimFrameObserver> observer;
    SimAnswerer answerer;
    bool bWanted;
    {
        // Waiters wake here, before the frame is observed or answered: WaitForFrames returning
        // says only that the frame was counted. The observer is taken as a shared pointer, so
        // replacing it meanwhile does not destroy the one in use.
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_nFrameCount;
        if (m_bRecording) m_frames.push_back(frame);
        observer = m_observer;
        bWanted = observer || !m_replies.empty();
        m_changed.notify_all();
    }
    // Spares the JSON parsing when nobody would use the result.
    if (!bWanted) return;
    // Parsed once here for the answerers and the observer alike.
    Json::Value message;
    // Without a zero, find gives npos, the largest size_t, and min picks the payload's size. For
    // the four bytes "{}", newline, zero it gives 3.
    const size_t textSize = std::min(frame.payload.find('\0'), frame.payload.size());
    // Reset to null on failure, so that nothing half parsed reaches the observer.
    if (!connection.json.Parse(frame.payload.data(), textSize, message)) message = Json::Value();
    if (message.isObject()) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_replies.find(std::make_pair(message.get("module", "").asString(),
                                                   message.get("operation", "").asString()));
        if (found != m_replies.end()) answerer = found->second;
    }
    if (observer) (*observer)(frame, message);
    Json::Value response;
    // The answerer was copied out under the lock, so it may itself call the gateway, for instance
    // to push a message.
    if (!answerer || !answerer(frame, message, response)) return;
    Json::Value reply(Json::objectValue);
    reply["module"] = message["module"];
    reply["operation"] = message["operation"];
    reply["response"] = response;
    Write(connection, SimEncodeFrame(frame.sn, frame.id, MessageText(reply)));
}

bool CSimGateway::Write(SConnection &connection, const std::string &bytes) {
    std::vector<size_t> cuts;
    std::chrono::milliseconds pause;
    {
        // The settings are copied, so a change made during a slow write applies from the next one.
        std::lock_guard<std::mutex> guard(m_mutex);
        cuts = m_splits;
        pause = m_splitPause;
    }
    std::lock_guard<std::mutex> guard(connection.writeLock);
    size_t done = 0;
    for (size_t cut : cuts) {
        // Skips offsets that would make an empty piece: zero, duplicates and those at or past the
        // end. For 30 bytes and cuts 0, 10, 10, 24, 40 the pieces are 10, 14 and 6 bytes.
        if (cut <= done || cut >= bytes.size()) continue;
        if (!sim::SendAll(connection.fd, bytes.data() + done, cut - done)) return false;
        done = cut;
        std::this_thread::sleep_for(pause);
    }
    return sim::SendAll(connection.fd, bytes.data() + done, bytes.size() - done);
}

// Searches backwards, as the list is in order of acceptance. The connection may close after the
// lock is released; the write then reports the failure.
CSimGateway::SConnection *CSimGateway::Newest() {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it)
        if ((*it)->open) return it->get();
    return nullptr;
}

CSimGateway::SConnection *CSimGateway::OpenOrNewest(size_t index) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (index < m_connections.size() && m_connections[index]->open)
            return m_connections[index].get();
    }
    // Called after the block above has released m_mutex, which Newest locks itself and which is
    // not recursive.
    return Newest();
}

bool CSimGateway::Reply(const SimFrame &request, const Json::Value &message) {
    SConnection *connection = OpenOrNewest(request.connection);
    return connection &&
           Write(*connection, SimEncodeFrame(request.sn, request.id, MessageText(message)));
}

bool CSimGateway::Push(const Json::Value &message, uint32_t sn, uint32_t id) {
    return SendRaw(SimEncodeFrame(sn, id, MessageText(message)));
}

bool CSimGateway::SendRaw(const std::string &bytes) {
    SConnection *connection = Newest();
    return connection && Write(*connection, bytes);
}

void CSimGateway::SetWriteSplits(const std::vector<size_t> &offsets,
                                 std::chrono::milliseconds pause) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_splits = offsets;
    m_splitPause = pause;
    // Write walks the offsets upwards and skips any not beyond the last cut, so unsorted ones
    // would be lost.
    std::sort(m_splits.begin(), m_splits.end());
}

void CSimGateway::SetReading(bool bReading) {
    // Set before the signals, so that each woken reader chooses its next wait by the new value.
    m_bReading = bReading;
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto &connection : m_connections) connection->wake.Signal();
}

// Must not be called from an observer or answerer: these run on a reader thread, which would then
// join itself.
void CSimGateway::CloseConnections() {
    std::vector<SConnection *> readers;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto &connection : m_connections) {
            connection->closing = true;
            // The peer sees the close at once; the descriptor stays until Stop, so that a
            // write racing with the close fails instead of reaching a reused descriptor.
            sim::ShutdownFd(connection->fd);
            connection->wake.Signal();
            if (connection->reader.joinable()) readers.push_back(connection.get());
        }
    }
    // Joined without m_mutex, because each reader needs it to mark its connection as not open;
    // holding it here would deadlock.
    for (SConnection *connection : readers) connection->reader.join();
}

void CSimGateway::SetReply(const std::string &module, const std::string &operation,
                           const Json::Value &response) {
    SetAnswerer(module, operation, [response](const SimFrame &, const Json::Value &,
                                              Json::Value &answer) {
        answer = response;
        return true;
    });
}

// Replaces an earlier answerer for the same pair. A request that has already copied the old one
// may still be answered by it.
void CSimGateway::SetAnswerer(const std::string &module, const std::string &operation,
                              SimAnswerer answerer) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (answerer)
        m_replies[std::make_pair(module, operation)] = std::move(answerer);
    else
        m_replies.erase(std::make_pair(module, operation));
}

void CSimGateway::SetFrameObserver(SimFrameObserver observer) {
    std::shared_ptr<const SimFrameObserver> shared;
    if (observer) shared = std::make_shared<const SimFrameObserver>(std::move(observer));
    std::lock_guard<std::mutex> guard(m_mutex);
    m_observer = std::move(shared);
}

// The predicate runs with m_mutex held, so it must read the members directly; calling a method
// that locks, such as FrameCount, would deadlock. On timeout the result is the predicate's last
// value.
template <class Predicate>
bool CSimGateway::WaitUntil(int timeoutMs, Predicate predicate) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), predicate);
}

std::vector<SimFrame> CSimGateway::Frames() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_frames;
}

size_t CSimGateway::FrameCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nFrameCount;
}

bool CSimGateway::WaitForFrames(size_t count, int timeoutMs) {
    return WaitUntil(timeoutMs, [&] { return m_nFrameCount >= count; });
}

void CSimGateway::ClearFrames() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_frames.clear();
    // WaitForFrames therefore counts from the last clear: after it, a wait for 2 needs two new
    // frames.
    m_nFrameCount = 0;
}

void CSimGateway::SetRecording(bool bRecording) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bRecording = bRecording;
}

size_t CSimGateway::Connections() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_connections.size();
}

// Counts closed connections too, so a reconnect raises the number from 1 to 2.
bool CSimGateway::WaitForConnections(size_t count, int timeoutMs) {
    return WaitUntil(timeoutMs, [&] { return m_connections.size() >= count; });
}

size_t CSimGateway::CountOpen() const {
    return size_t(std::count_if(m_connections.begin(), m_connections.end(),
                                [](const std::unique_ptr<SConnection> &c) { return c->open; }));
}

size_t CSimGateway::OpenConnections() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return CountOpen();
}

// Waits for exactly this number, unlike the other waits, so that 0 can wait for all to close; with
// two open, a wait for 1 lasts until one closes.
bool CSimGateway::WaitForOpenConnections(size_t count, int timeoutMs) {
    return WaitUntil(timeoutMs, [&] { return CountOpen() == count; });
}

size_t CSimGateway::ProtocolErrors() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nProtocolErrors;
}
