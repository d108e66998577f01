// The answer to an alarm-push registration.
#pragma once

#include "handlers/IfHandler.h"

// A refused registration is dropped (it stays unanswered) and, like an unanswered one, asks
// the session to register again.
class CRecvPushHandler : public CIfHandler {
public:
    explicit CRecvPushHandler(uint32_t sn) : CIfHandler(sn) {}
    bool CheckResponse(const Json::Value &answer) override;
    void OnTimeout() override;
};
