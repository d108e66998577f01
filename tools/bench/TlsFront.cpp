/*
 * Puts TLS in front of a plain loopback port and provides the blocking client that talks through
 * it. An accept thread pairs each incoming connection with a new one to the target and gives the
 * pair its own relay thread, which decrypts one way and encrypts the other. The descriptor list,
 * the relay list and the stop flag are shared under one mutex, and descriptors stay open until the
 * front is destroyed. The client checks the front's certificate against a given CA file.
 */
#include "TlsFront.h"

#include <algorithm>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "common/TestFiles.h"

CBenchCertificates::CBenchCertificates()
    : m_strFolder(MakeFreshFolder("bench-tls-").string()),
      m_pCerts(new CTestCertificates(m_strFolder)) {}

CBenchCertificates::~CBenchCertificates() {
    // Released by hand, since a member would otherwise outlive this body and so the folder.
    m_pCerts.reset();
    RemoveFolder(m_strFolder);
}

// A failed step returns before the accept thread starts, so the object exists but serves nobody.
CTlsFront::CTlsFront(const STestCert &cert, uint16_t targetPort) : m_nTarget(targetPort) {
    m_pContext = SSL_CTX_new(TLS_server_method());
    if (!m_pContext) return;
    // Nothing written after the handshake that the client did not ask for.
    SSL_CTX_set_num_tickets(m_pContext, 0);
    if (SSL_CTX_use_certificate_chain_file(m_pContext, cert.strCertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_pContext, cert.strKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return;
    m_nListen = sim::ListenLoopback(0, 16, m_nPort);
    if (m_nListen < 0) {
        m_nPort = 0;
        return;
    }
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CTlsFront::~CTlsFront() {
    {
        // The lock is let go before the joins because the accept thread needs it to see the stop
        // flag. Shutting the sockets down ends relays blocked on them.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bStop = true;
        for (int fd : m_fds) sim::ShutdownFd(fd);
    }
    m_wake.Signal();
    // Only the accept thread adds relays and descriptors, so once it has ended both lists can be
    // walked without the lock.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    for (std::thread &relay : m_relays) relay.join();
    for (int fd : m_fds) sim::CloseFd(fd);
    if (m_nListen >= 0) sim::CloseFd(m_nListen);
    SSL_CTX_free(m_pContext);
}

void CTlsFront::AcceptLoop() {
    sim::NameThisThread("sim-tls-front");
    for (;;) {
        const int ready = sim::WaitReadable(m_nListen, m_wake.ReadFd(), -1);
        // Taken after the wait, so an idle front never blocks its destructor. Once the stop flag
        // is seen here, no descriptor can be added that the destructor did not shut down.
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_bStop) return;
        if (!(ready & 1)) continue;
        const int client = sim::AcceptOne(m_nListen);
        if (client < 0) continue;
        const int target = sim::ConnectLoopback(m_nTarget);
        m_fds.push_back(client);
        if (target >= 0) m_fds.push_back(target);
        m_relays.emplace_back([this, client, target] {
            sim::NameThisThread("sim-tls-relay");
            if (target >= 0) Relay(client, target);
        });
    }
}

void CTlsFront::Relay(int clientFd, int targetFd) {
    SSL *ssl = SSL_new(m_pContext);
    SSL_set_fd(ssl, clientFd);
    std::vector<char> block(65536);
    if (SSL_accept(ssl) == 1) {
        for (;;) {
            // Bytes OpenSSL has already decrypted no longer make the socket readable, so waiting
            // on it could stall with data in hand. Bit 1 stands for the client, bit 2 for the
            // target.
            const int ready = SSL_pending(ssl) ? 1 : sim::WaitReadable(clientFd, targetFd, -1);
            if (ready & 1) {
                const int n = SSL_read(ssl, block.data(), int(block.size()));
                if (n <= 0 || !sim::SendAll(targetFd, block.data(), size_t(n))) break;
            }
            if (ready & 2) {
                const long n = sim::RecvSome(targetFd, block.data(), block.size());
                if (n <= 0 || SSL_write(ssl, block.data(), int(n)) != int(n)) break;
            }
            if (ready < 0) break;
        }
    }
    SSL_free(ssl);
    // Shut down but not closed: the destructor still holds these numbers, and a closed one could
    // be reused by another connection.
    sim::ShutdownFd(clientFd);
    sim::ShutdownFd(targetFd);
}

CTlsClient::CTlsClient(uint16_t port, const std::string &caFile) : m_block(65536) {
    m_pContext = SSL_CTX_new(TLS_client_method());
    if (!m_pContext || SSL_CTX_load_verify_locations(m_pContext, caFile.c_str(), nullptr) != 1)
        return;
    // Set before SSL_new, which copies the context's settings.
    SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER, nullptr);
    m_nFd = sim::ConnectLoopback(port);
    if (m_nFd < 0) return;
    SSL *ssl = SSL_new(m_pContext);
    SSL_set_fd(ssl, m_nFd);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    if (SSL_connect(ssl) == 1) {
        // Kept only after a verified handshake, so a null pointer makes Send and ReadBytes return
        // false.
        m_pSsl = ssl;
    } else {
        SSL_free(ssl);
    }
}

CTlsClient::~CTlsClient() {
    if (m_pSsl) SSL_shutdown(m_pSsl);
    SSL_free(m_pSsl);
    if (m_nFd >= 0) sim::CloseFd(m_nFd);
    SSL_CTX_free(m_pContext);
}

bool CTlsClient::Send(const std::string &bytes) {
    return m_pSsl && SSL_write(m_pSsl, bytes.data(), int(bytes.size())) == int(bytes.size());
}

// Counts bytes and drops their content. For 70000 bytes the first read asks for 65536 but gets at
// most one record, 16384, leaving 53616 for the next turns.
bool CTlsClient::ReadBytes(size_t size) {
    while (m_pSsl && size > 0) {
        const int n = SSL_read(m_pSsl, m_block.data(), int(std::min(size, m_block.size())));
        if (n <= 0) return false;
        size -= size_t(n);
    }
    return m_pSsl != nullptr;
}
