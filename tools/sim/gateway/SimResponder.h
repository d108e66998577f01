// How the simulator's services answer: at once, late, twice, with an error code or not at
// all, chosen per module and operation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <json/json.h>

#include "SimFrame.h"
#include "SimGateway.h"

enum ESimAnswerMode { SIM_ANSWER_NOW, SIM_ANSWER_LATE, SIM_ANSWER_TWICE, SIM_ANSWER_ERROR,
                      SIM_ANSWER_NONE };

struct SSimAnswerPlan {
    ESimAnswerMode mode = SIM_ANSWER_NOW;
    int nDelayMs = 0;    // SIM_ANSWER_LATE
    int nErrorCode = 0;  // SIM_ANSWER_ERROR: the answer carries only this "errorcode"
};

class CSimResponder {
public:
    explicit CSimResponder(CSimGateway &gateway);
    // Late answers still pending are dropped.
    ~CSimResponder();
    CSimResponder(const CSimResponder &) = delete;
    CSimResponder &operator=(const CSimResponder &) = delete;

    void SetPlan(const std::string &module, const std::string &operation, SSimAnswerPlan plan);
    SSimAnswerPlan Plan(const std::string &module, const std::string &operation);
    // Answers the request with {"module","operation","response"} under its SN and server id,
    // on its connection (CSimGateway::Reply), as the plan for its module and operation says;
    // "errorcode" 0 is added when the response has none.
    void Answer(const SimFrame &request, const std::string &module, const std::string &operation,
                Json::Value response);
    // A message with SN 0 from the server type of `module`.
    bool Push(const Json::Value &message);

private:
    struct SLate {
        Json::Value message;
        SimFrame request;
    };
    void LateLoop();

    CSimGateway &m_gateway;
    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    std::map<std::pair<std::string, std::string>, SSimAnswerPlan> m_plans;
    std::multimap<std::chrono::steady_clock::time_point, SLate> m_late;
    bool m_bStopping;
    std::thread m_lateThread;
};

// The frame id a push of this module travels with: its server type in the high half.
uint32_t SimServerIdOf(const std::string &module);
