// TLS for the TLS figures, with OpenSSL's own API: a TLS front on loopback that relays each
// connection in the clear to a given port (the same for the library's session and for its
// floor, so the front's share is in both), and a blocking TLS client for the floor.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TestCertificates.h"
#include "gateway/SimSocket.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// A throw-away CA and a certificate of it for 127.0.0.1, in a folder of their own.
class CBenchCertificates {
public:
    CBenchCertificates();
    ~CBenchCertificates();
    CBenchCertificates(const CBenchCertificates &) = delete;
    CBenchCertificates &operator=(const CBenchCertificates &) = delete;
    const std::string &CaFile() const { return m_pCerts->CaFile(); }
    const STestCert &Server() const { return m_pCerts->Server(); }

private:
    std::string m_strFolder;
    std::unique_ptr<CTestCertificates> m_pCerts;
};

class CTlsFront {
public:
    CTlsFront(const STestCert &cert, uint16_t targetPort);
    ~CTlsFront();
    CTlsFront(const CTlsFront &) = delete;
    CTlsFront &operator=(const CTlsFront &) = delete;
    // 0 when it could not listen.
    uint16_t Port() const { return m_nPort; }

private:
    void AcceptLoop();
    void Relay(int clientFd, int targetFd);

    uint16_t m_nTarget;
    SSL_CTX *m_pContext = nullptr;
    int m_nListen = -1;
    uint16_t m_nPort = 0;
    sim::CWakePipe m_wake;
    bool m_bStop = false;
    std::thread m_acceptThread;
    std::mutex m_mutex;  // guards m_bStop, the relayed connections and their threads
    std::vector<int> m_fds;
    std::vector<std::thread> m_relays;
};

// One blocking TLS connection to 127.0.0.1, the certificate verified against `caFile`.
class CTlsClient {
public:
    CTlsClient(uint16_t port, const std::string &caFile);
    ~CTlsClient();
    CTlsClient(const CTlsClient &) = delete;
    CTlsClient &operator=(const CTlsClient &) = delete;
    bool Connected() const { return m_pSsl != nullptr; }
    bool Send(const std::string &bytes);
    // Reads until `size` bytes came; false when the connection ended.
    bool ReadBytes(size_t size);

private:
    SSL_CTX *m_pContext = nullptr;
    SSL *m_pSsl = nullptr;
    int m_nFd = -1;
    std::vector<char> m_block;
};
