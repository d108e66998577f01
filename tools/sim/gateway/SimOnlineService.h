// Device-online status behind the gateway: the status of each device, the registrations for
// its changes, and the status query.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "SimResponder.h"
#include "SimService.h"

class CSimOnlineService : public CSimService {
public:
    explicit CSimOnlineService(CSimResponder &responder) : m_responder(responder) {}

    bool OnRequest(const SimFrame &frame, const std::string &module, const std::string &operation,
                   const Json::Value &parameter) override;

    // Sets the device's status and, while anyone is registered, pushes the change
    // ("updateols", format 1).
    bool SetStatus(const std::string &devid, int status);
    bool IsRegistered(const std::string &user);

private:
    // {"z": 1, "data": {"terid", "status"}} for these devices (every known one when null).
    Json::Value StatusOf(const Json::Value &devids);

    CSimResponder &m_responder;
    std::mutex m_mutex;  // guards everything below
    std::map<std::string, int> m_status;
    std::set<std::string> m_registered;
};
