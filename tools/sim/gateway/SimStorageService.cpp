/*
 * Answers calendar requests from a map that SetCalendar fills, replacing a device's earlier days;
 * one mutex lets the two run on different threads.
 */
#include "SimStorageService.h"

bool CSimStorageService::OnRequest(const SimFrame &frame, const std::string &module,
                                   const std::string &operation, const Json::Value &parameter) {
    if (module != "storm" || operation != "getcalendar") return false;
    Json::Value response(Json::objectValue);
    // A member the request lacks is echoed as null, so the four keys are present in each response.
    for (const char *name : {"filetype", "streamtype", "calendartype", "querytime"})
        response[name] = parameter.get(name, Json::Value());
    {
        // The lock ends before Answer, so the responder is not called under m_mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_calendars.find(SimTextOf(parameter, "devid"));
        response["calendar"] =
            found == m_calendars.end() ? Json::Value(Json::arrayValue) : found->second;
    }
    m_responder.Answer(frame, module, operation, std::move(response));
    return true;
}

void CSimStorageService::SetCalendar(const std::string &devid, const Json::Value &days) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calendars[devid] = days;
}
