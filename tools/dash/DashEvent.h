// One change of the fleet's picture, as the page's event stream carries it.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

struct SDashEvent {
    std::string strName;  // "connection", "alarm", "deal", "position", "online", "tree"
    Json::Value jData;
};

typedef std::vector<SDashEvent> DashEvents;

// Compact one-line JSON text.
std::string DashJsonText(const Json::Value &value);
