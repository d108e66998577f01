/*
 * Runs one HTTP exchange from URL to raw response. RunWebRequest creates the socket, splits the
 * URL, resolves the host and then drives a CExchange through connect, TLS handshake, sending and
 * receiving, in that order; the first step to return false ends it. The steps share the exchange's
 * start time, its options and the failure outcome, which stays WEB_FAILED unless a step records a
 * more exact reason. Waits on a non-blocking socket are cut into short polls so that the stop flag
 * and the deadline are looked at in between.
 */
#include "web/WebRequest.h"

#include <algorithm>

#include "support/Log.h"
#include "support/SocketConnect.h"
#include "support/Thread.h"
#include "web/AutoSocket.h"
#include "web/HttpRequestText.h"
#include "web/HttpResponse.h"
#include "web/HttpUrl.h"
#include "web/RealIP.h"
#include "web/UrlEncode.h"
#include "web/WebStream.h"

namespace {

const uint32_t kConnectLimitMs = 10000;
// Longest wait between two looks at the stop flag.
const int32_t kPollStepMs = 10;
const size_t kRecvChunk = 8048;
const char kHeaderEnd[] = "\r\n\r\n";
// Without the terminating zero of the array: 4.
const size_t kHeaderEndLen = sizeof kHeaderEnd - 1;

// The texts of one send loop: the header and the body loops report differently.
struct SSendTexts {
    const char *pszTimeout;
    const char *pszError;
    const char *pszNothingSent;
};
const SSendTexts kHeadTexts = {"WebRequest send failed! TIMEOUT err=",
                               "WebRequest send failed!err=", "WebRequest send failed!err="};
const SSendTexts kBodyTexts = {"WebRequest send timeout!err=", "WebRequest send failed!err=",
                               "WebRequest send failed! err="};

// Waits one poll step, or less when the socket becomes ready first.
void WaitStep(plat::Socket socket, unsigned want) {
    // The poll's result is not used: the caller repeats its operation, which reports readiness or
    // an error itself.
    unsigned ready = 0;
    plat::SocketPoll(socket, want, nullptr, kPollStepMs, ready);
}

// One exchange on its socket: the options, the time it started, and why it ended early.
class CExchange {
public:
    // Keeps references to the stream and the options, so both must outlive the exchange. The clock
    // starts here, and RunWebRequest constructs the exchange before resolving the host, so the
    // lookup counts against the deadline.
    CExchange(CWebStream &stream, const SWebRequestOption &option)
        : m_stream(stream), m_socket(stream.Socket()), m_option(option), m_dwStart(GetTick()) {}

    EWebOutcome Failure() const { return m_eFailure; }
    // Why TLS refused the server (WEB_TLS_REFUSED).
    const std::string &TlsFailure() const { return m_strTlsFailure; }
    bool Connect(const std::string &address, uint16_t port);
    // The TLS handshake of an "https://" URL, the certificate verified for `url`'s host or the
    // name the options give.
    bool StartTls(const SHttpUrl &url);
    bool SendAll(const char *data, size_t size, const SSendTexts &texts);
    bool ReceiveAll(std::string &response);

private:
    // Records no outcome, so a stopped exchange ends as WEB_FAILED.
    bool Stopped() const {
        return m_option.pbStop && m_option.pbStop->load(std::memory_order_acquire);
    }
    // True, logged, once the deadline has passed.
    bool Late();
    uint32_t ConnectLimit() const;
    // Appends a piece of the answer unless it passes the limit; the header's Content-Length
    // is judged, and room made for the announced answer, once the header is in.
    bool Take(std::string &response, const char *data, size_t size);
    bool Refuse(std::string &response);
    bool RefusedByTls(const SHttpUrl &url, const std::string &why);

    CWebStream &m_stream;
    const plat::Socket m_socket;
    const SWebRequestOption &m_option;
    const uint32_t m_dwStart;
    EWebOutcome m_eFailure = WEB_FAILED;
    std::string m_strTlsFailure;
    size_t m_nHeaderEnd = std::string::npos;  // past the blank line, once it came
};

bool CExchange::Late() {
    // A deadline of 0 means none. Once it has passed, the outcome is recorded here, so a caller
    // has only to return false.
    const uint32_t deadline = m_option.bounds.dwDeadline;
    if (deadline == 0 || GetTick() - m_dwStart < deadline) return false;
    DebugLog("WebRequest deadline of ", deadline, " ms passed, stopped");
    m_eFailure = WEB_LATE;
    return true;
}

uint32_t CExchange::ConnectLimit() const {
    const uint32_t deadline = m_option.bounds.dwDeadline;
    if (deadline == 0) return kConnectLimitMs;
    const uint32_t spent = GetTick() - m_dwStart;
    // The time left, capped at the connect limit: with a deadline of 4000 ms and 1500 spent the
    // wait is 2500 ms, with 60000 it is 10000 ms. The test for a spent deadline keeps the unsigned
    // subtraction from wrapping.
    return spent >= deadline ? 0 : std::min(kConnectLimitMs, deadline - spent);
}

bool CExchange::Connect(const std::string &address, uint16_t port) {
    int err;
    // A blocking connect takes as long as the platform lets it; neither the stop flag nor the
    // connect limit reaches it.
    if (m_option.bBlock) {
        err = plat::SocketConnect(m_socket, address.c_str(), port);
        if (err == 0) return true;
        DebugLog("WebRequest connect server failed! err=", err);
        return false;
    }
    const SConnectWait wait{ConnectLimit(), [this] { return Stopped(); }};
    switch (ConnectWithin(m_socket, address.c_str(), port, wait, err)) {
    case CONNECT_DONE: return true;
    case CONNECT_REFUSED: DebugLog("WebRequest connect server failed!err=", err); break;
    case CONNECT_POLL_FAILED: DebugLog("WebRequest connect server failed!(SELECT)err=", err); break;
    case CONNECT_TIMED_OUT:
        // The wait ends at the connect limit or at the deadline, whichever is nearer. Late() tells
        // which and, for the deadline, changes the outcome to WEB_LATE.
        if (!Late())
            DebugLog("WebRequest connect server timeout!(SELECT)err=", plat::SocketLastError());
        break;
    case CONNECT_FAILED:
    case CONNECT_STOPPED: break;
    }
    return false;
}

bool CExchange::RefusedByTls(const SHttpUrl &url, const std::string &why) {
    // The host and port only: the URL's query may hold a password.
    LogBoth(LOG_ERROR, "WebRequest " + HttpBase(true, url.strHost, url.nPort) + " refused: " + why);
    m_eFailure = WEB_TLS_REFUSED;
    m_strTlsFailure = why;
    return false;
}

bool CExchange::StartTls(const SHttpUrl &url) {
    plat::TlsSettings settings;
    settings.strCaFile = m_option.tls.strCaFile;
    settings.strServerName = m_option.tls.strName.empty() ? url.strHost : m_option.tls.strName;
    std::string error;
    // A failing TlsStartup leaves the error text empty, hence the fallback reason.
    if (!plat::TlsStartup() || !m_stream.StartTls(settings, error))
        return RefusedByTls(url, error.empty() ? "TLS cannot start" : error);
    // Unlike sending and receiving, the handshake gets dwTimeout as a whole: progress does not
    // restart this clock.
    const uint32_t started = GetTick();
    SStreamStep step;
    while (!m_stream.Handshake(step)) {
        // A step that wants nothing from the socket cannot go on, so it counts as a refusal by
        // TLS; running out of time below stays an ordinary failure.
        if (!step.nWant) return RefusedByTls(url, step.strError);
        if (GetTick() - started >= m_option.dwTimeout) {
            DebugLog("WebRequest TLS handshake timeout! timeout=", m_option.dwTimeout);
            return false;
        }
        WaitStep(m_socket, step.nWant);
        if (Stopped() || Late()) return false;
    }
    DebugLog("WebRequest ", HttpBase(true, url.strHost, url.nPort), " over ", m_stream.Describe());
    return true;
}

bool CExchange::SendAll(const char *data, size_t size, const SSendTexts &texts) {
    // A send may take only part of the data; the next one goes on from this offset.
    size_t sent = 0;
    uint32_t lastProgress = GetTick();
    while (sent < size) {
        SStreamStep step;
        long result = m_stream.Send(data + sent, size - sent, step);
        if (result < 0) {
            // A negative result with a wanted event means "not now"; without one it is a real
            // error. The wanted event comes from the stream because TLS may have to read before it
            // can write.
            if (!step.nWant) {
                DebugLog(texts.pszError, step.strError);
                return false;
            }
            // Measured from the last bytes accepted, so a slow but steady transfer passes and the
            // deadline alone bounds its total time. A dwTimeout of 0 allows no waiting at all.
            if (GetTick() - lastProgress >= m_option.dwTimeout) {
                DebugLog(texts.pszTimeout, step.strError);
                return false;
            }
            WaitStep(m_socket, step.nWant);
        } else if (result == 0) {
            DebugLog(texts.pszNothingSent, plat::SocketLastError());
            return false;
        } else {
            sent += size_t(result);
            lastProgress = GetTick();
        }
        if (Stopped() || Late()) return false;
    }
    return true;
}

bool CExchange::Refuse(std::string &response) {
    DebugLog("WebRequest answer larger than ", m_option.bounds.nAnswerLimit, " bytes, refused");
    // Releases the memory as well as the contents, so a refused answer holds nothing.
    std::string().swap(response);
    m_eFailure = WEB_TOO_LARGE;
    return false;
}

bool CExchange::Take(std::string &response, const char *data, size_t size) {
    const size_t limit = m_option.bounds.nAnswerLimit;
    const size_t before = response.size();
    // The response never exceeds the limit, so the subtraction cannot wrap, and no sum is formed
    // that could overflow. With a limit of 100 and 90 bytes held, 10 more fit and 11 are refused.
    if (size > limit - before) return Refuse(response);
    // Grown by doubling up to the limit and no further, so the buffer never holds more.
    if (before + size > response.capacity())
        response.reserve(std::min(std::max(before + size, response.capacity() * 2), limit));
    response.append(data, size);
    if (m_nHeaderEnd != std::string::npos) return true;
    // Looked for in what came now and the few bytes before it, never the whole answer again.
    const size_t from = before >= kHeaderEndLen ? before - kHeaderEndLen + 1 : 0;
    // Up to three bytes of the blank line may have come with the previous piece: with 100 bytes
    // held before, the search starts at 97.
    const size_t found = response.find(kHeaderEnd, from);
    if (found == std::string::npos) return true;
    m_nHeaderEnd = found + kHeaderEndLen;
    uint64_t length = 0;
    // Without a usable Content-Length, the check on each arriving piece is what enforces the
    // limit.
    if (!HttpContentLength(response, length)) return true;
    // The header's own bytes count too: with a limit of 16777216 and a header of 200 bytes, a
    // Content-Length above 16777016 is refused.
    if (length > limit - m_nHeaderEnd) return Refuse(response);
    // Room for the announced answer in one step; if more arrives than announced, the growth above
    // takes over.
    response.reserve(m_nHeaderEnd + size_t(length));
    return true;
}

bool CExchange::ReceiveAll(std::string &response) {
    // Take relies on this: an old text longer than the limit would make its subtraction wrap.
    response.clear();
    uint32_t lastProgress = GetTick();
    char buffer[kRecvChunk];
    for (;;) {
        SStreamStep step;
        long result = m_stream.Recv(buffer, sizeof buffer, step);
        if (result > 0) {
            // Refuse has already recorded the outcome when this fails.
            if (!Take(response, buffer, size_t(result))) return false;
            lastProgress = GetTick();
        } else if (result == 0) {
            // The peer closed the connection, the regular end of an answer. Leaving the loop here
            // skips the deadline check, so an answer complete at this point is not called late.
            break;
        } else {
            const std::string &err = step.strError;
            if (!step.nWant) {
                DebugLog("WebRequest recv failed!err=", err);
                // An error before the first byte joins the "no data" failure at the end. After
                // some data it counts as the end of the answer, so callers may get a cut-off body.
                if (response.empty()) break;
                DebugLog("WebRequest get data ,and recv ret = ", result, ",skterr=", err, " over?");
                return true;
            }
            if (GetTick() - lastProgress >= m_option.dwTimeout) {
                DebugLog("WebRequest recv timeout! timeout=", m_option.dwTimeout, " err= ", err,
                         " recv = ", result);
                // A server that sends its answer but keeps the connection open ends up here too:
                // Content-Length does not stop the reading, and the answer is accepted once the
                // line has been quiet for dwTimeout.
                if (response.empty()) return false;
                DebugLog("WebRequest get data ,and recv ret = ", result, " over?");
                return true;
            }
            WaitStep(m_socket, step.nWant);
        }
        // Stopping or lateness fails the exchange even when data has arrived; the bytes received
        // so far stay in the response.
        if (Stopped() || Late()) return false;
    }
    if (!response.empty()) return true;
    DebugLog("WebRequest recv no data!");
    return false;
}

}  // namespace

EWebOutcome RunWebRequest(const char *pszUrl, std::string &strResponse,
                          const SWebRequestOption &option) {
    if (!pszUrl) return WEB_FAILED;
    CAutoSocket socket(plat::SocketCreateTcp());
    if (!socket.Valid()) {
        DebugLog("WebRequest socket create failed!\n");
        return WEB_FAILED;
    }
    // Set before connecting, as ConnectWithin waits for the connection with a time limit.
    if (!option.bBlock) plat::SocketSetNonBlocking(socket.Get());

    SHttpUrl url;
    if (!SplitHttpUrl(UrlEncode(pszUrl), url)) {
        DebugLog("WebRequest parse url error, need http://\n");
        return WEB_FAILED;
    }
    CWebStream stream(socket.Get());
    CExchange exchange(stream, option);
    // An unresolved name stays in place of the address and the connect fails on it.
    std::string address;
    GetRealIP(url.strHost, address);
    if (!exchange.Connect(address, url.nPort)) return exchange.Failure();
    // The handshake precedes building and sending the request, so a refused server receives none
    // of it.
    if (url.bTls && !exchange.StartTls(url)) {
        // Other handshake failures leave the caller's string unchanged, since receiving, which
        // clears it, has not begun.
        if (exchange.Failure() == WEB_TLS_REFUSED) strResponse = exchange.TlsFailure();
        return exchange.Failure();
    }

    SHttpRequestText request = BuildHttpRequest(url, option);
    // The short-circuit keeps the order head, body, answer and stops at the first failure; an
    // empty body is skipped.
    if (!exchange.SendAll(request.strHead.data(), request.strHead.size(), kHeadTexts) ||
        (request.nBodyLen > 0 && !exchange.SendAll(request.pBody, request.nBodyLen, kBodyTexts)) ||
        !exchange.ReceiveAll(strResponse))
        return exchange.Failure();
    return WEB_ANSWERED;
}

bool WebRequest(const char *pszUrl, std::string &strResponse, const SWebRequestOption &option) {
    return RunWebRequest(pszUrl, strResponse, option) == WEB_ANSWERED;
}
