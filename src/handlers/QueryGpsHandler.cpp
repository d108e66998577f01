/*
 * Lets a last-GPS answer through only when its zip format is 1, and logs any other format.
 */
#include "handlers/QueryGpsHandler.h"

#include "handlers/AnswerFields.h"
#include "support/Log.h"

bool CQueryGpsHandler::CheckResponse(const Json::Value &answer) {
    const uint32_t format = ZipFormatOf(answer);
    if (format == 1) return true;
    DebugLog("No support GPS query result, zipformat:", format);
    return false;
}
