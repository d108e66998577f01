// One of the simulator's services behind the gateway.
#pragma once

#include <string>

#include <json/json.h>

#include "SimFrame.h"

class CSimService {
public:
    virtual ~CSimService() = default;
    // Takes the request when it is one of the service's (and answers it as planned); false
    // leaves it to others.
    virtual bool OnRequest(const SimFrame &frame, const std::string &module,
                           const std::string &operation, const Json::Value &parameter) = 0;
};

// The member as an array; an empty one when it is missing or not an array.
Json::Value SimArrayOf(const Json::Value &parameter, const char *name);
// The member as a text; empty when it is missing or not a text.
std::string SimTextOf(const Json::Value &parameter, const char *name);
// The member as an integer; `fallback` when it is missing or not an integer.
int SimIntOf(const Json::Value &parameter, const char *name, int fallback);
