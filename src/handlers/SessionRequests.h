// Between the session and the stream handlers: the requests the session sends on its own, and
// what the stream handlers ask of the session.
#pragma once

#include <cstdint>
#include <functional>

#include <json/json.h>

#include "session/Session.h"
#include "session/SessionHandlers.h"

// ISessionHandlers::SendSessionRequest: each request's handler and its own time-out.
int32_t RunSessionRequest(ESessionRequest request, const Json::Value &command,
                          const std::function<int32_t(uint32_t sn)> &send);

// Marks the stream for registration again; the session sends it later, once logged in.
// Asking twice before then is asking once.
void AskReRegistration(ERedoMark mark);
// Lets held alarm callbacks go on to the application.
void ReleaseAlarmHold();
