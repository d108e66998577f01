/*
 * Keeps one plan per path and applies it around the service call: delays and errors before it, cut
 * or chunked bodies after it. Held requests wait on one condition variable shared by the paths;
 * Set and Stop wake them, and each rechecks its own path's change count. One mutex guards this
 * state, but services run outside it.
 */
#include "SimWebPlan.h"

#include <chrono>

#include <json/json.h>

#include "SimJsonAnswer.h"

namespace {

const size_t kChunks = 3;

std::vector<std::string> InChunks(const std::string &body) {
    std::vector<std::string> chunks;
    // Rounded up so that no fourth chunk arises: 10 bytes give 4, 4 and 2. Four bytes give only 2
    // and 2, an empty body none.
    const size_t size = (body.size() + kChunks - 1) / kChunks;
    for (size_t at = 0; at < body.size(); at += size) chunks.push_back(body.substr(at, size));
    return chunks;
}

SSimWebAnswer ErrorAnswer(int code) {
    Json::Value value(Json::objectValue);
    value["errorcode"] = code;
    value["errorcause"] = "simulated error";
    return SimJsonAnswer(value);
}

}  // namespace

void CSimWebPlans::Set(const std::string &path, const SSimWebPlan &plan) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_plans[path] = plan;
    ++m_changes[path];
    m_changed.notify_all();
}

SSimWebPlan CSimWebPlans::Get(const std::string &path) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_plans.find(path);
    return found == m_plans.end() ? SSimWebPlan() : found->second;
}

SSimWebAnswer CSimWebPlans::Answer(const std::string &path,
                                   const std::function<SSimWebAnswer()> &service) {
    SSimWebPlan plan;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto found = m_plans.find(path);
        // A copy taken before any wait: a request released by Set still follows its old plan, not
        // the new one.
        if (found != m_plans.end()) plan = found->second;
        if (plan.mode == SIM_WEB_LATE) Hold(lock, path, plan.nDelayMs);
        if (plan.mode == SIM_WEB_NONE) Hold(lock, path, -1);
    }
    if (plan.mode == SIM_WEB_ERROR) return ErrorAnswer(plan.nErrorCode);
    SSimWebAnswer answer = service();
    // An answer the service chunked itself passes unchanged, even under a broken plan.
    if (!answer.chunks.empty()) return answer;
    if (plan.mode == SIM_WEB_BROKEN) answer.strBody.resize(answer.strBody.size() / 2);
    if (plan.mode == SIM_WEB_CHUNKED) answer.chunks = InChunks(answer.strBody);
    return answer;
}

void CSimWebPlans::Stop() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bStopped = true;
    m_changed.notify_all();
}

size_t CSimWebPlans::Holds() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nHolds;
}

void CSimWebPlans::Hold(std::unique_lock<std::mutex> &lock, const std::string &path, int ms) {
    if (m_bStopped) return;
    ++m_nHolds;
    // Comparing counts instead of plans means that setting the same plan again also releases the
    // request.
    const uint64_t changes = m_changes[path];
    auto released = [&] { return m_bStopped || m_changes[path] != changes; };
    if (ms < 0)
        m_changed.wait(lock, released);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), released);
}
