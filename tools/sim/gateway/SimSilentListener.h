// A gateway address that never answers a connect: a listener that accepts nothing and whose
// queue is already full, so the kernel drops every further connection request unanswered.
#pragma once

#include <cstdint>
#include <vector>

class CSimSilentListener {
public:
    CSimSilentListener();
    ~CSimSilentListener();
    CSimSilentListener(const CSimSilentListener &) = delete;
    CSimSilentListener &operator=(const CSimSilentListener &) = delete;

    // False when no port could be set up that way.
    bool Start();
    uint16_t Port() const { return m_nPort; }

private:
    int m_nListenFd;
    uint16_t m_nPort;
    std::vector<int> m_fillers;  // the connections that fill the queue
};
