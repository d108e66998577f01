/*
 * Runs one HTTP exchange from socket to raw response: create, encode and split the URL, resolve,
 * connect, send the head and perhaps a separate body, then read until the peer closes. SendAll and
 * ReceiveAll share one pattern on a non-blocking socket: try, and on would-block check the
 * inactivity limit, wait one short step and try again. Both look at the stop flag before going on
 * to another turn, and a stop makes the whole request return false.
 */
#include "web/WebRequest.h"

#include "support/Log.h"
#include "support/SocketConnect.h"
#include "support/Thread.h"
#include "web/AutoSocket.h"
#include "web/HttpRequestText.h"
#include "web/HttpUrl.h"
#include "web/RealIP.h"
#include "web/UrlEncode.h"

namespace {

const uint32_t kConnectLimitMs = 10000;
// Longest wait between two looks at the stop flag.
const int32_t kPollStepMs = 10;
const size_t kRecvChunk = 8048;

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

bool Stopped(const SWebRequestOption &option) {
    return option.pbStop && option.pbStop->load(std::memory_order_acquire);
}

// Waits one poll step, or less when the socket becomes ready first.
void WaitStep(plat::Socket socket, unsigned want) {
    // The result is not read: the caller repeats its send or receive and learns the state from
    // that, so an early or failed poll only costs another turn.
    unsigned ready = 0;
    plat::SocketPoll(socket, want, nullptr, kPollStepMs, ready);
}

bool Connect(plat::Socket socket, const std::string &address, uint16_t port,
             const SWebRequestOption &option) {
    int err;
    // A blocking connect has neither the limit of kConnectLimitMs nor the stop check; both belong
    // to the wait below.
    if (option.bBlock) {
        err = plat::SocketConnect(socket, address.c_str(), port);
        if (err == 0) return true;
        DebugLog("WebRequest connect server failed! err=", err);
        return false;
    }
    const SConnectWait wait{kConnectLimitMs, [&option] { return Stopped(option); }};
    switch (ConnectWithin(socket, address.c_str(), port, wait, err)) {
    case CONNECT_DONE: return true;
    case CONNECT_REFUSED: DebugLog("WebRequest connect server failed!err=", err); break;
    case CONNECT_POLL_FAILED: DebugLog("WebRequest connect server failed!(SELECT)err=", err); break;
    case CONNECT_TIMED_OUT:
        DebugLog("WebRequest connect server timeout!(SELECT)err=", plat::SocketLastError());
        break;
    case CONNECT_FAILED:
    case CONNECT_STOPPED: break;
    }
    return false;
}

bool SendAll(plat::Socket socket, const char *data, size_t size, const SWebRequestOption &option,
             const SSendTexts &texts) {
    size_t sent = 0;
    uint32_t lastProgress = GetTick();
    while (sent < size) {
        long result = plat::SocketSend(socket, data + sent, size - sent);
        if (result < 0) {
            int err = plat::SocketLastError();
            if (!plat::IsWouldBlock(err)) {
                DebugLog(texts.pszError, err);
                return false;
            }
            // Counts from the last progress, not from the start, so a slow transfer may run longer
            // than the limit. With dwTimeout 0 the first would-block ends it.
            if (GetTick() - lastProgress >= option.dwTimeout) {
                DebugLog(texts.pszTimeout, err);
                return false;
            }
            WaitStep(socket, plat::POLL_WRITE);
        } else if (result == 0) {
            DebugLog(texts.pszNothingSent, plat::SocketLastError());
            return false;
        } else {
            sent += size_t(result);
            lastProgress = GetTick();
        }
        // Also checked after the last byte: a stop then fails the send although everything went
        // out.
        if (Stopped(option)) return false;
    }
    return true;
}

bool ReceiveAll(plat::Socket socket, std::string &response, const SWebRequestOption &option) {
    response.clear();
    uint32_t lastProgress = GetTick();
    char buffer[kRecvChunk];
    for (;;) {
        long result = plat::SocketRecv(socket, buffer, sizeof buffer);
        if (result > 0) {
            response.append(buffer, size_t(result));
            lastProgress = GetTick();
        } else if (result == 0) {
            // The peer closed, which is the normal end. Content-Length is not read here, so on a
            // non-blocking socket a connection kept open ends through the time-out below, with the
            // data kept.
            break;
        } else {
            int err = plat::SocketLastError();
            if (!plat::IsWouldBlock(err)) {
                DebugLog("WebRequest recv failed!err=", err);
                // With nothing received, the code after the loop reports the failure; with data,
                // the partial answer counts as success.
                if (response.empty()) break;
                DebugLog("WebRequest get data ,and recv ret = ", result, ",skterr=", err, " over?");
                return true;
            }
            if (GetTick() - lastProgress >= option.dwTimeout) {
                DebugLog("WebRequest recv timeout! timeout=", option.dwTimeout, " err= ", err,
                         " recv = ", result);
                if (response.empty()) return false;
                DebugLog("WebRequest get data ,and recv ret = ", result, " over?");
                return true;
            }
            WaitStep(socket, plat::POLL_READ);
        }
        // A stop returns false even with data in hand; the bytes received so far stay in
        // `response`.
        if (Stopped(option)) return false;
    }
    if (!response.empty()) return true;
    DebugLog("WebRequest recv no data!");
    return false;
}

}  // namespace

bool WebRequest(const char *pszUrl, std::string &strResponse, const SWebRequestOption &option) {
    if (!pszUrl) return false;
    CAutoSocket socket(plat::SocketCreateTcp());
    if (!socket.Valid()) {
        DebugLog("WebRequest socket create failed!\n");
        return false;
    }
    if (!option.bBlock) plat::SocketSetNonBlocking(socket.Get());

    SHttpUrl url;
    // Encoded before the split, so a space or line break in the URL cannot end up in the request
    // line.
    if (!SplitHttpUrl(UrlEncode(pszUrl), url)) {
        DebugLog("WebRequest parse url error, need http://\n");
        return false;
    }
    // An unresolved name stays in place of the address and the connect fails on it.
    std::string address;
    // Only the connect uses the address; `url` keeps the host name for BuildHttpRequest.
    GetRealIP(url.strHost, address);
    if (!Connect(socket.Get(), address, url.nPort, option)) return false;

    SHttpRequestText request = BuildHttpRequest(url, option);
    if (!SendAll(socket.Get(), request.strHead.data(), request.strHead.size(), option, kHeadTexts))
        return false;
    if (request.nBodyLen > 0 &&
        !SendAll(socket.Get(), request.pBody, request.nBodyLen, option, kBodyTexts))
        return false;
    return ReceiveAll(socket.Get(), strResponse, option);
}
