// How the simulator's web services answer: at once, late, with an error code, with a broken
// body, chunked, or not at all, chosen per path.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "SimWebServer.h"

enum ESimWebMode { SIM_WEB_NOW, SIM_WEB_LATE, SIM_WEB_ERROR, SIM_WEB_BROKEN, SIM_WEB_CHUNKED,
                   SIM_WEB_NONE };

struct SSimWebPlan {
    ESimWebMode mode = SIM_WEB_NOW;
    int nDelayMs = 0;    // SIM_WEB_LATE
    int nErrorCode = 0;  // SIM_WEB_ERROR: the answer is {"errorcode": this, "errorcause": ...}
};

class CSimWebPlans {
public:
    // From now on; requests held by the path's previous plan are let go (and answered).
    void Set(const std::string &path, const SSimWebPlan &plan);
    SSimWebPlan Get(const std::string &path) const;

    // The answer to a request for `path`: a late one after its delay, an unanswered one only
    // once the plan changes or the plans stop; then the service's answer, disturbed as the
    // plan says (a broken body is cut in half, a chunked one goes out in three chunks).
    SSimWebAnswer Answer(const std::string &path, const std::function<SSimWebAnswer()> &service);

    // Lets every held request go at once and holds none from now on, so the server can stop.
    void Stop();
    // How many requests have been held so far (late or unanswered).
    size_t Holds() const;

private:
    // Waits `ms` (forever when negative) or until the plan of `path` changes or the plans stop.
    void Hold(std::unique_lock<std::mutex> &lock, const std::string &path, int ms);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, SSimWebPlan> m_plans;
    std::map<std::string, uint64_t> m_changes;  // by path: how often its plan was set
    bool m_bStopped = false;
    size_t m_nHolds = 0;
};
