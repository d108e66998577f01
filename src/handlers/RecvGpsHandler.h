// The answer to a dynamic GPS subscription.
#pragma once

#include "handlers/IfHandler.h"

// A refused or unanswered subscription asks the session to subscribe again.
class CRecvGpsHandler : public CIfHandler {
public:
    explicit CRecvGpsHandler(uint32_t sn) : CIfHandler(sn) {}
    void OnTimeout() override;
    void Deliver(const Json::Value &payload) override;
};
