// A web answer that carries one JSON value.
#pragma once

#include <json/json.h>

#include "SimWebServer.h"

// Status 200, "application/json", the value as compact JSON.
SSimWebAnswer SimJsonAnswer(const Json::Value &value);
