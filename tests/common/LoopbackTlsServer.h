// A TLS server on a free port of 127.0.0.1, in the test's own process, made with OpenSSL's
// API so that it also runs under Wine. It serves one connection after another, each by the
// mode it was made with, until it is destroyed:
//
//   CLoopbackTlsServer server(certs.Server(), TLS_SERVE_ECHO);
//   server.Port();              // 0 when it could not listen
//
// ETlsServeMode: ECHO sends back what it reads until the client closes; SEND_AND_CLOSE sends
// the payload, then close_notify; SEND_AND_DROP sends the payload and closes the socket with
// no close_notify; PLAIN speaks no TLS (it sends the payload as plain bytes and closes).
// `maxVersion` (e.g. TLS1_1_VERSION) caps the protocol the server offers.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/TestCertificates.h"
#include "platform/Platform.h"

enum ETlsServeMode { TLS_SERVE_ECHO, TLS_SERVE_SEND_AND_CLOSE, TLS_SERVE_SEND_AND_DROP,
                     TLS_SERVE_PLAIN };

class CLoopbackTlsServer {
public:
    CLoopbackTlsServer(const STestCert &cert, ETlsServeMode mode, std::string payload = "",
                       int maxVersion = 0)
        : m_eMode(mode), m_strPayload(std::move(payload)) {
        m_pContext = SSL_CTX_new(TLS_server_method());
        if (!m_pContext) return;
        // No session tickets: nothing is written after the handshake that the client did not
        // ask for, so a client that has gone never meets a write.
        SSL_CTX_set_num_tickets(m_pContext, 0);
        if (maxVersion) {
            SSL_CTX_set_security_level(m_pContext, 0);
            SSL_CTX_set_min_proto_version(m_pContext, 0);
            SSL_CTX_set_max_proto_version(m_pContext, maxVersion);
        }
        if (SSL_CTX_use_certificate_chain_file(m_pContext, cert.strCertFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_pContext, cert.strKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        m_pAccept = BIO_new_accept("127.0.0.1:0");
        if (!m_pAccept || BIO_do_accept(m_pAccept) <= 0) return;  // the first call listens
        const char *port = BIO_get_accept_port(m_pAccept);
        m_nPort = port ? uint16_t(std::stoi(port)) : 0;
        if (m_nPort) m_thread = std::thread([this] { Serve(); });
    }

    ~CLoopbackTlsServer() {
        m_bStop = true;
        if (m_thread.joinable()) {
            // A connection of its own ends the wait in accept.
            plat::Socket wake = plat::SocketCreateTcp();
            plat::SocketConnect(wake, "127.0.0.1", m_nPort);
            m_thread.join();
            plat::SocketClose(wake);
        }
        BIO_free_all(m_pAccept);
        SSL_CTX_free(m_pContext);
    }

    CLoopbackTlsServer(const CLoopbackTlsServer &) = delete;
    CLoopbackTlsServer &operator=(const CLoopbackTlsServer &) = delete;

    uint16_t Port() const { return m_nPort; }

private:
    void Serve() {
        while (!m_bStop && BIO_do_accept(m_pAccept) > 0) {
            BIO *client = BIO_pop(m_pAccept);
            if (!client) continue;
            if (m_bStop) {
                BIO_free_all(client);
                break;
            }
            if (m_eMode == TLS_SERVE_PLAIN) {
                BIO_write(client, m_strPayload.data(), int(m_strPayload.size()));
                BIO_free_all(client);
                continue;
            }
            SSL *ssl = SSL_new(m_pContext);
            SSL_set_bio(ssl, client, client);
            if (SSL_accept(ssl) == 1) Answer(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
    }

    void Answer(SSL *ssl) {
        if (m_eMode == TLS_SERVE_ECHO) {
            char buffer[16384];
            int n;
            while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                if (SSL_write(ssl, buffer, n) != n) return;
            // The client's close_notify is answered with ours.
            if (SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN) SSL_shutdown(ssl);
            return;
        }
        if (!m_strPayload.empty() &&
            SSL_write(ssl, m_strPayload.data(), int(m_strPayload.size())) <= 0)
            return;
        if (m_eMode == TLS_SERVE_SEND_AND_CLOSE) SSL_shutdown(ssl);
    }

    ETlsServeMode m_eMode;
    std::string m_strPayload;
    SSL_CTX *m_pContext = nullptr;
    BIO *m_pAccept = nullptr;
    uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
