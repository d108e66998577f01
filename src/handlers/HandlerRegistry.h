// The one registry of live and retired handlers, and its sweep thread that ages them, reports
// their time-outs, retires and deletes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include <json/json.h>

#include "handlers/BusyGuard.h"
#include "handlers/LiveHandlers.h"
#include "support/Lock.h"
#include "support/Thread.h"

// Lock order: m_csLive, then m_csDead, then the session's locks (answers and time-outs are
// delivered while m_csLive is held). Every operation may be called from any thread; a null
// handler is ignored.
class CHandlerRegistry {
public:
    CHandlerRegistry();
    // Stops the sweep, then deletes every handler that no call uses.
    ~CHandlerRegistry();
    CHandlerRegistry(const CHandlerRegistry &) = delete;
    CHandlerRegistry &operator=(const CHandlerRegistry &) = delete;

    void Add(CIfHandler *pHandler);
    // Takes the handler out of the live list; false when it was not there.
    bool Remove(CIfHandler *pHandler);
    bool Contains(const CIfHandler *pHandler);
    // The live handler with this handle, held busy by the guard (taken under the live-list
    // lock, so the handler cannot go away between lookup and hold); empty for 0 or unknown.
    CBusyGuard Hold(uint32_t handle);
    // Hands a gateway answer to the live handlers waiting for its SN, in creation order.
    void Dispatch(uint32_t sn, const Json::Value &answer);
    // Closes the handler and queues it for deletion.
    void Retire(CIfHandler *pHandler);

    // Starts the sweep thread unless it runs.
    void StartSweep();
    // Ends the sweep thread (waiting for it), then deletes the live handlers; those that a
    // call still uses are retired instead.
    void StopSweep();
    bool IsSweeping();

    // The sweep's two steps, run by its thread about once a second, in this order.
    void RunTimeoutPass();
    // Deletes every retired handler that no call uses and that has rested its passes.
    void RunDeletionStep();

    size_t LiveCount();
    size_t RetiredCount();

private:
    static unsigned SweepThreadProc(void *arg);
    void SweepThread();
    // Empties the live list: busy handlers are retired, the others deleted.
    void ClearLive();

    CLiveHandlers m_vecLive;
    std::deque<CIfHandler *> m_vecDead;
    CLock m_csLive;
    CLock m_csDead;
    std::atomic<bool> m_bStop;
    THREAD_HANDLE m_hThread;
    // Serialises StartSweep and StopSweep.
    CLock m_csThread;
    // The sweep thread waits on it between passes; StopSweep wakes it.
    CLock m_csWake;
    CCondition m_condWake;
};

// The library's one registry; it is built with the library's other process-wide objects.
CHandlerRegistry &GetHandlerRegistry();
