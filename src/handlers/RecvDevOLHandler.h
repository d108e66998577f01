// The answer to the device-online registration.
#pragma once

#include "handlers/IfHandler.h"

// A refused or unanswered registration asks the session to register again.
class CRecvDevOLHandler : public CIfHandler {
public:
    explicit CRecvDevOLHandler(uint32_t sn) : CIfHandler(sn) {}
    void OnTimeout() override;
    void Deliver(const Json::Value &payload) override;
};
