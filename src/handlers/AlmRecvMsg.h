// The answer to an alarm-receiving registration.
#pragma once

#include "handlers/IfHandler.h"

// A refused or unanswered registration asks the session to register again. Its time-out is
// not delivered.
class CAlmRecvMsg : public CIfHandler {
public:
    explicit CAlmRecvMsg(uint32_t sn);
    void OnResponse(Json::Value answer) override;
    void OnTimeout() override;
};
