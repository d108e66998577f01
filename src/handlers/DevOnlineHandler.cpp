#include "handlers/DevOnlineHandler.h"

#include "handlers/AnswerFields.h"
#include "support/Log.h"

void CDevOnlineHandler::OnResponse(const Json::Value &answer) {
    if (!StoreAnswer(answer)) return;
    if (ZipFormatOf(answer) != 1) {
        DebugLog("No support zip format now!");
        return;
    }
    Json::Value payload;
    if (AcceptAnswer(payload)) Deliver(payload);
}
