// The base of every request and stream handler: one pending request or open stream, found by
// the SN of its request (answers) and by its handle (the application).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include <json/json.h>

#include "session/Session.h"
#include "support/Lock.h"
#include "support/RequestOptions.h"

class CHandlerRegistry;

// An answer kept for the caller that waits for it: the text as it came, or the message that
// the session parsed already.
struct SQueuedAnswer {
    std::string text;
    Json::Value message;
    bool bParsed = false;
};

// Where a handler's answer comes from: the gateway, read by the connect thread, or a thread of
// the handler's own (the web queries).
enum EAnswerSource { ANSWER_FROM_GATEWAY, ANSWER_FROM_OWN_THREAD };

class CIfHandler {
public:
    // Create handlers with CreateHandler (HandlerFactory.h): a handler joins the registry only
    // once it is fully built.
    explicit CIfHandler(uint32_t sn, EAnswerSource source = ANSWER_FROM_GATEWAY);
    CIfHandler(const CIfHandler &) = delete;
    CIfHandler &operator=(const CIfHandler &) = delete;

    // Given by the registry that the handler joins as it is made (CreateHandler): the registry
    // and the session it serves.
    void JoinRegistry(CHandlerRegistry &registry, ISession *pSession);
    CHandlerRegistry &Registry() const { return *m_pRegistry; }
    ISession &Session() const { return *m_pSession; }

    // The operations in their fixed slot order.
    virtual ~CIfHandler();
    // Takes "callback", "userdata", "timeout" (8 when absent) and the command name.
    virtual void ParseCommand(const Json::Value &command);
    // Stores an answer and, once accepted, delivers its payload. Taken by value: the one
    // handler waiting for an answer is given it by move.
    virtual void OnResponse(Json::Value answer);
    // False drops the answer.
    virtual bool CheckResponse(const Json::Value &answer);
    // Keeps the slot; nothing calls it.
    virtual void Reserved(uint32_t value);
    // Reports the time-out once.
    virtual void OnTimeout();
    // 206 timed out, 200 no answer, 202 buffer too small, else the answer's "errorcode".
    virtual int32_t GetResult(char *pBuffer, uint32_t nSize, int32_t *pnExtra);
    // GetResult once the handler is answered or timed out, 206 when `seconds` pass first; the
    // result given to EndWaits as soon as it is given.
    virtual int32_t WaitResult(char *pBuffer, uint32_t nSize, int32_t *pnExtra, int32_t seconds);
    // Answers are ignored from now on; harmless twice.
    virtual void Close();
    virtual int32_t GetAge();
    virtual void IncAge();
    virtual uint32_t GetSN();
    virtual void ResetAge();
    virtual void SetTimeout(uint32_t nTimeout);
    virtual bool IsAnswered();
    virtual uint32_t GetTimeout();
    virtual bool IsTimedOut();
    // A count of the calls using the handler: true adds one, false takes one away.
    virtual void SetBusy(bool bBusy);
    virtual bool IsBusy();
    virtual void SetUseCB(bool bUseCB);
    virtual bool IsUseCB();
    // Queues {"key":..., "response": payload} as kind 10 for the handler's callback, or the
    // session's default one.
    virtual void Deliver(const Json::Value &payload);
    virtual int32_t GetExtra();
    // Closes the handler and waits until no thread of its own works for it any more: for
    // "uninit", which ends every handler's work, the retired handlers' too. Not to be called
    // from such a thread.
    virtual void EndWork();

    // While a caller blocks on the handler it made for its request, it reads that request's
    // answers on its own thread: the registry queues them here in the order they came, and
    // the caller's wait delivers them. The registry switches it on before the request goes
    // out, and off under its delivery lock, which every queuing holds.
    bool QueuesAnswers() const { return m_bQueueAnswers.load(); }
    // Wakes the waiter.
    void QueueAnswer(SQueuedAnswer &&answer);
    std::deque<SQueuedAnswer> TakeQueuedAnswers();

    // Nothing will answer the handler any more (its handle was closed, or the session or the
    // library that would answer it stopped): a wait on it ends at once with `result`, and so
    // does every later one. The first result given holds.
    void EndWaits(int32_t result);
    EAnswerSource GetAnswerSource() const { return m_eAnswerSource; }

    // What ParseCommand takes, read already.
    void ApplyOptions(const SRequestOptions &options);
    bool IsClosed() const { return m_bClosed.load(); }
    uint32_t GetCreateTick() const { return m_dwCreateTick; }
    // Given by the registry when the handler joins the live list.
    uint32_t GetHandle() const { return m_nHandle.load(); }
    void SetHandle(uint32_t handle) { m_nHandle = handle; }

protected:
    // Stores the answer unless the handler is closed or timed out; false when it was ignored.
    bool StoreAnswer(Json::Value &&answer);
    // What OnResponse does once the answer is checked: stores it, then an answer the check
    // refused is logged and dropped, an accepted one delivered.
    void FinishResponse(Json::Value &&answer, bool bAccepted);
    // Marks the stored answer accepted, wakes the waiters and gives its payload, which stays
    // as it is until the next answer is stored; null when the handler was closed or timed out
    // meanwhile.
    const Json::Value *AcceptAnswer();
    // Sets the time-out mark; false when it was set already.
    bool MarkTimedOut();
    // Wakes the waiters of WaitResult: a subclass whose result changed in its own way.
    void NotifyWaiters();
    std::string GetKey();
    // The callback and user data a delivery goes to; a null callback when there is none.
    void ChooseCallback(uintptr_t &callback, uintptr_t &userData);

    const uint32_t m_nSN;
    std::atomic<bool> m_bAnswered;
    std::atomic<bool> m_bClosed;
    std::atomic<int32_t> m_nAge;
    std::atomic<bool> m_bTimedOut;
    std::atomic<uint32_t> m_nTimeout;
    std::atomic<int32_t> m_nBusy;
    std::atomic<bool> m_bUseCB;
    std::atomic<uintptr_t> m_nCallback;
    std::atomic<uintptr_t> m_nUserData;
    const uint32_t m_dwCreateTick;
    const EAnswerSource m_eAnswerSource;

private:
    CHandlerRegistry *m_pRegistry = nullptr;
    ISession *m_pSession = nullptr;
    // Only the registry switches queuing, as it counts the handlers that queue.
    friend class CHandlerRegistry;
    void SetQueueAnswers(bool bQueue) { m_bQueueAnswers = bQueue; }

    // The answer and the key are reached through the operations above only: they are locked.
    Json::Value m_jResult;  // under m_csResult
    std::string m_strKey;   // under m_csResult
    std::atomic<uint32_t> m_nHandle;
    // Guards m_jResult, m_strKey and changes of the change count; never held while anything
    // else is called.
    CLock m_csResult{ELockRank::HandlerResult};
    CCondition m_condResult;
    // Read without the lock by a caller looking for its answer before it sleeps.
    std::atomic<uint64_t> m_nChanges;
    std::atomic<bool> m_bQueueAnswers;
    std::deque<SQueuedAnswer> m_queuedAnswers;  // under m_csResult
    // What EndWaits gave, or kWaitsGoOn.
    std::atomic<int32_t> m_nWaitsEnd;
};
