// The gateway of a soak in a process of its own, so that its connections, threads and
// descriptors do not count among the library's. Forked before the library starts a thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class CSoakPeer {
public:
    CSoakPeer() = default;
    // Ends the peer's process and waits for it.
    ~CSoakPeer();
    CSoakPeer(const CSoakPeer &) = delete;
    CSoakPeer &operator=(const CSoakPeer &) = delete;

    // Starts the simulator's gateway, accepting this user, with its services answering, and
    // its web side with the query services, taking this key; false when the process, the
    // gateway or the web side could not be started.
    bool Start(const std::string &user, const std::string &password, const std::string &webKey);
    uint16_t Port() const { return m_nPort; }
    uint16_t WebPort() const { return m_nWebPort; }

    // Each returns once the peer has done it.
    void DropConnections();
    // On: relogins are answered with 600, so each new connection logs in fully and replays.
    void SetFullLoginOnReconnect(bool bFull);
    // Five alarms, one push each.
    void PushAlarms();
    // One operator notice of 24 MiB: a frame far larger than the session's usual ones.
    void PushLargeNotice();

private:
    void Ask(char command);

    pid_t m_pid = -1;
    int m_nToPeer = -1;
    int m_nFromPeer = -1;
    uint16_t m_nPort = 0;
    uint16_t m_nWebPort = 0;
};
