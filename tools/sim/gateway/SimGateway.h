// The simulator's gateway: accepts the library's connections on loopback, decodes and
// records every frame, answers what the scenario says, pushes messages and misbehaves on
// demand.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <json/json.h>

#include "SimFrame.h"
#include "SimSocket.h"

// Computes the "response" of an answer to one request; false: the request goes unanswered.
typedef std::function<bool(const SimFrame &frame, const Json::Value &request,
                           Json::Value &response)>
    SimAnswerer;
typedef std::function<void(const SimFrame &frame, const Json::Value &message)> SimFrameObserver;

class CSimGateway {
public:
    CSimGateway();
    ~CSimGateway();
    CSimGateway(const CSimGateway &) = delete;
    CSimGateway &operator=(const CSimGateway &) = delete;

    // Listens on the loopback address (port 0: a free port).
    bool Start(uint16_t port = 0, sim::ELoopback on = sim::ELoopback::V4);
    void Stop();
    uint16_t Port() const { return m_nPort; }
    // Where it listens: "127.0.0.1" or "::1".
    const char *Host() const { return sim::LoopbackHost(m_eLoopback); }

    // ---- what arrived ----------------------------------------------------------------
    std::vector<SimFrame> Frames();
    // Frames received so far, whether kept or not.
    size_t FrameCount();
    bool WaitForFrames(size_t count, int timeoutMs = 30000);
    // Forgets the frames received so far: kept ones and their count.
    void ClearFrames();
    size_t Connections();  // accepted so far
    bool WaitForConnections(size_t count, int timeoutMs = 30000);
    size_t OpenConnections();
    bool WaitForOpenConnections(size_t count, int timeoutMs = 30000);
    // Connections dropped because the library sent an invalid frame.
    size_t ProtocolErrors();

    // ---- scenario --------------------------------------------------------------------
    // Answers every request of this module and operation with {"module","operation",
    // "response"}, under the request's SN and server id.
    void SetReply(const std::string &module, const std::string &operation,
                  const Json::Value &response);
    // The same with a response computed for each request (on the connection's thread, with
    // no lock of the gateway held); a null answerer removes the answer.
    void SetAnswerer(const std::string &module, const std::string &operation,
                     SimAnswerer answerer);
    // Off: frames are counted and observed but not kept (long runs, the executable).
    void SetRecording(bool bRecording);
    // Called on the connection's thread for each frame, after it is recorded, with its payload
    // parsed (null when it is no JSON).
    void SetFrameObserver(SimFrameObserver observer);

    // ---- pushes and misbehaviour, on the newest open connection -----------------------
    bool Push(const Json::Value &message, uint32_t sn = 0, uint32_t id = 0x61730000);
    // The answer to `request` under its SN and server id, on the connection it came on while
    // that is open, else on the newest.
    bool Reply(const SimFrame &request, const Json::Value &message);
    bool SendRaw(const std::string &bytes);
    // Every later write leaves in pieces cut at these byte offsets, `pause` apart (so that the
    // pieces tend to reach the peer in separate reads).
    void SetWriteSplits(const std::vector<size_t> &offsets,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(30));
    // Stops or resumes reading on every connection (the library's writes then back up).
    void SetReading(bool bReading);
    // Closes every open connection and waits until they are gone.
    void CloseConnections();

private:
    struct SConnection;

    void AcceptLoop();
    void ReadLoop(SConnection &connection);
    void OnFrame(SConnection &connection, SimFrame &frame);
    bool Write(SConnection &connection, const std::string &bytes);
    SConnection *Newest();
    SConnection *OpenOrNewest(size_t index);
    size_t CountOpen() const;  // the caller holds m_mutex
    template <class Predicate>
    bool WaitUntil(int timeoutMs, Predicate predicate);

    int m_nListenFd;
    uint16_t m_nPort;
    sim::ELoopback m_eLoopback = sim::ELoopback::V4;
    std::thread m_acceptThread;
    sim::CWakePipe m_stopWake;
    std::atomic<bool> m_bStopping;
    std::atomic<bool> m_bReading;

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<SConnection>> m_connections;
    std::vector<SimFrame> m_frames;
    size_t m_nFrameCount;
    bool m_bRecording;
    size_t m_nProtocolErrors;
    std::map<std::pair<std::string, std::string>, SimAnswerer> m_replies;
    // Shared, so that each frame takes it without copying the function.
    std::shared_ptr<const SimFrameObserver> m_observer;
    std::vector<size_t> m_splits;
    std::chrono::milliseconds m_splitPause;
};
