/*
 * Moves bytes over one socket, directly or through a TLS channel once StartTls has made one.
 * Whether m_pTls is set picks the path in Send and Recv; Plain and Tls then turn either outcome
 * into one return value and an SStreamStep. Handshake works through m_pTls, so StartTls must have
 * succeeded first.
 */
#include "web/WebStream.h"

CWebStream::CWebStream(plat::Socket socket) : m_socket(socket) {}

CWebStream::~CWebStream() = default;

bool CWebStream::StartTls(const plat::TlsSettings &settings, std::string &error) {
    m_pTls = plat::TlsChannel::Create(m_socket, settings, error);
    // On false the caller must stop: with m_pTls null, Send and Recv use the bare socket.
    return m_pTls != nullptr;
}

namespace {

// TLS picks the direction, so a Write may have to wait for POLL_READ.
unsigned WantOf(plat::TlsStatus status) {
    if (status == plat::TLS_WANT_READ) return plat::POLL_READ;
    if (status == plat::TLS_WANT_WRITE) return plat::POLL_WRITE;
    return 0;
}

}  // namespace

bool CWebStream::Handshake(SStreamStep &step) {
    std::string error;
    const plat::TlsStatus status = m_pTls->Handshake(error);
    if (status == plat::TLS_OK) return true;
    Tls(-1, status, error, step);
    return false;
}

std::string CWebStream::Describe() const { return m_pTls ? m_pTls->Describe() : std::string(); }

long CWebStream::Plain(long result, unsigned want, SStreamStep &step) const {
    if (result >= 0) return result;
    const int err = plat::SocketLastError();
    step.nWant = plat::IsWouldBlock(err) ? want : 0;
    step.strError = std::to_string(err);
    return -1;
}

long CWebStream::Tls(long result, plat::TlsStatus status, const std::string &error,
                     SStreamStep &step) const {
    // Zero is no end by itself: with TLS_WANT_READ it becomes -1 and nWant POLL_READ.
    if (result > 0) return result;
    if (status == plat::TLS_CLOSED) return 0;
    step.nWant = WantOf(status);
    // A wait names the socket's own error, as on a plain stream.
    step.strError = step.nWant ? std::to_string(plat::SocketLastError()) : error;
    return -1;
}

long CWebStream::Send(const void *data, size_t size, SStreamStep &step) {
    if (!m_pTls) return Plain(plat::SocketSend(m_socket, data, size), plat::POLL_WRITE, step);
    plat::TlsStatus status;
    std::string error;
    const long result = m_pTls->Write(data, size, status, error);
    return Tls(result, status, error, step);
}

long CWebStream::Recv(void *data, size_t size, SStreamStep &step) {
    // A 0 from SocketRecv, the peer's close, passes through Plain unchanged.
    if (!m_pTls) return Plain(plat::SocketRecv(m_socket, data, size), plat::POLL_READ, step);
    plat::TlsStatus status;
    std::string error;
    const long result = m_pTls->Read(data, size, status, error);
    return Tls(result, status, error, step);
}
