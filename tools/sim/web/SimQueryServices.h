// The simulator's web query services: record calendars, existence lists, file lists,
// black-box detail, event times and cases per terminal, the untreated alarms, the client alarm
// strategy and the alarm deal reasons. Every service but the strategy wants a key that the key
// service handed out (or was given); a wrong one gets errorcode SIM_QUERY_BAD_KEY.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "SimKeyService.h"
#include "SimWebServer.h"

const int32_t SIM_QUERY_BAD_KEY = 4;

// The recordings of one terminal, each a list whose entries carry their date or time:
//   "video":    [{"date": "2024-05-02", "filetype": 1}, ...]   filetype 2: alarm recordings
//   "blackbox": ["2024-05-02", ...]
//   "files":    [{"chn": 1, "filetype": 1, "starttime": "...", "endtime": "..."}, ...]
//   "detail":   [{"time": "...", ...}, ...]
//   "events":   ["2024-05-02 08:10:00", ...]
//   "cases":    [{"time": "...", ...}, ...]
// A query gives the entries of its time range ("starttime" to "endtime", compared as texts on
// the length of the entry's own date or time).
class CSimQueryServices {
public:
    // Serves on the server from now on; the services may go before the server does.
    CSimQueryServices(CSimWebServer &server, CSimKeyService &keys);

    void SetRecords(const std::string &terid, const Json::Value &records);
    void SetStrategy(const Json::Value &strategy);
    void SetDealReasons(const Json::Value &reasons);
    // The untreated alarms, records with "devid"; a query with a non-empty "idlist" gets
    // those of its devices.
    void SetUntreatedAlarms(const std::vector<Json::Value> &alarms);

private:
    struct SState;
    std::shared_ptr<SState> m_pState;
};
