#include "SimSilentListener.h"

#include "SimSocket.h"

CSimSilentListener::CSimSilentListener() : m_nListenFd(-1), m_nPort(0) {}

CSimSilentListener::~CSimSilentListener() {
    for (int fd : m_fillers) sim::CloseFd(fd);
    sim::CloseFd(m_nListenFd);
}

bool CSimSilentListener::Start() {
    // A backlog of 0 queues one connection; it is made here and never accepted.
    m_nListenFd = sim::ListenLoopback(0, 0, m_nPort);
    if (m_nListenFd < 0) return false;
    const int filler = sim::ConnectLoopback(m_nPort);
    if (filler < 0) return false;
    m_fillers.push_back(filler);
    return true;
}
