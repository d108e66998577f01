/*
 * Answers position subscriptions and last-position queries, and turns each new position into a
 * push while somebody is subscribed. Both maps are read and written under the mutex, which is
 * released before the responder is called, so that no send happens with the lock held.
 */
#include "SimGpsService.h"

namespace {

Json::Value PositionRecord(const std::string &devid, const Json::Value &gps) {
    Json::Value record(Json::objectValue);
    record["y"] = 0;
    record["devid"] = devid;
    record["gps"] = gps;
    return record;
}

}  // namespace

bool CSimGpsService::OnRequest(const SimFrame &frame, const std::string &module,
                               const std::string &operation, const Json::Value &parameter) {
    Json::Value response(Json::objectValue);
    if (module == "alarmpub" && (operation == "subgps" || operation == "unsubgps")) {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Unsubscribing stores null instead of erasing the entry, and the other methods read null
        // as not subscribed. A repeated "subgps" replaces the user's earlier parameter.
        m_subscriptions[SimTextOf(parameter, "userid")] =
            operation == "subgps" ? parameter : Json::Value();
    } else if (module == "ap" && operation == "qlgps") {
        response = LastPositions(parameter);
    } else {
        // False tells the caller that the request belongs to someone else; nothing has been sent
        // for it.
        return false;
    }
    m_responder.Answer(frame, module, operation, std::move(response));
    return true;
}

Json::Value CSimGpsService::LastPositions(const Json::Value &parameter) {
    std::lock_guard<std::mutex> guard(m_mutex);
    Json::Value positions(Json::arrayValue);
    for (const Json::Value &devid : SimArrayOf(parameter, "didl")) {
        if (!devid.isString()) continue;
        auto found = m_positions.find(devid.asString());
        // Devices without a known position are left out, so "d" can be shorter than "didl": asking
        // for A and B when only B is known gives one record.
        if (found != m_positions.end())
            positions.append(PositionRecord(found->first, found->second));
    }
    Json::Value response(Json::objectValue);
    response["z"] = 1;
    response["d"] = positions;
    return response;
}

bool CSimGpsService::AddPosition(const std::string &devid, const Json::Value &gps) {
    bool bSubscribed = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_positions[devid] = gps;
        // One subscription that is not null is enough, whoever holds it; the push goes out once,
        // not once per user.
        for (const auto &subscription : m_subscriptions)
            bSubscribed = bSubscribed || !subscription.second.isNull();
    }
    // The position is already stored, so a later "qlgps" finds it although nothing was pushed.
    if (!bSubscribed) return false;
    Json::Value message(Json::objectValue);
    message["module"] = "ap";
    message["operation"] = "pa";
    message["parameter"]["z"] = 1;
    message["parameter"]["d"].append(PositionRecord(devid, gps));
    return m_responder.Push(message);
}

Json::Value CSimGpsService::Subscription(const std::string &user) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_subscriptions.find(user);
    return found == m_subscriptions.end() ? Json::Value() : found->second;
}
