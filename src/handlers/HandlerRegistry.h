// The one registry of live and retired handlers, and its sweep thread that ages them, reports
// their time-outs, retires and deletes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include <json/json.h>

#include "handlers/BusyGuard.h"
#include "handlers/LiveHandlers.h"
#include "session/Session.h"
#include "session/SessionHandlers.h"
#include "support/Lock.h"
#include "support/Thread.h"
#include "support/YieldingLock.h"

// Its locks are ranked in support/LockRanks.h (after the session's start and stop, its delayed
// tasks and its registration step, before its link and callback queue). Answers and
// time-outs are delivered with the live list let go, to handlers held busy, so that requests
// made and closed meanwhile need not wait and a handler being delivered to is never deleted.
// Every operation may be called from any thread; a null handler is ignored.
class CHandlerRegistry : public ISessionHandlers {
public:
    CHandlerRegistry();
    // Stops the sweep, then deletes every handler that no call uses.
    ~CHandlerRegistry();
    CHandlerRegistry(const CHandlerRegistry &) = delete;
    CHandlerRegistry &operator=(const CHandlerRegistry &) = delete;

    // The session the handlers and commands reach; given once, when the library's objects are
    // assembled.
    void ConnectSession(ISession &session) { m_pSession = &session; }
    ISession &Session() const { return *m_pSession; }

    // Gives the handler its context (CIfHandler::JoinRegistry) and makes it live.
    void Add(CIfHandler *pHandler);
    // Takes the handler out of the live list; false when it was not there.
    bool Remove(CIfHandler *pHandler);
    bool Contains(const CIfHandler *pHandler);
    // The live handler with this handle, held busy by the guard (taken under the live-list
    // lock, so the handler cannot go away between lookup and hold); empty for 0 or unknown.
    CBusyGuard Hold(uint32_t handle);
    // Hands a gateway answer to the live handlers waiting for its SN, in creation order, the
    // last one by move; a handler closed meanwhile drops it.
    void DeliverAnswer(uint32_t sn, Json::Value answer) override;
    bool DeliverAnswerText(uint32_t sn, const char *text, uint32_t length) override;
    bool CallersWaiting() const override { return m_nQueuingHandlers.load() > 0; }
    // For a caller about to block on the handler that it made for its request and told
    // nobody of: the request's answers are queued for it (CIfHandler::QueuesAnswers).
    void QueueAnswersForCaller(CIfHandler &handler);
    // Run by that caller: delivers the queued answers as DeliverAnswer would have, parsing
    // those that came as text on the caller's thread. `bLast` ends the queuing: what comes
    // later is delivered by the session's thread.
    void DeliverQueuedAnswers(CIfHandler &handler, bool bLast);
    uint32_t OpenSessionRequest(ESessionRequest request, const Json::Value &command,
                                uint32_t &sn) override;
    void WithdrawSessionRequest(uint32_t handle) override;
    // Ends the waits on the live handlers answered through the gateway (a stop of the session)
    // or on every live handler (a stop of the library) with `result`: CIfHandler::EndWaits.
    void EndGatewayWaits(int32_t result);
    void EndAllWaits(int32_t result);
    // Closes the handler and queues it for deletion.
    void Retire(CIfHandler *pHandler);

    // Starts the sweep thread unless it runs.
    void StartSweep();
    // Ends the sweep thread (waiting for it), then deletes the live handlers; those that a
    // call still uses are retired instead. Every handler's own threads have ended when it
    // returns, the retired handlers' included.
    void StopSweep();
    bool IsSweeping();

    // The sweep's two steps, run by its thread about once a second, in this order. The pass
    // ages the live handlers in slices, letting the live list go between them.
    void RunTimeoutPass();
    // Deletes every retired handler that no call uses and that has rested its passes.
    void RunDeletionStep();

    size_t LiveCount();
    size_t RetiredCount();

private:
    static unsigned SweepThreadProc(void *arg);
    void SweepThread();
    void EndWaits(int32_t result, bool bGatewayOnly);
    // Empties the live list: busy handlers are retired, the others deleted.
    void ClearLive();
    // Ends the work of every retired handler (CIfHandler::EndWork), each held busy meanwhile.
    void EndRetiredWork();
    // A handler whose time-out is to be reported, held until it is.
    struct SDue {
        CBusyGuard hold;
        bool bPastLifetime;  // retired once its time-out is reported
    };
    // Under m_csLive: ages the walk's next slice of handlers, retires those past their
    // lifetime and gives those due a time-out; false once the walk is through.
    bool AgeSlice(std::vector<SDue> &due);
    // Under m_csLive, for a handler just taken out of the live list at the end of its life.
    void RetireAged(CIfHandler *pHandler);
    // Under m_csDeliver: hands the answer over unless the handler has one; false when it had
    // (the repeat is dropped).
    bool HandOver(CIfHandler &handler, uint32_t sn, Json::Value &answer, bool bMove);
    // Reports the time-out unless an answer or a time-out came first.
    void ReportTimeout(CIfHandler &handler);

    ISession *m_pSession;
    CLiveHandlers m_vecLive;
    std::deque<CIfHandler *> m_vecDead;
    CYieldingLock m_csLive{ELockRank::LiveHandlers};
    CLock m_csDead{ELockRank::RetiredHandlers};
    // Answers and time-outs are delivered under it, one at a time: a handler never takes both
    // at once, nor a time-out after its answer. Never taken while m_csLive is held.
    CYieldingLock m_csDeliver{ELockRank::Delivery};
    // Handlers whose answers are queued for their caller.
    std::atomic<int32_t> m_nQueuingHandlers;
    // One time-out pass at a time.
    CLock m_csPass{ELockRank::TimeoutPass};
    std::atomic<bool> m_bStop;
    THREAD_HANDLE m_hThread;
    // Serialises StartSweep and StopSweep.
    CLock m_csThread{ELockRank::SweepLife};
    // The sweep thread waits on it between passes; StopSweep wakes it.
    CLock m_csWake{ELockRank::SweepWake};
    CCondition m_condWake;
};
