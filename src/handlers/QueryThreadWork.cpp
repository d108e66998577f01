#include "handlers/QueryThreadWork.h"

#include <json/json.h>

#include "tarvo/TarvoLib.h"

void AnswerFailedQuery(CIfHandler &handler) {
    Json::Value result(Json::objectValue);
    result["errorcode"] = RC_FAILED;
    result["errorcause"] = "query failed inside the library";
    handler.OnResponse(result);
}
