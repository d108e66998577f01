// The answer to a last-GPS query.
#pragma once

#include "handlers/IfHandler.h"

// Only the plain format (1) is accepted; any other is dropped and the query times out.
class CQueryGpsHandler : public CIfHandler {
public:
    explicit CQueryGpsHandler(uint32_t sn) : CIfHandler(sn) {}
    bool CheckResponse(const Json::Value &answer) override;
};
