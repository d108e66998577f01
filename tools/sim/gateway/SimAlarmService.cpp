/*
 * Answers the requests of the alarm module and keeps their state in memory. OnRequest picks the
 * action by operation name, lets a helper change or read the state, and sends one response through
 * the responder; AddAlarm and Deal also push messages on their own. One mutex guards the
 * subscriptions, registrations and alarm records, and it is released before anything is sent.
 */
#include "SimAlarmService.h"

#include <algorithm>

namespace {

const char kModule[] = "alarmpub";

// Adds each element of `items` not yet in `list`, or takes each out of it.
void Merge(Json::Value &list, const Json::Value &items, bool bAdd) {
    // Built in a new array, so the order is kept. Adding [2, 3, 3] to [1, 2] gives [1, 2, 3];
    // taking the same items out gives [1]. Values of different types differ, so "7" does not match
    // 7.
    Json::Value result(Json::arrayValue);
    for (const Json::Value &kept : list)
        if (bAdd || std::find(items.begin(), items.end(), kept) == items.end()) result.append(kept);
    if (bAdd)
        for (const Json::Value &item : items)
            if (std::find(result.begin(), result.end(), item) == result.end()) result.append(item);
    list = result;
}

std::string UserOf(const Json::Value &parameter) { return SimTextOf(parameter, "userid"); }

}  // namespace

bool CSimAlarmService::OnRequest(const SimFrame &frame, const std::string &module,
                                 const std::string &operation, const Json::Value &parameter) {
    // False means the request was not handled and nothing was sent; an unknown operation of this
    // module ends the same way.
    if (module != kModule) return false;
    // Operations that only change state answer with this empty object.
    Json::Value response(Json::objectValue);
    if (operation == "addalarmsub" || operation == "delalarmsub") {
        ChangeSubscription(parameter, operation == "addalarmsub");
    } else if (operation == "qalarmsub") {
        response = Subscriptions(UserOf(parameter));
    } else if (operation == "queryalarm") {
        response = Page(parameter);
    } else if (operation == "dealalarm") {
        Deal(parameter);
    } else if (operation == "regalarm" || operation == "unregalarms") {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Unregistering stores null instead of erasing the entry; Receiving returns null for both
        // cases.
        m_receiving[UserOf(parameter)] = operation == "regalarm" ? parameter : Json::Value();
    } else if (operation == "regpush" || operation == "unregpush") {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pushing[UserOf(parameter)] = operation == "regpush" ? parameter : Json::Value();
    } else {
        return false;
    }
    m_responder.Answer(frame, module, operation, std::move(response));
    return true;
}

void CSimAlarmService::ChangeSubscription(const Json::Value &parameter, bool bAdd) {
    std::lock_guard<std::mutex> guard(m_mutex);
    SSubscription &subscription = m_subscriptions[UserOf(parameter)];
    Merge(subscription.gidl, SimArrayOf(parameter, "gidl"), bAdd);
    Merge(subscription.didl, SimArrayOf(parameter, "didl"), bAdd);
    Merge(subscription.alarmtypel, SimArrayOf(parameter, "alarmtypel"), bAdd);
}

Json::Value CSimAlarmService::Subscriptions(const std::string &user) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Indexing creates an entry for an unknown user, who then gets three empty arrays.
    const SSubscription &subscription = m_subscriptions[user];
    Json::Value result(Json::objectValue);
    result["gidl"] = subscription.gidl;
    result["didl"] = subscription.didl;
    result["alarmtypel"] = subscription.alarmtypel;
    return result;
}

// With 25 records, a curcount of 10 and a pageindex of 2, the page starts at 20 and holds the last
// 5. Negative values become 0, and a page past the end is empty while "total" still says 25.
Json::Value CSimAlarmService::Page(const Json::Value &parameter) {
    const int count = std::max(0, SimIntOf(parameter, "curcount", 100));
    const int index = std::max(0, SimIntOf(parameter, "pageindex", 0));
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value page(Json::arrayValue);
    const size_t first = size_t(index) * size_t(count);
    for (size_t i = first; i < m_alarms.size() && i < first + size_t(count); ++i)
        page.append(m_alarms[i]);
    Json::Value response(Json::objectValue);
    response["d"] = page;
    response["total"] = Json::UInt64(m_alarms.size());
    response["pageindex"] = index;
    return response;
}

// Marks each held record whose alarmid is listed, then pushes a notice. The notice goes out even
// when no record matched, and before the answer to the request.
void CSimAlarmService::Deal(const Json::Value &parameter) {
    const Json::Value ids = SimArrayOf(parameter, "alarmidl");
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (Json::Value &alarm : m_alarms)
            if (std::find(ids.begin(), ids.end(), alarm.get("alarmid", Json::Value())) != ids.end())
                alarm["dealtype"] = parameter.get("dealtype", 0);
    }
    Json::Value notice(Json::objectValue);
    notice["user"] = UserOf(parameter);
    notice["aidl"] = ids;
    notice["dealtype"] = parameter.get("dealtype", 0);
    notice["markinfo"] = SimTextOf(parameter, "alarmdes");
    Json::Value message(Json::objectValue);
    message["module"] = kModule;
    message["operation"] = "notilyalarm";
    message["response"] = notice;
    m_responder.Push(message);
}

Json::Value SimAlarmPush(const Json::Value &record) {
    Json::Value message(Json::objectValue);
    message["module"] = kModule;
    message["operation"] = "pubevent";
    message["parameter"]["z"] = 1;
    // jsoncpp turns the null member into an array on append, so "d" is a list of one record.
    message["parameter"]["d"].append(record);
    return message;
}

// The record is stored before the push, so a query prompted by the push finds it. It stays held
// when the push fails, and only then is the result false.
bool CSimAlarmService::AddAlarm(const Json::Value &record, bool bPush) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_alarms.push_back(record);
    }
    return !bPush || m_responder.Push(SimAlarmPush(record));
}

Json::Value CSimAlarmService::Receiving(const std::string &user) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_receiving.find(user);
    return found == m_receiving.end() ? Json::Value() : found->second;
}

Json::Value CSimAlarmService::Pushing(const std::string &user) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_pushing.find(user);
    return found == m_pushing.end() ? Json::Value() : found->second;
}

std::vector<Json::Value> CSimAlarmService::Alarms() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_alarms;
}
