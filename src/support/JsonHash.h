// A hash of JSON values that agrees with their equality (equal values hash alike), so that a
// hashed index keyed by values finds what a search with == finds.
#pragma once

#include <cstddef>

#include <json/json.h>

size_t HashJson(const Json::Value &value);

// For hashed containers keyed by values that live elsewhere.
struct SJsonPointerHash {
    size_t operator()(const Json::Value *pValue) const { return HashJson(*pValue); }
};
struct SJsonPointerEqual {
    bool operator()(const Json::Value *pA, const Json::Value *pB) const { return *pA == *pB; }
};
