// The callback queue: producers on any thread, calls on the callback thread only.
#include <cstring>
#include <new>

#include "session/Tarvo.h"
#include "support/Log.h"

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
    for (auto &message : m_vecHold) m_vecCallback.push_back(std::move(message));
    m_vecHold.clear();
    m_condCallback.Signal();
}

bool CTarvo::IsAlarmHeld() {
    CAutoLock guard(&m_csParam);
    return m_bHoldAlarm;
}

void CTarvo::DropQueuedMessages() {
    CAutoLock guard(&m_csCallback);
    m_vecCallback.clear();
    m_vecHold.clear();
}
