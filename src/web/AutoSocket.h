// Scoped owner of one socket: every return path of an exchange closes it.
#pragma once

#include "platform/Platform.h"

class CAutoSocket {
public:
    explicit CAutoSocket(plat::Socket hSocket) : m_hSocket(hSocket) {}
    ~CAutoSocket() { Reset(plat::kInvalidSocket); }
    CAutoSocket(const CAutoSocket &) = delete;
    CAutoSocket &operator=(const CAutoSocket &) = delete;

    plat::Socket Get() const { return m_hSocket; }
    bool Valid() const { return m_hSocket != plat::kInvalidSocket; }
    // Closes the socket held and holds this one.
    void Reset(plat::Socket hSocket) {
        if (m_hSocket != plat::kInvalidSocket) plat::SocketClose(m_hSocket);
        m_hSocket = hSocket;
    }

private:
    plat::Socket m_hSocket;
};
