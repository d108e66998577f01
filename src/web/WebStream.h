// The bytes of one exchange: straight on its socket, or through TLS on it for "https://".
#pragma once

#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/Tls.h"

// How a call that moved no bytes ended: a poll to wait for (`nWant`, PollFlags), or, with
// `nWant` 0, a failure. `strError` is the socket's error number in both cases on a plain
// stream, TLS's words for a failure on a TLS one.
struct SStreamStep {
    unsigned nWant = 0;
    std::string strError;
};

class CWebStream {
public:
    explicit CWebStream(plat::Socket socket);
    ~CWebStream();
    CWebStream(const CWebStream &) = delete;
    CWebStream &operator=(const CWebStream &) = delete;

    plat::Socket Socket() const { return m_socket; }
    // Puts TLS on the connected socket; false with `error` when the settings cannot be used.
    bool StartTls(const plat::TlsSettings &settings, std::string &error);
    // One step of the TLS handshake: true when it is done; false with `step` (wait or failure).
    bool Handshake(SStreamStep &step);
    // "TLSv1.3 TLS_AES_256_GCM_SHA384"; empty on a plain stream.
    std::string Describe() const;

    // > 0 bytes, or -1 with `step`.
    long Send(const void *data, size_t size, SStreamStep &step);
    // > 0 bytes, 0 when the peer closed, or -1 with `step`.
    long Recv(void *data, size_t size, SStreamStep &step);

private:
    long Plain(long result, unsigned want, SStreamStep &step) const;
    long Tls(long result, plat::TlsStatus status, const std::string &error,
             SStreamStep &step) const;

    plat::Socket m_socket;
    std::unique_ptr<plat::TlsChannel> m_pTls;
};
