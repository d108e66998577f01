// The client side of TLS over a socket of this layer. No system or library type shows here:
// the implementation (OpenSSL) stays behind the pimpl.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace plat {

struct TlsSettings {
    std::string strCaFile;      // PEM file of trusted CAs; empty: the system's trust store
    std::string strServerName;  // verified against the certificate (DNS name or IP address)
                                // and sent as SNI when it is a name; never empty
};

enum TlsStatus { TLS_OK, TLS_WANT_READ, TLS_WANT_WRITE, TLS_CLOSED, TLS_FAILED };

// TLS 1.2 or later over a connected non-blocking socket, which the channel uses but does not
// own. The certificate is always verified; there is no way to turn that off.
class TlsChannel {
public:
    // Null with `error` set when the settings cannot be used (CA file unreadable, no name).
    static std::unique_ptr<TlsChannel> Create(Socket s, const TlsSettings &settings,
                                              std::string &error);
    ~TlsChannel();
    TlsChannel(const TlsChannel &) = delete;
    TlsChannel &operator=(const TlsChannel &) = delete;

    // One step of the handshake: TLS_OK when done, TLS_WANT_READ/WRITE to poll for and call
    // again, TLS_FAILED with `error` naming why in an operator's words ("certificate verify
    // failed: certificate has expired", "... hostname mismatch", the peer speaking no TLS).
    TlsStatus Handshake(std::string &error);
    // > 0 bytes, or -1 with `status`: WANT_READ/WANT_WRITE (nothing now: poll for it), CLOSED
    // (the peer closed with close_notify), FAILED (broken; `error` says why, a close without
    // close_notify among them). Neither blocks. After WANT_* a Write is repeated with the same
    // bytes (the record already made of them waits to be sent).
    long Read(void *data, size_t size, TlsStatus &status, std::string &error);
    long Write(const void *data, size_t size, TlsStatus &status, std::string &error);
    // Decrypted or received bytes wait inside: read again before polling the socket.
    bool HasBuffered() const;
    // The protocol and cipher for the log, "TLSv1.3 TLS_AES_256_GCM_SHA384".
    std::string Describe() const;
    // Sends close_notify without waiting for the peer's.
    void Close();

    struct Impl;

private:
    explicit TlsChannel(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_pImpl;
};

// Once per process before the first channel (idempotent, thread-safe); false when the TLS
// library cannot start.
bool TlsStartup();
// The trust stores read so far are read again for the next channels (a CA file already is
// when it changes): for a library that is uninitialised.
void TlsForgetTrust();

}  // namespace plat
