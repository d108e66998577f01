// What the stream handlers ask of the session.
#pragma once

#include <json/json.h>

#include "session/Tarvo.h"

// Marks the stream for registration again; the session sends it later, once logged in.
// Asking twice before then is asking once.
void AskReRegistration(ERedoMark mark);
// Lets held alarm callbacks go on to the application.
void ReleaseAlarmHold();

class CIfHandler;
// The stream's registration again when a delivery to an open, not timed-out handler carries a
// non-zero "errorcode".
void AskReRegistrationIfRefused(CIfHandler &handler, const Json::Value &payload, ERedoMark mark);
