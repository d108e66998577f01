/*
 * Sends the services' answers through the gateway, bent by a plan per module and operation: left
 * out, replaced by an error, sent twice or delayed. Delayed answers wait in a queue ordered by due
 * time, which a thread of its own empties. The mutex guards plans, queue and stop flag, and is
 * released before anything is sent.
 */
#include "SimResponder.h"

// The thread uses the mutex, the queue and the condition variable at once, so they must be
// declared before it in the class.
CSimResponder::CSimResponder(CSimGateway &gateway)
    : m_gateway(gateway), m_bStopping(false), m_lateThread(&CSimResponder::LateLoop, this) {}

CSimResponder::~CSimResponder() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the loop's test and
        // its wait, where the wake-up would be lost. Answers still queued are dropped.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    m_lateThread.join();
}

void CSimResponder::SetPlan(const std::string &module, const std::string &operation,
                            SSimAnswerPlan plan) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_plans[std::make_pair(module, operation)] = plan;
}

SSimAnswerPlan CSimResponder::Plan(const std::string &module, const std::string &operation) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_plans.find(std::make_pair(module, operation));
    return found == m_plans.end() ? SSimAnswerPlan() : found->second;
}

void CSimResponder::Answer(const SimFrame &request, const std::string &module,
                           const std::string &operation, Json::Value response) {
    const SSimAnswerPlan plan = Plan(module, operation);
    if (plan.mode == SIM_ANSWER_NONE) return;
    if (plan.mode == SIM_ANSWER_ERROR) {
        response = Json::Value(Json::objectValue);
        response["errorcode"] = plan.nErrorCode;
    }
    // A code that the service set itself is kept; otherwise the answer reports success.
    if (!response.isMember("errorcode")) response["errorcode"] = 0;
    Json::Value message(Json::objectValue);
    message["module"] = module;
    message["operation"] = operation;
    message["response"] = std::move(response);
    if (plan.mode == SIM_ANSWER_LATE) {
        const auto due =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(plan.nDelayMs);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Message and request are stored as copies, since the caller's frame may be gone when
            // the answer is due.
            m_late.emplace(due, SLate{message, request});
        }
        // The new answer may be due before the one the thread is sleeping for, so it has to look
        // again.
        m_wake.notify_all();
        return;
    }
    m_gateway.Reply(request, message);
    if (plan.mode == SIM_ANSWER_TWICE) m_gateway.Reply(request, message);
}

bool CSimResponder::Push(const Json::Value &message) {
    return m_gateway.Push(message, 0, SimServerIdOf(message.get("module", "").asString()));
}

void CSimResponder::LateLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStopping) {
        if (m_late.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_late.begin()->first;
        // The queue is examined afresh after each wake-up, which may come from an earlier answer,
        // from the destructor or from nothing at all.
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        // Copied out before the entry is erased, so that the reply can be sent with the lock
        // released and does not hold up Answer or SetPlan.
        const SLate late = m_late.begin()->second;
        m_late.erase(m_late.begin());
        lock.unlock();
        m_gateway.Reply(late.request, late.message);
        lock.lock();
    }
}

// The server's number fills the upper 16 bits and the lower ones stay 0: "ap" gives 0x6173 << 16 =
// 0x61730000. A module not named here, or an empty name, gets the gate server's id.
uint32_t SimServerIdOf(const std::string &module) {
    const uint32_t kAlarmServer = 0x6173, kGateServer = 0x6367, kOnlineServer = 0x6F73;
    if (module == "ols") return kOnlineServer << 16;
    if (module == "alarmpub" || module == "ap") return kAlarmServer << 16;
    return kGateServer << 16;
}
