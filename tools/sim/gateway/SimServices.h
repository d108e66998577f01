// The services behind the simulator's gateway (alarms, GPS, device-online, storage, operator
// notices), answering the library's requests as their plans say.
#pragma once

#include <functional>

#include "SimAlarmService.h"
#include "SimGpsService.h"
#include "SimOnlineService.h"
#include "SimResponder.h"
#include "SimStorageService.h"

class CSimServices {
public:
    explicit CSimServices(CSimGateway &gateway);
    // Leaves the gateway's frames alone again.
    ~CSimServices();
    CSimServices(const CSimServices &) = delete;
    CSimServices &operator=(const CSimServices &) = delete;

    // Answers the gateway's frames from now on; `also` (when given) sees each frame first.
    void Attach(std::function<void(const SimFrame &)> also = nullptr);

    CSimResponder &Responder() { return m_responder; }
    CSimAlarmService &Alarms() { return m_alarms; }
    CSimGpsService &Gps() { return m_gps; }
    CSimOnlineService &Online() { return m_online; }
    CSimStorageService &Storage() { return m_storage; }

    // An operator notice ("opmgr"/"mnotify") with this "parameter".
    bool PushNotice(const Json::Value &parameter);

private:
    void OnFrame(const SimFrame &frame, const Json::Value &message);

    CSimGateway &m_gateway;
    CSimResponder m_responder;
    CSimAlarmService m_alarms;
    CSimGpsService m_gps;
    CSimOnlineService m_online;
    CSimStorageService m_storage;
};
