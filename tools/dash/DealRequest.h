// The body of a deal from the page or a script: {"alarmid": ID, "dealtype": N, "note": TEXT},
// strict JSON in UTF-8, every member checked before anything reaches the platform.
#pragma once

#include <cstdint>
#include <string>

struct SDealRequest {
    std::string strAlarmId;
    bool bDealType = false;  // false: the body named none
    int32_t nDealType = 0;
    std::string strNote;
};

constexpr size_t kMaxDealNote = 500;  // bytes

// False with `error` set (for a 400 answer) when the body is not such an object.
bool ReadDealRequest(const std::string &body, SDealRequest &deal, std::string &error);
