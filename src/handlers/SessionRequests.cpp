#include "handlers/SessionRequests.h"

#include "handlers/AnswerFields.h"
#include "handlers/IfHandler.h"
#include "support/Log.h"

void AskReRegistration(ERedoMark mark) {
    GetTarvo().SetRedoMark(mark);
    if (mark == REDO_DEV_ONLINE) DebugLog("Send Recv Dev Online timeout or error!");
}

void ReleaseAlarmHold() { GetTarvo().SetAlarmHold(false); }

void AskReRegistrationIfRefused(CIfHandler &handler, const Json::Value &payload, ERedoMark mark) {
    if (!handler.IsTimedOut() && !handler.IsClosed() && ErrorCodeOf(payload) != 0)
        AskReRegistration(mark);
}
