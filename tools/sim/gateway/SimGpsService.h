// GPS behind the gateway: dynamic subscriptions per user with a stream of positions, and the
// last position of each device.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "SimResponder.h"
#include "SimService.h"

class CSimGpsService : public CSimService {
public:
    explicit CSimGpsService(CSimResponder &responder) : m_responder(responder) {}

    bool OnRequest(const SimFrame &frame, const std::string &module, const std::string &operation,
                   const Json::Value &parameter) override;

    // Keeps the device's last position and, while anyone subscribes, pushes it ("pa", class 0).
    bool AddPosition(const std::string &devid, const Json::Value &gps);
    // The last "subgps" parameter of the user; null once unsubscribed.
    Json::Value Subscription(const std::string &user);

private:
    Json::Value LastPositions(const Json::Value &parameter);

    CSimResponder &m_responder;
    std::mutex m_mutex;  // guards everything below
    std::map<std::string, Json::Value> m_subscriptions;
    std::map<std::string, Json::Value> m_positions;
};
