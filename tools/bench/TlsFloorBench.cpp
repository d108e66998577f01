// The floors of a TLS session, with OpenSSL on both ends and nothing of the library: a round
// trip of gateway-sized messages through TLS on loopback beside the same round trip over bare
// TCP, and a whole TLS 1.3 handshake (P-256 certificate, verified, no session resumption).
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "BenchReport.h"
#include "BenchStats.h"
#include "FloorPeers.h"
#include "gateway/SimSocket.h"

namespace {

// The peer answers only when one read returns exactly this many bytes. One SSL_read_ex takes from
// at most one TLS record, so a request has to go out in a single write and fit a record (256 is
// far below the 16384 limit). The figure's label spells out 256/512, so it changes together with
// these two.
const size_t kRequestBytes = 256;
const size_t kAnswerBytes = 512;
const int kHandshakes = 300;

// A key and its self-signed certificate for 127.0.0.1, made in memory for this run.
struct SSelfSigned {
    EVP_PKEY *pKey = EVP_EC_gen("P-256");
    X509 *pCert = X509_new();

    // Fills in the certificate step by step and signs it last, because the signature covers every
    // field set before it. With no key or no certificate object it stops at once.
    SSelfSigned() {
        if (!pKey || !pCert) return;
        ASN1_INTEGER_set(X509_get_serialNumber(pCert), 1);
        // Valid from an hour ago (-3600 s) to a day ahead (86400 s), so a run started at noon has
        // a certificate good from 11:00 until noon the next day.
        X509_gmtime_adj(X509_getm_notBefore(pCert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(pCert), 86400);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(pCert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("bench"), -1, -1, 0);
        // Issuer equal to subject, together with the signature by its own key, is what makes it
        // self-signed.
        X509_set_issuer_name(pCert, X509_get_subject_name(pCert));
        X509_set_pubkey(pCert, pKey);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, pCert, pCert, nullptr, nullptr, 0);
        // The client checks the address against this extension; the common name "bench" plays no
        // part in an IP check, so without the extension each handshake would fail.
        X509_EXTENSION *names =
            X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        if (names) X509_add_ext(pCert, names, -1);
        // X509_add_ext stores a copy, so the extension is still ours to free.
        X509_EXTENSION_free(names);
        X509_sign(pCert, pKey, EVP_sha256());
    }
    ~SSelfSigned() {
        X509_free(pCert);
        EVP_PKEY_free(pKey);
    }
};

// Serves one TLS connection after another: each request of kRequestBytes gets kAnswerBytes.
class CTlsEchoPeer {
public:
    explicit CTlsEchoPeer(const SSelfSigned &identity)
        : m_pContext(SSL_CTX_new(TLS_server_method())) {
        // A TLS 1.3 server otherwise sends session tickets after the handshake, which would add
        // records to the first trip's traffic.
        SSL_CTX_set_num_tickets(m_pContext, 0);
        SSL_CTX_use_certificate(m_pContext, identity.pCert);
        SSL_CTX_use_PrivateKey(m_pContext, identity.pKey);
        m_nListen = sim::ListenLoopback(0, 64, m_nPort);
        if (m_nListen >= 0) m_thread = std::thread(&CTlsEchoPeer::Serve, this);
    }
    // Shutting the listening socket down ends the wait in AcceptOne; it is closed only after the
    // join, while no thread can still use its number. A connection being served also holds up the
    // join until its client closes, so clients must be destroyed before the peer.
    ~CTlsEchoPeer() {
        sim::ShutdownFd(m_nListen);
        if (m_thread.joinable()) m_thread.join();
        sim::CloseFd(m_nListen);
        SSL_CTX_free(m_pContext);
    }
    uint16_t Port() const { return m_nPort; }

private:
    void Serve() {
        sim::NameThisThread("bench-tls");
        const std::string answer(kAnswerBytes, 'a');
        std::vector<char> block(kRequestBytes);
        // One connection at a time: a second client gets no handshake until the first has gone.
        for (;;) {
            const int fd = sim::AcceptOne(m_nListen);
            if (fd < 0) return;
            SSL *ssl = SSL_new(m_pContext);
            SSL_set_fd(ssl, fd);
            size_t got = 0;
            if (SSL_accept(ssl) == 1)
                while (SSL_read_ex(ssl, block.data(), block.size(), &got) == 1 &&
                       got == kRequestBytes &&
                       SSL_write(ssl, answer.data(), int(answer.size())) > 0) {
                }
            SSL_free(ssl);
            // OpenSSL's error queue belongs to the thread, so errors left by one connection could
            // be taken for errors of the next.
            ERR_clear_error();
            sim::CloseFd(fd);
        }
    }

    SSL_CTX *m_pContext;
    int m_nListen = -1;
    uint16_t m_nPort = 0;
    std::thread m_thread;
};

// A blocking TLS client of the peer, trusting its certificate only.
class CTlsClient {
public:
    CTlsClient(SSL_CTX *context, uint16_t port)
        : m_nFd(sim::ConnectLoopback(port)), m_pSsl(SSL_new(context)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_pSsl), "127.0.0.1");
        SSL_set_fd(m_pSsl, m_nFd);
        // Verification happens inside SSL_connect, so the expected address has to be set before
        // it.
        m_bReady = m_nFd >= 0 && SSL_connect(m_pSsl) == 1;
    }
    ~CTlsClient() {
        // SSL_set_fd leaves the descriptor with the caller, so freeing the SSL object does not
        // close it.
        SSL_free(m_pSsl);
        sim::CloseFd(m_nFd);
    }
    bool Ready() const { return m_bReady; }
    // Reads until `answer` is full; its size on entry says how many bytes to expect, since one
    // read may return only part of them.
    bool RoundTrip(const std::string &request, std::vector<char> &answer) {
        if (SSL_write(m_pSsl, request.data(), int(request.size())) <= 0) return false;
        size_t have = 0, got = 0;
        while (have < answer.size()) {
            if (SSL_read_ex(m_pSsl, answer.data() + have, answer.size() - have, &got) != 1)
                return false;
            have += got;
        }
        return true;
    }

private:
    int m_nFd;
    SSL *m_pSsl;
    bool m_bReady = false;
};

// Only the lowest version is set, so the two ends settle on the highest they share.
// SSL_VERIFY_PEER makes a failed check end the handshake, and the store takes its own reference to
// the certificate. The caller frees the context.
SSL_CTX *TrustingClientContext(const SSelfSigned &identity) {
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), identity.pCert);
    return context;
}

// Handshakes are timed first, each on a connection closed before the next starts. Then each turn
// takes one TCP and one TLS trip back to back over two lasting connections, so a slow spell of the
// machine falls on both.
void BM_TlsFloors(benchmark::State &state) {
    const SSelfSigned identity;
    CTlsEchoPeer tlsPeer(identity);
    CSizedEchoPeer tcpPeer(kRequestBytes, kAnswerBytes);
    SSL_CTX *context = TrustingClientContext(identity);
    std::vector<double> handshakes;
    for (int i = 0; i < kHandshakes; ++i) {
        const BenchClock::time_point start = BenchClock::now();
        CTlsClient client(context, tlsPeer.Port());
        if (!client.Ready()) {
            state.SkipWithError("no TLS handshake with the peer");
            SSL_CTX_free(context);
            return;
        }
        // The clock started before the constructor, so the TCP connect is in the sample; the
        // client is destroyed after this line, so closing is not.
        handshakes.push_back(MicrosSince(start));
    }
    CTlsClient tls(context, tlsPeer.Port());
    CPlainClient tcp(tcpPeer.Port());
    const std::string request(kRequestBytes, 'r');
    std::vector<char> answer(kAnswerBytes);
    std::vector<double> tlsTrips, tcpTrips;
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        if (!tcp.Send(request) || !tcp.ReadBytes(kAnswerBytes)) {
            state.SkipWithError("echo peer gone");
            break;
        }
        tcpTrips.push_back(MicrosSince(start));
        start = BenchClock::now();
        if (!tls.Ready() || !tls.RoundTrip(request, answer)) {
            state.SkipWithError("TLS peer gone");
            break;
        }
        tlsTrips.push_back(MicrosSince(start));
    }
    // `tls` is still alive here, but SSL_new took its own reference to the context, which goes
    // when the client does.
    SSL_CTX_free(context);
    // A failure in the first turn leaves no TLS sample and so no median; after a later one the
    // medians cover the turns already done.
    if (tlsTrips.empty()) return;
    const double tls50 = Percentile(tlsTrips, 0.50), tcp50 = Percentile(tcpTrips, 0.50);
    const double handshake50 = Percentile(handshakes, 0.50);
    state.counters["tls_p50_us"] = tls50;
    state.counters["tcp_p50_us"] = tcp50;
    state.counters["handshake_p50_us"] = handshake50;
    ReportFigure({"bare TLS round trip p50 (256/512 bytes)", tls50, "us", "bare TCP p50", tcp50});
    ReportFigure({"TLS 1.3 handshake p50 (loopback, connect included)", handshake50, "us", "", 0});
}
BENCHMARK(BM_TlsFloors)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
