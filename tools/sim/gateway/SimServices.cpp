/*
 * Hands each frame the gateway reports to the services in turn until one takes it. Attach installs
 * the observer, OnFrame checks the message and offers it, and the services share one responder,
 * which also carries the notices.
 */
#include "SimServices.h"

namespace {

bool IsRequest(const Json::Value &message) {
    return message.isObject() && message["module"].isString() && message["operation"].isString();
}

}  // namespace

CSimServices::CSimServices(CSimGateway &gateway)
    : m_gateway(gateway), m_responder(gateway), m_alarms(m_responder), m_gps(m_responder),
      m_online(m_responder), m_storage(m_responder) {}

// The observer captures this, so it is removed before the members it uses are destroyed.
CSimServices::~CSimServices() { m_gateway.SetFrameObserver(nullptr); }

void CSimServices::Attach(std::function<void(const SimFrame &)> also) {
    m_gateway.SetFrameObserver([this, also](const SimFrame &frame, const Json::Value &message) {
        if (also) also(frame);
        OnFrame(frame, message);
    });
}

void CSimServices::OnFrame(const SimFrame &frame, const Json::Value &message) {
    static const Json::Value kNoParameter(Json::objectValue);
    if (!IsRequest(message)) return;
    const std::string module = message["module"].asString();
    const std::string operation = message["operation"].asString();
    const Json::Value &parameter =
        message["parameter"].isObject() ? message["parameter"] : kNoParameter;
    CSimService *services[] = {&m_alarms, &m_gps, &m_online, &m_storage};
    // The first service to return true ends the search; a request that none takes gets no answer
    // from here.
    for (CSimService *service : services)
        if (service->OnRequest(frame, module, operation, parameter)) return;
}

bool CSimServices::PushNotice(const Json::Value &parameter) {
    Json::Value message(Json::objectValue);
    message["module"] = "opmgr";
    message["operation"] = "mnotify";
    message["parameter"] = parameter;
    return m_responder.Push(message);
}
