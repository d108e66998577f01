// The callback queue: producers on any thread, calls on the callback thread only. The queue
// is bounded by what the connect thread reads: producers are never refused, but the gateway is
// not read while the queue is full, so a slow application holds back the gateway (through the
// connection) instead of growing memory and latency.
#include <cstring>
#include <new>
#include <string>

#include "session/Tarvo.h"
#include "support/Log.h"

namespace {

// What a message counts against the byte bound: the data the application gets.
uint64_t BytesOf(const SCallBackMsg &message) {
    return message.nLength > 0 ? uint64_t(message.nLength) : 0;
}

}  // namespace

void CTarvo::PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                          const void *data, int32_t length) {
    if (!callback) return;
    std::unique_ptr<SCallBackMsg> message(new (std::nothrow) SCallBackMsg);
    if (!message) {
        DebugLog("***MEM Not Enough , drop callback");
        return;
    }
    message->pfnCallback = callback;
    message->nUserData = userData;
    message->nKind = kind;
    message->nLength = length;
    if (data && length > 0) {
        message->pData.reset(new (std::nothrow) uint8_t[size_t(length)]);
        if (!message->pData) {
            DebugLog("***MEM Not Enough , drop callback");
            return;
        }
        memcpy(message->pData.get(), data, size_t(length));
    }
    CAutoLock guard(&m_csCallback);
    m_nQueuedBytes += BytesOf(*message);
    m_vecCallback.push_back(std::move(message));
    m_condCallback.Signal();
}

void CTarvo::CallbackThread() {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    GetDefaultCallback(callback, userData);
    if (callback) callback(userData, CB_THREAD_START, nullptr, 0);

    for (;;) {
        std::unique_ptr<SCallBackMsg> message;
        {
            CAutoLock guard(&m_csCallback);
            while (m_vecCallback.empty() && !m_bStopThreads) m_condCallback.Wait(m_csCallback, -1);
            if (m_bStopThreads) break;
            message = std::move(m_vecCallback.front());
            m_vecCallback.pop_front();
            m_nQueuedBytes -= BytesOf(*message);
            if (m_bReadPaused && IsDownToHalf()) m_Wake.Signal();
        }
        message->pfnCallback(message->nUserData, message->nKind, message->pData.get(),
                             message->nLength);
    }

    if (callback) callback(userData, CB_THREAD_END, nullptr, 0);
}

void CTarvo::SetAlarmHold(bool bOn) {
    {
        CAutoLock guard(&m_csParam);
        m_bHoldAlarm = bOn;
    }
    if (bOn) return;
    CAutoLock guard(&m_csCallback);
    if (m_vecHold.empty()) return;
    for (auto &message : m_vecHold) {
        m_nQueuedBytes += BytesOf(*message);
        m_vecCallback.push_back(std::move(message));
    }
    m_vecHold.clear();
    m_condCallback.Signal();
}

bool CTarvo::IsAlarmHeld() {
    CAutoLock guard(&m_csParam);
    return m_bHoldAlarm;
}

void CTarvo::SetCallbackQueueLimits(uint32_t messages, uint32_t bytes) {
    CAutoLock guard(&m_csCallback);
    m_nQueueMessagesMax = messages ? messages : CALLBACK_QUEUE_MESSAGES;
    m_nQueueBytesMax = bytes ? bytes : CALLBACK_QUEUE_BYTES;
}

bool CTarvo::IsDownToHalf() const {
    return m_vecCallback.size() <= m_nQueueMessagesMax / 2 &&
           m_nQueuedBytes <= m_nQueueBytesMax / 2;
}

bool CTarvo::CallbackQueueHasRoom() {
    bool bPaused;
    size_t messages;
    uint64_t bytes;
    {
        CAutoLock guard(&m_csCallback);
        const bool bFull = m_vecCallback.size() >= m_nQueueMessagesMax ||
                           m_nQueuedBytes >= m_nQueueBytesMax;
        // Reading stops at a bound and starts again at half of both, so a queue that stays
        // near its bound does not switch (and log) on every message.
        if (m_bReadPaused ? !IsDownToHalf() : !bFull) return !m_bReadPaused;
        bPaused = m_bReadPaused = !m_bReadPaused;
        messages = m_vecCallback.size();
        bytes = m_nQueuedBytes;
    }
    // Logged with the lock released: the callback thread never waits for the log files.
    const std::string counts = "(" + std::to_string(messages) + " messages, " +
                               std::to_string(bytes) + " bytes)! ";
    LogBoth(LOG_ERROR,
            bPaused ? "callback queue full " + counts +
                          "stop reading socket until the application catches up"
                    : "callback queue has room " + counts + "reading socket again");
    return !bPaused;
}

void CTarvo::DropQueuedMessages() {
    CAutoLock guard(&m_csCallback);
    m_vecCallback.clear();
    m_vecHold.clear();
    m_nQueuedBytes = 0;
    m_bReadPaused = false;
}
