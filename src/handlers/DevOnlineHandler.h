// The answer to a device-online status query.
#pragma once

#include "handlers/IfHandler.h"

// Only the plain format (1) is accepted; an answer in another one is kept but not taken as
// the answer, and the query times out.
class CDevOnlineHandler : public CIfHandler {
public:
    explicit CDevOnlineHandler(uint32_t sn) : CIfHandler(sn) {}
    void OnResponse(Json::Value answer) override;
};
