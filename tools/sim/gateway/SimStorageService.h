// Storage behind the gateway: the calendar of the days that hold recorded files, per device.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "SimResponder.h"
#include "SimService.h"

class CSimStorageService : public CSimService {
public:
    explicit CSimStorageService(CSimResponder &responder) : m_responder(responder) {}

    // Answers "storm"/"getcalendar" with {"calendar": the days of the request's "devid"} and
    // the request's query members echoed.
    bool OnRequest(const SimFrame &frame, const std::string &module, const std::string &operation,
                   const Json::Value &parameter) override;

    void SetCalendar(const std::string &devid, const Json::Value &days);

private:
    CSimResponder &m_responder;
    std::mutex m_mutex;  // guards m_calendars
    std::map<std::string, Json::Value> m_calendars;
};
