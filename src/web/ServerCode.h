// How the service's own "errorcode" is kept when an answer comes back. Both look "errorcode"
// up in an object or null answer, which adds it as null when absent; callers hand that on.
#pragma once

#include <json/json.h>

// GET: a non-zero "errorcode" moves to "servercode" and "errorcode" becomes 3.
void MoveServerCode(Json::Value &jAnswer);

// POST: a non-zero "errorcode" (any real number counts as non-zero) is copied to "servercode"
// and "errorcode" stays as the service sent it.
void CopyServerCode(Json::Value &jAnswer);
