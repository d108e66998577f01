// The alarm server: alarm subscriptions kept per user, alarm records it holds, pushes and
// pages out, deal notices, and the alarm-receiving and push registrations.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SimResponder.h"
#include "SimService.h"

// The push of one alarm record ("pubevent", format 1).
Json::Value SimAlarmPush(const Json::Value &record);

class CSimAlarmService : public CSimService {
public:
    explicit CSimAlarmService(CSimResponder &responder) : m_responder(responder) {}

    bool OnRequest(const SimFrame &frame, const std::string &module, const std::string &operation,
                   const Json::Value &parameter) override;

    // Holds the record for the stored-alarm queries and, when `bPush`, pushes it
    // ("pubevent", format 1) to the newest connection.
    bool AddAlarm(const Json::Value &record, bool bPush);
    // {"gidl", "didl", "alarmtypel"} that the user subscribed to.
    Json::Value Subscriptions(const std::string &user);
    // The last "regalarm" / "regpush" parameter of the user; null once unregistered.
    Json::Value Receiving(const std::string &user);
    Json::Value Pushing(const std::string &user);
    // The records held, dealt ones marked with "dealtype".
    std::vector<Json::Value> Alarms();

private:
    struct SSubscription {
        Json::Value gidl{Json::arrayValue};
        Json::Value didl{Json::arrayValue};
        Json::Value alarmtypel{Json::arrayValue};
    };
    void ChangeSubscription(const Json::Value &parameter, bool bAdd);
    Json::Value Page(const Json::Value &parameter);
    void Deal(const Json::Value &parameter);

    CSimResponder &m_responder;
    std::mutex m_mutex;  // guards everything below
    std::map<std::string, SSubscription> m_subscriptions;
    std::map<std::string, Json::Value> m_receiving;
    std::map<std::string, Json::Value> m_pushing;
    std::vector<Json::Value> m_alarms;
};
