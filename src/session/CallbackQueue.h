// The callback queue: messages for the application's callbacks, posted on any thread and
// called one at a time, in order, on the callback thread; the alarm hold; and the queue's
// bounds: messages past them are its overflow, delivered in turn like the others, while the
// gateway is still read; once the overflow reaches its own bound the reader of the gateway is
// held back instead of a message being refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/Platform.h"
#include "session/CallbackMsg.h"
#include "support/Lock.h"
#include "support/Thread.h"
#include "tarvo/TarvoLib.h"

// Bounds of the callback queue when "loginserver" gives none: messages, and bytes of their data.
const uint32_t CALLBACK_QUEUE_MESSAGES = 10000;
const uint32_t CALLBACK_QUEUE_BYTES = 16 * 1024 * 1024;

// How full the callback queue is, against its bounds.
struct SCallbackQueueLoad {
    uint64_t nMessages = 0;
    uint64_t nBytes = 0;
    uint64_t nMessagesMax = 0;
    uint64_t nBytesMax = 0;
};

class CCallbackQueue {
public:
    // `readerWake` is signalled when the queue has room again for a reader that HasRoom held.
    explicit CCallbackQueue(plat::WakeEvent &readerWake);
    // The thread must have been stopped; queued messages are released undelivered.
    ~CCallbackQueue();
    CCallbackQueue(const CCallbackQueue &) = delete;
    CCallbackQueue &operator=(const CCallbackQueue &) = delete;

    // Queues a call with a private copy of the data; nothing without a callback.
    void Post(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind, const void *data,
              int32_t length);
    void SetAlarmHold(bool bOn);
    bool IsAlarmHeld();
    // 0 takes the default. Nothing is ever refused at a bound. Past the queue's bounds the
    // reader goes on (the answers that callers wait for need no queue) and the messages make
    // the overflow, bounded as much again as the queue; when it reaches either bound the
    // reader stops until it is down to half of both.
    void SetLimits(uint32_t messages, uint32_t bytes);
    // False while the reader is to wait. Logs when that starts and ends.
    bool HasRoom();
    // Every queued and held message released undelivered; the reader no longer waits.
    void DropAll();
    // Messages waiting for the callback thread (not those it is calling) and their bytes.
    SCallbackQueueLoad Load();

    // Starts the callback thread unless it runs; `callback` hears that it starts and ends.
    // A thread that a message started hears of nobody: `callback` then gets its start notice
    // as the next message queued, and its end notice when the thread ends.
    void StartThread(TARVO_CALLBACK callback, uintptr_t userData);
    // While on, a message queued with no thread running starts one, so results reach their
    // callbacks before any session starts the thread. StopThread turns it off.
    void StartThreadOnPost(bool bOn);
    // Asks the thread to end after the call it is in; messages stay queued.
    void AskStop();
    // Turns StartThreadOnPost off, AskStop, then waits for the thread to end.
    void StopThread();
    // True when called on the callback thread: from an application's callback.
    bool IsCallbackThread() const;
    // True on the callback thread while nothing it waits for can come: the thread is asked to
    // stop, or the gateway is not read until this thread drains the queue.
    bool IsCallbackWaitStuck();

private:
    static unsigned CallbackThreadProc(void *arg);
    void CallbackThread();
    // The caller holds m_csCallback and no thread runs.
    void StartThreadLocked(TARVO_CALLBACK callback, uintptr_t userData);
    // The start or end notice to whoever the thread tells.
    void Announce(int32_t kind);
    // The overflow reaches a bound, or is down to half of both; the caller holds m_csCallback.
    bool IsOverflowFull() const;
    bool IsOverflowDownToHalf() const;
    // Signals the callback thread when it sleeps; the caller holds m_csCallback.
    void WakeCallbackThread();

    plat::WakeEvent &m_ReaderWake;
    std::deque<std::unique_ptr<SCallBackMsg>> m_vecCallback;
    std::deque<std::unique_ptr<SCallBackMsg>> m_vecHold;
    bool m_bHoldAlarm;
    // The bounds, the bytes of data queued, and whether the reader waits; under m_csCallback.
    // The overflow is the messages past the queue's bounds: they stay in m_vecCallback, so
    // nothing changes its place, and each goes to its callback after every message before it.
    uint32_t m_nQueueMessagesMax;
    uint64_t m_nQueueBytesMax;
    uint64_t m_nQueuedBytes;
    bool m_bReadPaused;
    // The callback thread sleeps on m_condCallback; under m_csCallback.
    bool m_bCallbackSleeps;
    // Messages ever queued, read without the lock by the thread looking before it sleeps.
    std::atomic<uint64_t> m_nQueued;
    CLock m_csCallback{ELockRank::CallbackQueue};
    // Wakes the callback thread when a message is queued or it is to stop.
    CCondition m_condCallback;
    // The thread, whether a message may start it, and whom it tells of its start and end;
    // under m_csCallback.
    THREAD_HANDLE m_hCallbackThread;
    bool m_bStartOnPost;
    // The thread has read whom to tell of its start.
    bool m_bStartTold;
    TARVO_CALLBACK m_pfnCallback;
    uintptr_t m_nUserData;
    std::atomic<bool> m_bStop;
    // The running callback thread's id, 0 while none runs.
    std::atomic<uint64_t> m_nThreadId;
};
