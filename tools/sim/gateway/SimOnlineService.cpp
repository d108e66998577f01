/*
 * Keeps a status per device, answers registrations and status queries, and pushes each status that
 * is set while at least one user is registered. Replies and pushes get their device lists from
 * StatusOf, which takes the mutex itself, so its callers must have released it first.
 */
#include "SimOnlineService.h"

bool CSimOnlineService::OnRequest(const SimFrame &frame, const std::string &module,
                                  const std::string &operation, const Json::Value &parameter) {
    if (module != "ols") return false;
    Json::Value response(Json::objectValue);
    const std::string user = SimTextOf(parameter, "userid");
    if (operation == "regols") {
        {
            // The inner block ends the lock before StatusOf is called; std::mutex is not
            // recursive, so holding it there would deadlock.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_registered.insert(user);
        }
        // Null selects all known devices, so a registration is answered with the whole current
        // table.
        response = StatusOf(Json::Value());
    } else if (operation == "unregols") {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Erasing a user who is not registered changes nothing, and the request is answered all
        // the same.
        m_registered.erase(user);
    } else if (operation == "getoldevice") {
        response = StatusOf(SimArrayOf(parameter, "didl"));
    } else {
        return false;
    }
    m_responder.Answer(frame, module, operation, std::move(response));
    return true;
}

Json::Value CSimOnlineService::StatusOf(const Json::Value &devids) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The two arrays run in parallel: entry i of "status" belongs to entry i of "terid". Both are
    // created up front so that they appear as empty arrays when there is no device.
    Json::Value data(Json::objectValue);
    data["terid"] = Json::Value(Json::arrayValue);
    data["status"] = Json::Value(Json::arrayValue);
    auto add = [&data](const std::string &devid, int status) {
        data["terid"].append(devid);
        data["status"].append(status);
    };
    if (devids.isNull()) {
        for (const auto &device : m_status) add(device.first, device.second);
    } else {
        for (const Json::Value &devid : devids) {
            if (!devid.isString()) continue;
            auto found = m_status.find(devid.asString());
            // A device never set is reported with status 0 and not skipped. With only A known, at
            // 1, a query for A and B gives "terid" [A, B] and "status" [1, 0].
            add(devid.asString(), found == m_status.end() ? 0 : found->second);
        }
    }
    Json::Value response(Json::objectValue);
    response["z"] = 1;
    response["data"] = data;
    return response;
}

bool CSimOnlineService::SetStatus(const std::string &devid, int status) {
    bool bRegistered;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_status[devid] = status;
        bRegistered = !m_registered.empty();
    }
    // The status is stored by now, so a later registration or query reports it even though no push
    // is sent.
    if (!bRegistered) return false;
    Json::Value devids(Json::arrayValue);
    devids.append(devid);
    Json::Value message(Json::objectValue);
    message["module"] = "ols";
    message["operation"] = "updateols";
    message["response"] = StatusOf(devids);
    // Set here because Push sends the message as it is, while Answer adds a missing "errorcode"
    // itself.
    message["response"]["errorcode"] = 0;
    return m_responder.Push(message);
}

bool CSimOnlineService::IsRegistered(const std::string &user) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_registered.count(user) != 0;
}
