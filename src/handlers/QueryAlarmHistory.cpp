#include "handlers/QueryAlarmHistory.h"

#include "handlers/HandlerRegistry.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Text.h"
#include "web/UrlEncode.h"

bool DecodeAlarmRecords(Json::Value &answer, std::string &errors) {
    // A null answer goes on: indexing it below makes it an object with a null "d", which then
    // returns true.
    if (!answer.isObject() && !answer.isNull()) return true;
    Json::Value &records = answer["d"];
    if (!records.isArray()) return true;
    for (Json::Value &record : records) {
        if (!record.isObject() && !record.isNull()) continue;
        const Json::Value &member = MemberOf(record, "s");
        if (!member.isString() && !member.isNull()) continue;
        std::string text = member.isString() ? member.asString() : std::string();
        // For example {\"a\":1} becomes {"a":1}, which the parser accepts.
        ReplaceAll(text, "\\\"", "\"");
        if (text.empty()) text = "{}";
        Json::Value parsed;
        // Stopping here leaves the earlier records already replaced, so the caller must not use a
        // half-decoded answer.
        if (!ParseJson(text, parsed, &errors)) return false;
        record["s"] = parsed;
    }
    return true;
}

void CQueryAlarmHistory::OnResponse(Json::Value answer) {
    if (IsClosed() || IsTimedOut()) return;
    // Decoding works on a copy because a failure can leave it partly changed; the untouched answer
    // is then passed on, flagged as not decoded.
    Json::Value decoded = answer;
    std::string errors;
    const bool bDecoded = DecodeAlarmRecords(decoded, errors);
    if (!bDecoded) DebugLog("query alarm history:Parse Json error:", errors);
    FinishResponse(std::move(bDecoded ? decoded : answer), bDecoded);
}

void CQueryAlarmHistory::Query() {
    Json::Value param = Param();
    RemoveRequestOptions(param);
    std::string key;
    ReadText(param, "key", key);
    param["alarmtype"] = MemberOf(param, "atype");
    std::string host;
    uint16_t port = 0;
    // The service of the table goes with the session's key, whatever key the command gave.
    const bool bParamAddress = ParamOrSearchAddress(host, port);
    if (!bParamAddress) key = Session().GetWebKey();
    if (MemberOf(param, "idlist").isNull()) param["idlist"] = Json::Value(Json::arrayValue);
    const std::string url = ServerUrl(UsesTls(bParamAddress), host, port,
                                      "/alarm/query/untreated?key=" + UrlEncodeComponent(key));
    param["key"] = key;
    Json::Value answer;
    Post(url, AnsiToUtf8String(WriteCompactJson(param)), nullptr, answer);
    OnResponse(answer);
}
