/*
 * Takes an answer in, but delivers its payload only in format 1.
 */
#include "handlers/DevOnlineHandler.h"

#include "handlers/AnswerFields.h"
#include "support/Log.h"

void CDevOnlineHandler::OnResponse(Json::Value answer) {
    // Read first: the next line moves the answer away.
    const bool bZipped = ZipFormatOf(answer) == 1;
    if (!StoreAnswer(std::move(answer))) return;
    if (!bZipped) {
        DebugLog("No support zip format now!");
        return;
    }
    if (const Json::Value *pPayload = AcceptAnswer()) Deliver(*pPayload);
}
