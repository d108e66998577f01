#include "handlers/HandlerRegistry.h"

#include <algorithm>
#include <vector>

#include "handlers/HandlerRequests.h"
#include "handlers/SessionRequests.h"
#include "session/InboundRouter.h"
#include "support/Json.h"
#include "support/Log.h"

namespace {

const uint32_t kSweepIntervalMs = 1000;
const uint64_t kShortestLifetime = 120;
// Passes a handler rests in the retired list before it is deleted.
const int32_t kRetiredPasses = 20;
// Handlers the time-out pass ages before it lets the live list go for a moment: a few
// hundred microseconds at most, however many handlers live.
const size_t kPassSlice = 1024;

}  // namespace

CHandlerRegistry::CHandlerRegistry()
    : m_pSession(nullptr), m_nQueuingHandlers(0), m_bStop(false), m_hThread(nullptr) {}

CHandlerRegistry::~CHandlerRegistry() {
    // Comes first because the sweep thread works on the retired list, and because stopping can add
    // busy handlers to that list.
    StopSweep();
    std::vector<CIfHandler *> unused;
    {
        CAutoLock guard(&m_csDead);
        for (CIfHandler *pHandler : m_vecDead)
            if (!pHandler->IsBusy()) unused.push_back(pHandler);
        m_vecDead.clear();
    }
    for (CIfHandler *pHandler : unused) delete pHandler;
}

void CHandlerRegistry::Add(CIfHandler *pHandler) {
    if (!pHandler) return;
    pHandler->JoinRegistry(*this, m_pSession);
    CYieldingLock::CGuard guard(m_csLive);
    m_vecLive.Append(pHandler);
}

bool CHandlerRegistry::Remove(CIfHandler *pHandler) {
    if (!pHandler) return false;
    CYieldingLock::CGuard guard(m_csLive);
    return m_vecLive.Erase(pHandler);
}

bool CHandlerRegistry::Contains(const CIfHandler *pHandler) {
    if (!pHandler) return false;
    CYieldingLock::CGuard guard(m_csLive);
    return m_vecLive.Contains(pHandler);
}

CBusyGuard CHandlerRegistry::Hold(uint32_t handle) {
    if (handle == 0) return CBusyGuard();
    CYieldingLock::CGuard guard(m_csLive);
    // Held before the live lock is released, so the sweep cannot delete the handler between lookup
    // and use. An unknown handle gives an empty guard.
    return CBusyGuard(m_vecLive.Find(handle));
}

void CHandlerRegistry::DeliverAnswer(uint32_t sn, Json::Value answer) {
    std::vector<CBusyGuard> waiting;
    {
        CYieldingLock::CGuard guard(m_csLive);
        const std::vector<CIfHandler *> &withSN = m_vecLive.WithSN(sn);
        waiting.reserve(withSN.size());
        // The matches are copied into guards because the live list may change as soon as the lock
        // is gone.
        for (CIfHandler *pHandler : withSN) waiting.emplace_back(pHandler);
    }
    CYieldingLock::CGuard deliver(m_csDeliver);
    for (CBusyGuard &hold : waiting) {
        // Handlers before the last get a copy and the last gets the original: three waiting
        // handlers cost two copies.
        const bool bLast = &hold == &waiting.back();
        if (hold->QueuesAnswers()) {
            SQueuedAnswer queued;
            queued.message = bLast ? std::move(answer) : answer;
            queued.bParsed = true;
            hold->QueueAnswer(std::move(queued));
        } else if (!HandOver(*hold.Get(), sn, answer, bLast)) {
            return;
        }
    }
}

bool CHandlerRegistry::DeliverAnswerText(uint32_t sn, const char *text, uint32_t length) {
    CBusyGuard hold;
    {
        CYieldingLock::CGuard guard(m_csLive);
        const std::vector<CIfHandler *> &withSN = m_vecLive.WithSN(sn);
        // Raw text is taken only for a single waiting handler that queues. On false nothing was
        // taken, and the answer is still the caller's to deliver.
        if (withSN.size() != 1 || !withSN.front()->QueuesAnswers()) return false;
        hold = CBusyGuard(withSN.front());
    }
    CYieldingLock::CGuard deliver(m_csDeliver);
    // Asked again because the queuing may have ended between the two locks; a text queued after
    // that would not be collected.
    if (!hold->QueuesAnswers()) return false;
    SQueuedAnswer queued;
    queued.text.assign(text, length);
    hold->QueueAnswer(std::move(queued));
    return true;
}

namespace {

// The queued answers as messages, in their order; texts that do not parse are dropped.
void ReadQueued(std::deque<SQueuedAnswer> queued, std::vector<Json::Value> &messages) {
    for (SQueuedAnswer &answer : queued) {
        if (answer.bParsed) {
            messages.push_back(std::move(answer.message));
            continue;
        }
        Json::Value message;
        if (ReadInboundMessage(answer.text.data(), uint32_t(answer.text.size()), message))
            messages.push_back(std::move(message));
    }
}

}  // namespace

void CHandlerRegistry::QueueAnswersForCaller(CIfHandler &handler) {
    // A repeated call changes nothing, so the counter holds each queuing handler once until its
    // last delivery takes it off.
    if (handler.QueuesAnswers()) return;
    handler.SetQueueAnswers(true);
    ++m_nQueuingHandlers;
}

void CHandlerRegistry::DeliverQueuedAnswers(CIfHandler &handler, bool bLast) {
    // Only the caller delivers to its handler while it queues, so what it took so far is
    // parsed without the delivery lock.
    std::vector<Json::Value> messages;
    ReadQueued(handler.TakeQueuedAnswers(), messages);
    // The last call goes on even with no messages, since it still has to end the queuing.
    if (messages.empty() && !bLast) return;
    CYieldingLock::CGuard deliver(m_csDeliver);
    // Answers are queued under the delivery lock, so none can slip in between switching off and
    // taking the rest. The rest is appended behind the earlier messages, which keeps the order.
    if (bLast && handler.QueuesAnswers()) {
        handler.SetQueueAnswers(false);
        --m_nQueuingHandlers;
        ReadQueued(handler.TakeQueuedAnswers(), messages);
    }
    for (Json::Value &message : messages) HandOver(handler, handler.GetSN(), message, true);
}

bool CHandlerRegistry::HandOver(CIfHandler &handler, uint32_t sn, Json::Value &answer,
                                bool bMove) {
    // The callers hold the delivery lock, so no other delivery can come between this check and
    // OnResponse.
    if (handler.IsAnswered()) {
        DebugLog("WARNING drop Repeat result: SN = ", sn, " Json:", JsonText{answer});
        return false;
    }
    if (bMove)
        handler.OnResponse(std::move(answer));
    else
        handler.OnResponse(answer);
    return true;
}

void CHandlerRegistry::EndGatewayWaits(int32_t result) { EndWaits(result, true); }

void CHandlerRegistry::EndAllWaits(int32_t result) { EndWaits(result, false); }

void CHandlerRegistry::EndWaits(int32_t result, bool bGatewayOnly) {
    CYieldingLock::CGuard guard(m_csLive);
    m_vecLive.ForEach([result, bGatewayOnly](CIfHandler *pHandler) {
        if (!bGatewayOnly || pHandler->GetAnswerSource() == ANSWER_FROM_GATEWAY)
            pHandler->EndWaits(result);
    });
}

void CHandlerRegistry::Retire(CIfHandler *pHandler) {
    if (!pHandler) return;
    // Taken while some callers hold the live lock, so code under this lock must not ask for the
    // live one. Callers in this class remove the handler from the live list first, or lookups
    // could still find it after its deletion.
    CAutoLock guard(&m_csDead);
    pHandler->Close();
    m_vecDead.push_back(pHandler);
}

void CHandlerRegistry::StartSweep() {
    CAutoLock life(&m_csThread);
    if (m_hThread) return;
    // Cleared before the thread starts; left over from an earlier stop, it would end the new
    // thread at once.
    m_bStop = false;
    m_hThread = StartThread(&CHandlerRegistry::SweepThreadProc, this);
}

void CHandlerRegistry::StopSweep() {
    {
        CAutoLock life(&m_csThread);
        if (m_hThread) {
            {
                CAutoLock wake(&m_csWake);
                m_bStop = true;
                m_condWake.Broadcast();
            }
            // Joined fully: the handlers it may be touching are deleted next.
            WaitForThread(m_hThread, WAIT_FOREVER);
            CloseThreadHandle(m_hThread);
            m_hThread = nullptr;
        }
    }
    ClearLive();
    EndRetiredWork();
}

bool CHandlerRegistry::IsSweeping() {
    CAutoLock life(&m_csThread);
    return m_hThread != nullptr;
}

void CHandlerRegistry::RunTimeoutPass() {
    // One pass at a time, as a second one would restart the walk this one is in.
    CAutoLock pass(&m_csPass);
    {
        CYieldingLock::CGuard guard(m_csLive);
        m_vecLive.BeginWalk();
    }
    for (bool bMore = true; bMore;) {
        std::vector<SDue> due;
        m_csLive.Enter();
        bMore = AgeSlice(due);
        m_csLive.LeaveToWaiters();
        // Runs without the live lock; the guards in `due` keep the handlers from being deleted
        // meanwhile.
        for (SDue &handler : due) {
            ReportTimeout(*handler.hold.Get());
            if (!handler.bPastLifetime) continue;
            CYieldingLock::CGuard guard(m_csLive);
            // Unless someone else took it out meanwhile, who then retires it.
            if (m_vecLive.Erase(handler.hold.Get())) RetireAged(handler.hold.Get());
        }
    }
}

bool CHandlerRegistry::AgeSlice(std::vector<SDue> &due) {
    // With 2500 live handlers the slices age 1024, 1024 and 452, and the last one ends the walk.
    for (size_t aged = 0; aged < kPassSlice; ++aged) {
        CIfHandler *pHandler = m_vecLive.NextOfWalk();
        if (!pHandler) return false;
        pHandler->IncAge();
        const uint32_t timeout = pHandler->GetTimeout();
        const uint32_t age = uint32_t(pHandler->GetAge());
        // Counted wide, so the longest time-outs do not wrap into a short life.
        const uint64_t lifetime =
            timeout > kShortestLifetime ? uint64_t(timeout) + 2 : kShortestLifetime;
        // A time-out of 30 or 120 gives a life of 120 passes, one of 300 gives 302.
        const bool bPastLifetime = uint64_t(age) >= lifetime;
        // An unanswered handler with time-out 30 is due at age 30 but stays in the list until 120,
        // where its handle can still be found.
        if (age >= timeout && !pHandler->IsTimedOut() && !pHandler->IsAnswered()) {
            // Retired only after its time-out is reported: a closed handler would not report it.
            due.push_back(SDue{CBusyGuard(pHandler), bPastLifetime});
        } else if (bPastLifetime) {
            // The lifetime is not shorter than the time-out, so this handler was answered or timed
            // out before and has nothing left to report.
            m_vecLive.Erase(pHandler);
            RetireAged(pHandler);
        }
    }
    return true;
}

void CHandlerRegistry::RetireAged(CIfHandler *pHandler) {
    Retire(pHandler);
    // The age now counts passes in the retired list. Carried over, at 120 or more, it would
    // already exceed kRetiredPasses.
    pHandler->ResetAge();
}

void CHandlerRegistry::ReportTimeout(CIfHandler &handler) {
    m_csDeliver.Enter();
    // An answer may have been delivered since the handler was found due.
    if (!handler.IsTimedOut() && !handler.IsAnswered()) {
        const uint32_t now = GetTick();
        DebugLog("Handler Timeout: SN = ", handler.GetSN(),
                 ",UseTick:", now - handler.GetCreateTick(), " timeout:", handler.GetTimeout(),
                 "cur tick:", now);
        handler.OnTimeout();
    }
    // Many time-outs at once do not keep an answer waiting behind all of them.
    m_csDeliver.LeaveToWaiters();
}

void CHandlerRegistry::RunDeletionStep() {
    std::vector<CIfHandler *> unused;
    {
        CAutoLock guard(&m_csDead);
        // Every retired handler ages on every step: a busy one holds back only itself.
        const auto freed = [&](CIfHandler *pHandler) {
            pHandler->IncAge();
            // Starting from age 0, a handler rests for steps 1 to 20 and can go on the 21st; a
            // busy one is tried again on each later step.
            if (pHandler->GetAge() <= kRetiredPasses || pHandler->IsBusy()) return false;
            unused.push_back(pHandler);
            return true;
        };
        m_vecDead.erase(std::remove_if(m_vecDead.begin(), m_vecDead.end(), freed),
                        m_vecDead.end());
    }
    // Deleted after the lock is released, so destructors do not run under it.
    for (CIfHandler *pHandler : unused) delete pHandler;
}

size_t CHandlerRegistry::LiveCount() {
    CYieldingLock::CGuard guard(m_csLive);
    return m_vecLive.size();
}

size_t CHandlerRegistry::RetiredCount() {
    CAutoLock guard(&m_csDead);
    return m_vecDead.size();
}

unsigned CHandlerRegistry::SweepThreadProc(void *arg) {
    CHandlerRegistry *self = static_cast<CHandlerRegistry *>(arg);
    RunThreadWork("sweep", [self] { self->SweepThread(); });
    return 0;
}

void CHandlerRegistry::SweepThread() {
    for (;;) {
        {
            CAutoLock wake(&m_csWake);
            const uint32_t start = GetTick();
            for (;;) {
                // Tested under the wake lock before each wait, so a stop signalled during a pass
                // is not missed.
                if (m_bStop) return;
                // A wait can end early, so only the remainder is waited for: woken after 400 ms,
                // it waits another 600. Unsigned subtraction stays right when the tick count
                // wraps.
                const uint32_t elapsed = GetTick() - start;
                if (elapsed >= kSweepIntervalMs) break;
                m_condWake.Wait(m_csWake, int32_t(kSweepIntervalMs - elapsed));
            }
        }
        // Both steps run without the wake lock, which lets StopSweep set its flag while they work.
        RunTimeoutPass();
        RunDeletionStep();
    }
}

void CHandlerRegistry::ClearLive() {
    std::vector<CIfHandler *> unused;
    {
        CYieldingLock::CGuard guard(m_csLive);
        // With the list emptied under its lock, no lookup can take a new hold, so a handler that
        // is not busy stays that way until it is deleted below.
        for (CIfHandler *pHandler : m_vecLive.TakeAll()) {
            // A call still waits on it: it is deleted by the sweep once that call has left.
            if (pHandler->IsBusy())
                Retire(pHandler);
            else
                unused.push_back(pHandler);
        }
    }
    for (CIfHandler *pHandler : unused) delete pHandler;
}

void CHandlerRegistry::EndRetiredWork() {
    std::vector<CBusyGuard> retired;
    {
        CAutoLock guard(&m_csDead);
        retired.reserve(m_vecDead.size());
        for (CIfHandler *pHandler : m_vecDead) retired.emplace_back(pHandler);
    }
    // Waited for without the lock: a handler being retired meanwhile need not wait as well.
    for (CBusyGuard &hold : retired) hold->EndWork();
}

uint32_t CHandlerRegistry::OpenSessionRequest(ESessionRequest request, const Json::Value &command,
                                              uint32_t &sn) {
    return OpenSessionHandler(*this, request, command, sn);
}

void CHandlerRegistry::WithdrawSessionRequest(uint32_t handle) {
    CBusyGuard hold = Hold(handle);
    if (hold) DiscardHandler(hold.Get(), hold);
}
