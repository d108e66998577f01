#include "handlers/IfHandler.h"

#include <algorithm>
#include <cstring>

#include "handlers/HandlerRegistry.h"
#include "handlers/HandlerResult.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Thread.h"

namespace {

const uint32_t kInitialTimeout = 30;
// A wait re-checks its time at least this often, so a long wait needs no long timer.
const uint64_t kLongestWaitMs = 60000;
// Looks a blocked caller takes at its answer, giving up the processor between them, before it
// sleeps: about 250 us on an idle core, which covers a loopback round trip. Waking a sleeper
// costs the answering thread a system call and the caller a scheduler wake-up.
const int kLooksBeforeSleep = 500;
// A wait on the callback thread looks this often whether it can still be answered: while it
// waits, that thread drains no queue and a stop of the session waits for it.
const uint64_t kCallbackThreadLookMs = 20;
// No result code: the waits on the handler go on.
const int32_t kWaitsGoOn = -1;

}  // namespace

CIfHandler::CIfHandler(uint32_t sn, EAnswerSource source)
    : m_nSN(sn), m_bAnswered(false), m_bClosed(false), m_nAge(0), m_bTimedOut(false),
      m_nTimeout(kInitialTimeout), m_nBusy(0), m_bUseCB(true), m_nCallback(0), m_nUserData(0),
      m_dwCreateTick(GetTick()), m_eAnswerSource(source), m_nHandle(0), m_nChanges(0),
      m_bQueueAnswers(false), m_nWaitsEnd(kWaitsGoOn) {}

void CIfHandler::JoinRegistry(CHandlerRegistry &registry, ISession *pSession) {
    m_pRegistry = &registry;
    m_pSession = pSession;
}

CIfHandler::~CIfHandler() = default;

void CIfHandler::ParseCommand(const Json::Value &command) {
    if (!command.isObject() && !command.isNull()) return;
    ApplyOptions(ReadRequestOptions(command));
}

void CIfHandler::ApplyOptions(const SRequestOptions &options) {
    m_nCallback = options.nCallback;
    m_nUserData = options.nUserData;
    {
        // An answer may come in early, even with an SN not yet sent: deliveries read it too.
        CAutoLock guard(&m_csResult);
        m_strKey = options.strKey;
    }
    m_nTimeout = options.nTimeout;
}

void CIfHandler::OnResponse(Json::Value answer) {
    // Checked before it is stored, so that it can be stored by move; a closed or timed-out
    // handler is not asked.
    if (m_bClosed || m_bTimedOut) return;
    const bool bAccepted = CheckResponse(answer);
    FinishResponse(std::move(answer), bAccepted);
}

void CIfHandler::FinishResponse(Json::Value &&answer, bool bAccepted) {
    if (!bAccepted) {
        // Refused answers are few: stored by copy, so that the stored one can be logged.
        if (StoreAnswer(Json::Value(answer))) DebugLog("drop data json data:", JsonText{answer});
        return;
    }
    if (!StoreAnswer(std::move(answer))) return;
    if (const Json::Value *pPayload = AcceptAnswer()) Deliver(*pPayload);
}

bool CIfHandler::CheckResponse(const Json::Value &) { return true; }

void CIfHandler::Reserved(uint32_t) {}

void CIfHandler::OnTimeout() {
    bool bReport;
    {
        CAutoLock guard(&m_csResult);
        // A closed or answered handler only takes the mark.
        bReport = !m_bClosed && !m_bAnswered;
        bReport = MarkTimedOut() && bReport;
    }
    if (bReport) Deliver(TimeoutError());
}

int32_t CIfHandler::GetResult(char *pBuffer, uint32_t nSize, int32_t *pnExtra) {
    if (m_bTimedOut) return RC_TIMEOUT;
    if (!m_bAnswered) return RC_NO_RESULT;
    Json::Value answer;
    {
        CAutoLock guard(&m_csResult);
        // A copy: the stored answer's delivery reads it without the lock, and reading the
        // result code adds to what it reads.
        answer = m_jResult;
    }
    Json::Value &payload = PayloadOf(answer);
    const int32_t code = ResultCodeOf(payload);
    if (pBuffer && nSize) {
        const std::string text = WriteCompactJson(payload);
        if (text.size() >= nSize) return RC_BUFFER_SMALL;
        memcpy(pBuffer, text.c_str(), text.size() + 1);
    }
    if (pnExtra) *pnExtra = GetExtra();
    return code;
}

int32_t CIfHandler::WaitResult(char *pBuffer, uint32_t nSize, int32_t *pnExtra, int32_t seconds) {
    if (seconds <= 0) return RC_TIMEOUT;
    uint64_t remainingMs = uint64_t(seconds) * 1000;
    ISession &session = Session();
    // Only an answer from the gateway can be held up by the callback thread.
    const bool bGatewayWaitOnCallbackThread =
        m_eAnswerSource == ANSWER_FROM_GATEWAY && session.IsCallbackThread();
    const uint64_t sliceMs =
        bGatewayWaitOnCallbackThread ? kCallbackThreadLookMs : kLongestWaitMs;
    uint32_t last = GetTick();
    for (;;) {
        const uint64_t seen = m_nChanges.load();
        if (m_bQueueAnswers) m_pRegistry->DeliverQueuedAnswers(*this, false);
        const int32_t result = GetResult(pBuffer, nSize, pnExtra);
        if (result != RC_NO_RESULT) return result;
        const int32_t ended = m_nWaitsEnd.load();
        if (ended != kWaitsGoOn) return ended;
        if (bGatewayWaitOnCallbackThread && session.IsCallbackWaitStuck()) {
            LogBoth(LOG_ERROR, "request wait ended: called on the callback thread, which the "
                               "answer would have to wait for (wait on another thread)");
            return RC_IN_CALLBACK;
        }
        YieldWhile(kLooksBeforeSleep, [this, seen] { return m_nChanges.load() == seen; });
        {
            CAutoLock guard(&m_csResult);
            if (m_nChanges == seen)
                m_condResult.Wait(m_csResult, int32_t(std::min(remainingMs, sliceMs)));
        }
        const uint32_t now = GetTick();
        const uint32_t elapsed = now - last;
        last = now;
        if (elapsed >= remainingMs) return RC_TIMEOUT;
        remainingMs -= elapsed;
    }
}

void CIfHandler::Close() { m_bClosed = true; }

void CIfHandler::EndWaits(int32_t result) {
    int32_t goOn = kWaitsGoOn;
    if (m_nWaitsEnd.compare_exchange_strong(goOn, result)) NotifyWaiters();
}

int32_t CIfHandler::GetAge() { return m_nAge; }

void CIfHandler::IncAge() { ++m_nAge; }

uint32_t CIfHandler::GetSN() { return m_nSN; }

void CIfHandler::ResetAge() { m_nAge = 0; }

void CIfHandler::SetTimeout(uint32_t nTimeout) { m_nTimeout = nTimeout; }

bool CIfHandler::IsAnswered() { return m_bAnswered; }

uint32_t CIfHandler::GetTimeout() { return m_nTimeout; }

bool CIfHandler::IsTimedOut() { return m_bTimedOut; }

void CIfHandler::SetBusy(bool bBusy) {
    if (bBusy) {
        ++m_nBusy;
        return;
    }
    int32_t count = m_nBusy.load();
    while (count > 0 && !m_nBusy.compare_exchange_weak(count, count - 1)) {
    }
}

bool CIfHandler::IsBusy() { return m_nBusy.load() > 0; }

void CIfHandler::SetUseCB(bool bUseCB) { m_bUseCB = bUseCB; }

bool CIfHandler::IsUseCB() { return m_bUseCB; }

void CIfHandler::Deliver(const Json::Value &payload) {
    const std::string key = GetKey();
    if (!m_bUseCB || key.empty()) return;
    uintptr_t callback, userData;
    ChooseCallback(callback, userData);
    if (!callback) return;
    Json::Value message(Json::objectValue);
    message["key"] = key;
    message["response"] = payload;
    const std::string text = WriteCompactJson(message);
    Session().PostCallback(reinterpret_cast<TARVO_CALLBACK>(callback),
                                                userData, CB_RESULT, text.c_str(),
                                                int32_t(text.size() + 1));
}

int32_t CIfHandler::GetExtra() { return 0; }

void CIfHandler::EndWork() { Close(); }

void CIfHandler::QueueAnswer(SQueuedAnswer &&answer) {
    {
        CAutoLock guard(&m_csResult);
        m_queuedAnswers.push_back(std::move(answer));
        ++m_nChanges;
    }
    m_condResult.Broadcast();
}

std::deque<SQueuedAnswer> CIfHandler::TakeQueuedAnswers() {
    std::deque<SQueuedAnswer> taken;
    CAutoLock guard(&m_csResult);
    taken.swap(m_queuedAnswers);
    return taken;
}

std::string CIfHandler::GetKey() {
    CAutoLock guard(&m_csResult);
    return m_strKey;
}

bool CIfHandler::StoreAnswer(Json::Value &&answer) {
    CAutoLock guard(&m_csResult);
    if (m_bClosed || m_bTimedOut) return false;
    m_jResult = std::move(answer);
    return true;
}

const Json::Value *CIfHandler::AcceptAnswer() {
    const Json::Value *pPayload;
    {
        CAutoLock guard(&m_csResult);
        if (m_bClosed || m_bTimedOut) return nullptr;
        pPayload = &PayloadOf(m_jResult);
        m_bAnswered = true;
        ++m_nChanges;
    }
    // Woken with the lock free.
    m_condResult.Broadcast();
    return pPayload;
}

bool CIfHandler::MarkTimedOut() {
    CAutoLock guard(&m_csResult);
    if (m_bTimedOut) return false;
    m_bTimedOut = true;
    NotifyWaiters();
    return true;
}

void CIfHandler::NotifyWaiters() {
    CAutoLock guard(&m_csResult);
    ++m_nChanges;
    m_condResult.Broadcast();
}

void CIfHandler::ChooseCallback(uintptr_t &callback, uintptr_t &userData) {
    callback = m_nCallback;
    userData = m_nUserData;
    if (callback) return;
    TARVO_CALLBACK defaultCallback;
    Session().GetDefaultCallback(defaultCallback, userData);
    callback = reinterpret_cast<uintptr_t>(defaultCallback);
}
