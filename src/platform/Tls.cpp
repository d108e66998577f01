// TLS channels with OpenSSL, the same on both systems. The bytes go through this layer's own
// socket calls (a BIO of ours), so no signal is raised on a closed peer and a Windows socket
// needs no cast to an int; only the start-up and the trust store differ (TlsSystem.cpp of
// posix/ and win32/).
#include "platform/Tls.h"
#include "platform/TlsSystem.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace plat {

namespace {

BIO_METHOD *g_pSocketMethod = nullptr;

struct SSocketLink {
    Socket socket;
    int nLastError;  // the socket's error of the last failed send or receive, 0 when none
    bool bEof;       // the peer has closed its side (OpenSSL asks, to tell a truncation)
};

SSocketLink *LinkOf(BIO *bio) { return static_cast<SSocketLink *>(BIO_get_data(bio)); }

int SocketBioWrite(BIO *bio, const char *data, int size) {
    SSocketLink *link = LinkOf(bio);
    BIO_clear_retry_flags(bio);
    const long sent = SocketSend(link->socket, data, size_t(size));
    if (sent >= 0) return int(sent);
    const int err = SocketLastError();
    if (IsWouldBlock(err)) {
        BIO_set_retry_write(bio);
    } else {
        link->nLastError = err;
    }
    return -1;
}

int SocketBioRead(BIO *bio, char *data, int size) {
    SSocketLink *link = LinkOf(bio);
    BIO_clear_retry_flags(bio);
    const long received = SocketRecv(link->socket, data, size_t(size));
    if (received == 0 && size > 0) link->bEof = true;
    if (received >= 0) return int(received);
    const int err = SocketLastError();
    if (IsWouldBlock(err)) {
        BIO_set_retry_read(bio);
    } else {
        link->nLastError = err;
    }
    return -1;
}

long SocketBioCtrl(BIO *bio, int command, long, void *) {
    // The socket sends what it is given at once: nothing to flush, nothing else to answer.
    if (command == BIO_CTRL_FLUSH) return 1;
    if (command == BIO_CTRL_EOF) return LinkOf(bio)->bEof ? 1 : 0;
    return 0;
}

int SocketBioCreate(BIO *bio) {
    BIO_set_init(bio, 1);
    return 1;
}

bool MakeSocketMethod() {
    BIO_METHOD *method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tarvo socket");
    if (!method || BIO_meth_set_write(method, SocketBioWrite) != 1 ||
        BIO_meth_set_read(method, SocketBioRead) != 1 ||
        BIO_meth_set_ctrl(method, SocketBioCtrl) != 1 ||
        BIO_meth_set_create(method, SocketBioCreate) != 1) {
        BIO_meth_free(method);
        return false;
    }
    g_pSocketMethod = method;
    return true;
}

// The last reason on this thread's OpenSSL error queue, empty when there is none.
std::string QueuedReason() {
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return std::string();
    const char *reason = ERR_reason_error_string(code);
    return reason ? reason : "error " + std::to_string(ERR_GET_REASON(code));
}

bool IsNoTlsReason(int reason) {
    return reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
           reason == SSL_R_RECORD_LENGTH_MISMATCH || reason == SSL_R_UNKNOWN_PROTOCOL;
}

}  // namespace

namespace {

// A client context with its trust store, as read: the file's time and size when it came from
// a CA file.
struct STrustContext {
    SSL_CTX *pContext = nullptr;
    std::filesystem::file_time_type written;
    uintmax_t nSize = 0;
};

// One client context per trust setting ("" for the system's store, else the CA file): reading
// a store parses every certificate in it, too much for each connection. A CA file is read
// again once its time or size changes; the system's store when TlsForgetTrust is called.
// Never destroyed: a program that ends without "uninit" keeps its contexts to the end.
std::mutex g_trustLock;
std::map<std::string, STrustContext> &Trust() {
    static auto *trust = new std::map<std::string, STrustContext>;
    return *trust;
}

bool ReadStamp(const std::string &caFile, STrustContext &entry) {
    if (caFile.empty()) return true;
    std::error_code failed;
    entry.written = std::filesystem::last_write_time(caFile, failed);
    if (failed) return false;
    entry.nSize = std::filesystem::file_size(caFile, failed);
    return !failed;
}

SSL_CTX *MakeContext(const std::string &caFile, std::string &error) {
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
        error = "TLS cannot start: " + QueuedReason();
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const bool bTrusted =
        caFile.empty() ? TlsUseSystemTrust(context, error)
                       : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    if (bTrusted) return context;
    if (!caFile.empty())
        error = "the CA file " + caFile + " cannot be used: " + QueuedReason();
    SSL_CTX_free(context);
    return nullptr;
}

// A reference of the caller's own to the context trusting `caFile`; null with `error`.
SSL_CTX *TrustContext(const std::string &caFile, std::string &error) {
    STrustContext now;
    const bool bStamped = ReadStamp(caFile, now);
    std::lock_guard<std::mutex> guard(g_trustLock);
    STrustContext &entry = Trust()[caFile];
    if (!entry.pContext || !bStamped || entry.written != now.written || entry.nSize != now.nSize) {
        SSL_CTX_free(entry.pContext);
        entry = now;
        entry.pContext = MakeContext(caFile, error);
        if (!entry.pContext) {
            Trust().erase(caFile);
            return nullptr;
        }
    }
    SSL_CTX_up_ref(entry.pContext);
    return entry.pContext;
}

}  // namespace

void TlsForgetTrust() {
    std::lock_guard<std::mutex> guard(g_trustLock);
    for (auto &entry : Trust()) SSL_CTX_free(entry.second.pContext);
    Trust().clear();
}

bool TlsStartup() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS |
                                       OPENSSL_INIT_LOAD_CRYPTO_STRINGS | TlsInitOptions(),
                                   nullptr) == 1 &&
                  MakeSocketMethod();
    });
    return started;
}

struct TlsChannel::Impl {
    SSL_CTX *pContext = nullptr;
    SSL *pSsl = nullptr;
    SSocketLink link{kInvalidSocket, 0, false};
    bool bHandshakeDone = false;

    ~Impl() {
        SSL_free(pSsl);  // frees the BIO with it
        SSL_CTX_free(pContext);
    }

    // What a failed call means, as status and words; `result` is the call's return value.
    TlsStatus Failure(int result, const char *during, std::string &error) {
        const int code = SSL_get_error(pSsl, result);
        if (code == SSL_ERROR_WANT_READ) return TLS_WANT_READ;
        if (code == SSL_ERROR_WANT_WRITE) return TLS_WANT_WRITE;
        if (code == SSL_ERROR_ZERO_RETURN) return TLS_CLOSED;
        error = Reason(code, during);
        ERR_clear_error();
        return TLS_FAILED;
    }

    std::string Reason(int code, const char *during) const {
        const std::string prefix = std::string("TLS ") + during + " failed: ";
        const long verify = SSL_get_verify_result(pSsl);
        if (verify != X509_V_OK)
            return prefix + "certificate verify failed: " + X509_verify_cert_error_string(verify);
        if (link.nLastError != 0) {
            const std::string text = SocketErrorText(link.nLastError);
            return prefix + "socket error " + std::to_string(link.nLastError) +
                   (text.empty() ? "" : " (" + text + ")");
        }
        const unsigned long queued = ERR_peek_last_error();
        const int reason = ERR_GET_REASON(queued);
        if (queued != 0 && ERR_GET_LIB(queued) == ERR_LIB_SSL) {
            if (reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)
                return prefix + (bHandshakeDone
                                     ? "the peer closed the connection without close_notify"
                                     : "the peer closed the connection");
            if (IsNoTlsReason(reason))
                return prefix + "the peer does not speak TLS (" + QueuedReason() + ")";
        }
        if (code == SSL_ERROR_SYSCALL && queued == 0)
            return prefix + "the peer closed the connection";
        const std::string queuedReason = QueuedReason();
        return prefix + (queuedReason.empty() ? "error " + std::to_string(code) : queuedReason);
    }
};

TlsChannel::TlsChannel(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {}

TlsChannel::~TlsChannel() = default;

std::unique_ptr<TlsChannel> TlsChannel::Create(Socket s, const TlsSettings &settings,
                                               std::string &error) {
    if (!TlsStartup()) {
        error = "TLS cannot start";
        return nullptr;
    }
    std::string name = settings.strServerName;
    // An IPv6 literal may come in its URL form.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty()) {
        error = "TLS needs the server's name to verify its certificate";
        return nullptr;
    }
    ERR_clear_error();
    std::unique_ptr<Impl> impl(new Impl);
    impl->link.socket = s;
    impl->pContext = TrustContext(settings.strCaFile, error);
    if (!impl->pContext) {
        ERR_clear_error();
        return nullptr;
    }

    impl->pSsl = SSL_new(impl->pContext);
    BIO *bio = impl->pSsl ? BIO_new(g_pSocketMethod) : nullptr;
    if (!bio) {
        error = "TLS cannot start: " + QueuedReason();
        ERR_clear_error();
        return nullptr;
    }
    BIO_set_data(bio, &impl->link);
    SSL_set_bio(impl->pSsl, bio, bio);
    SSL_set_connect_state(impl->pSsl);

    X509_VERIFY_PARAM *param = SSL_get0_param(impl->pSsl);
    // An address is checked against the certificate's IP entries; a name against its DNS
    // entries (no partial wildcards), and sent as SNI.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
        ERR_clear_error();
        SSL_set_hostflags(impl->pSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(impl->pSsl, name.c_str()) != 1 ||
            SSL_set_tlsext_host_name(impl->pSsl, name.c_str()) != 1) {
            error = "TLS cannot use the server name " + name;
            ERR_clear_error();
            return nullptr;
        }
    }
    return std::unique_ptr<TlsChannel>(new TlsChannel(std::move(impl)));
}

TlsStatus TlsChannel::Handshake(std::string &error) {
    ERR_clear_error();
    m_pImpl->link.nLastError = 0;
    const int result = SSL_do_handshake(m_pImpl->pSsl);
    if (result == 1) {
        m_pImpl->bHandshakeDone = true;
        return TLS_OK;
    }
    const TlsStatus status = m_pImpl->Failure(result, "handshake", error);
    // A close in the middle of the handshake is a failed handshake, not an ended session.
    if (status == TLS_CLOSED) {
        error = "TLS handshake failed: the peer closed the connection";
        return TLS_FAILED;
    }
    return status;
}

long TlsChannel::Read(void *data, size_t size, TlsStatus &status, std::string &error) {
    ERR_clear_error();
    m_pImpl->link.nLastError = 0;
    size_t done = 0;
    const int result = SSL_read_ex(m_pImpl->pSsl, data, size, &done);
    if (result == 1) {
        status = TLS_OK;
        return long(done);
    }
    status = m_pImpl->Failure(result, "read", error);
    return -1;
}

long TlsChannel::Write(const void *data, size_t size, TlsStatus &status, std::string &error) {
    ERR_clear_error();
    m_pImpl->link.nLastError = 0;
    size_t done = 0;
    const int result = SSL_write_ex(m_pImpl->pSsl, data, size, &done);
    if (result == 1) {
        status = TLS_OK;
        return long(done);
    }
    status = m_pImpl->Failure(result, "write", error);
    return -1;
}

bool TlsChannel::HasBuffered() const { return SSL_has_pending(m_pImpl->pSsl) == 1; }

std::string TlsChannel::Describe() const {
    const char *cipher = SSL_get_cipher_name(m_pImpl->pSsl);
    return std::string(SSL_get_version(m_pImpl->pSsl)) + " " + (cipher ? cipher : "(none)");
}

void TlsChannel::Close() {
    ERR_clear_error();
    // Only after a handshake: a close_notify means nothing before one, and one that failed
    // must not be answered with more records.
    if (m_pImpl->bHandshakeDone) SSL_shutdown(m_pImpl->pSsl);
    ERR_clear_error();
}

}  // namespace plat
