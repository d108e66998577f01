// The queue is bounded by what the connect thread reads: producers are never refused, but the
// gateway is not read while the queue and its overflow are full, so a slow application holds
// back the gateway (through the connection) instead of growing memory and latency. Up to then
// the gateway is read on, so that the answers that callers wait for, which need no callback,
// are not held back by the messages that do.
#include "session/CallbackQueue.h"

#include <cstring>
#include <new>
#include <string>

#include "support/Log.h"

namespace {

// How many times the callback thread yields, looking for the next message, before it sleeps:
// a stream of pushes then finds it awake, and the reader does not pay a wake-up per message.
const int kLooksBeforeSleep = 200;

// What a message counts against the byte bound: the data the application gets.
uint64_t BytesOf(const SCallBackMsg &message) {
    return message.nLength > 0 ? uint64_t(message.nLength) : 0;
}

// How much of what is queued lies past a bound of the queue: the overflow.
uint64_t PastBound(uint64_t queued, uint64_t bound) { return queued > bound ? queued - bound : 0; }

}  // namespace

CCallbackQueue::CCallbackQueue(plat::WakeEvent &readerWake)
    : m_ReaderWake(readerWake),
      m_bHoldAlarm(false),
      m_nQueueMessagesMax(CALLBACK_QUEUE_MESSAGES),
      m_nQueueBytesMax(CALLBACK_QUEUE_BYTES),
      m_nQueuedBytes(0),
      m_bReadPaused(false),
      m_bCallbackSleeps(false),
      m_nQueued(0),
      m_hCallbackThread(nullptr),
      m_bStartOnPost(false),
      m_bStartTold(false),
      m_pfnCallback(nullptr),
      m_nUserData(0),
      m_bStop(false),
      m_nThreadId(0) {}

CCallbackQueue::~CCallbackQueue() { StopThread(); }

void CCallbackQueue::Post(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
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
    ++m_nQueued;
    if (!m_hCallbackThread && m_bStartOnPost) StartThreadLocked(nullptr, 0);
    WakeCallbackThread();
}

void CCallbackQueue::WakeCallbackThread() {
    if (!m_bCallbackSleeps) return;
    m_bCallbackSleeps = false;
    m_condCallback.Signal();
}

void CCallbackQueue::StartThread(TARVO_CALLBACK callback, uintptr_t userData) {
    {
        CAutoLock guard(&m_csCallback);
        if (!m_hCallbackThread) {
            StartThreadLocked(callback, userData);
            return;
        }
        // A thread that a message started tells nobody; a thread that tells somebody goes on
        // telling them.
        if (m_pfnCallback || !callback) return;
        m_pfnCallback = callback;
        m_nUserData = userData;
        if (!m_bStartTold) return;
    }
    Post(callback, userData, CB_THREAD_START, nullptr, 0);
}

void CCallbackQueue::StartThreadLocked(TARVO_CALLBACK callback, uintptr_t userData) {
    m_pfnCallback = callback;
    m_nUserData = userData;
    m_bStartTold = false;
    m_bStop = false;
    m_hCallbackThread = ::StartThread(&CCallbackQueue::CallbackThreadProc, this);
}

void CCallbackQueue::StartThreadOnPost(bool bOn) {
    CAutoLock guard(&m_csCallback);
    m_bStartOnPost = bOn;
}

void CCallbackQueue::AskStop() {
    m_bStop = true;
    CAutoLock guard(&m_csCallback);
    m_condCallback.Broadcast();
}

void CCallbackQueue::StopThread() {
    THREAD_HANDLE thread;
    {
        CAutoLock guard(&m_csCallback);
        m_bStartOnPost = false;
        thread = m_hCallbackThread;
    }
    AskStop();
    if (!thread) return;
    WaitForThread(thread, WAIT_FOREVER);
    CloseThreadHandle(thread);
    CAutoLock guard(&m_csCallback);
    m_hCallbackThread = nullptr;
}

bool CCallbackQueue::IsCallbackThread() const {
    const uint64_t id = m_nThreadId.load();
    return id != 0 && id == plat::CurrentThreadId();
}

bool CCallbackQueue::IsCallbackWaitStuck() {
    if (!IsCallbackThread()) return false;
    if (m_bStop) return true;
    CAutoLock guard(&m_csCallback);
    return m_bReadPaused;
}

void CCallbackQueue::Announce(int32_t kind) {
    TARVO_CALLBACK callback;
    uintptr_t userData;
    {
        CAutoLock guard(&m_csCallback);
        if (kind == CB_THREAD_START) m_bStartTold = true;
        callback = m_pfnCallback;
        userData = m_nUserData;
    }
    if (!callback) return;
    CheckNoLockHeld("calling the application's callback");
    callback(userData, kind, nullptr, 0);
}

unsigned CCallbackQueue::CallbackThreadProc(void *arg) {
    CCallbackQueue *self = static_cast<CCallbackQueue *>(arg);
    RunThreadWork("callback", [self] { self->CallbackThread(); });
    return 0;
}

void CCallbackQueue::CallbackThread() {
    m_nThreadId = plat::CurrentThreadId();
    Announce(CB_THREAD_START);

    for (;;) {
        std::unique_ptr<SCallBackMsg> message;
        {
            CAutoLock guard(&m_csCallback);
            while (m_vecCallback.empty() && !m_bStop) {
                const uint64_t seen = m_nQueued.load();
                m_csCallback.Leave();
                YieldWhile(kLooksBeforeSleep,
                           [this, seen] { return m_nQueued.load() == seen && !m_bStop; });
                m_csCallback.Enter();
                if (!m_vecCallback.empty() || m_bStop) break;
                m_bCallbackSleeps = true;
                m_condCallback.Wait(m_csCallback, -1);
                m_bCallbackSleeps = false;
            }
            if (m_bStop) break;
            message = std::move(m_vecCallback.front());
            m_vecCallback.pop_front();
            m_nQueuedBytes -= BytesOf(*message);
            if (m_bReadPaused && IsOverflowDownToHalf()) m_ReaderWake.Signal();
        }
        CheckNoLockHeld("calling the application's callback");
        message->pfnCallback(message->nUserData, message->nKind, message->pData.get(),
                             message->nLength);
    }

    Announce(CB_THREAD_END);
    m_nThreadId = 0;
}

void CCallbackQueue::SetAlarmHold(bool bOn) {
    CAutoLock guard(&m_csCallback);
    m_bHoldAlarm = bOn;
    if (bOn || m_vecHold.empty()) return;
    for (auto &message : m_vecHold) {
        m_nQueuedBytes += BytesOf(*message);
        m_vecCallback.push_back(std::move(message));
        ++m_nQueued;
    }
    m_vecHold.clear();
    WakeCallbackThread();
}

bool CCallbackQueue::IsAlarmHeld() {
    CAutoLock guard(&m_csCallback);
    return m_bHoldAlarm;
}

void CCallbackQueue::SetLimits(uint32_t messages, uint32_t bytes) {
    CAutoLock guard(&m_csCallback);
    m_nQueueMessagesMax = messages ? messages : CALLBACK_QUEUE_MESSAGES;
    m_nQueueBytesMax = bytes ? bytes : CALLBACK_QUEUE_BYTES;
}

// The overflow is bounded as the queue is.
bool CCallbackQueue::IsOverflowFull() const {
    return PastBound(m_vecCallback.size(), m_nQueueMessagesMax) >= m_nQueueMessagesMax ||
           PastBound(m_nQueuedBytes, m_nQueueBytesMax) >= m_nQueueBytesMax;
}

bool CCallbackQueue::IsOverflowDownToHalf() const {
    return PastBound(m_vecCallback.size(), m_nQueueMessagesMax) <= m_nQueueMessagesMax / 2 &&
           PastBound(m_nQueuedBytes, m_nQueueBytesMax) <= m_nQueueBytesMax / 2;
}

bool CCallbackQueue::HasRoom() {
    bool bPaused;
    size_t messages;
    uint64_t bytes;
    {
        CAutoLock guard(&m_csCallback);
        // Reading stops when the overflow reaches a bound and starts again when it is down to
        // half of both, so a queue that stays near there does not switch (and log) on every
        // message.
        if (m_bReadPaused ? !IsOverflowDownToHalf() : !IsOverflowFull()) return !m_bReadPaused;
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

void CCallbackQueue::DropAll() {
    CAutoLock guard(&m_csCallback);
    m_vecCallback.clear();
    m_vecHold.clear();
    m_nQueuedBytes = 0;
    m_bReadPaused = false;
}

SCallbackQueueLoad CCallbackQueue::Load() {
    CAutoLock guard(&m_csCallback);
    SCallbackQueueLoad load;
    load.nMessages = m_vecCallback.size();
    load.nBytes = m_nQueuedBytes;
    load.nMessagesMax = m_nQueueMessagesMax;
    load.nBytesMax = m_nQueueBytesMax;
    return load;
}
