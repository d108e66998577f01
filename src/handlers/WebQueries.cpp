#include "handlers/WebQueries.h"

#include "session/Session.h"
#include "support/Json.h"
#include "support/RequestOptions.h"
#include "tarvo/TarvoLib.h"
#include "web/UrlEncode.h"

namespace {

const SUrlValue kStartTime = {"starttime", "starttime", URL_TEXT, ""};
const SUrlValue kEndTime = {"endtime", "endtime", URL_TEXT, ""};
const SUrlValue kKey = {"key", nullptr, URL_KEY, ""};

}  // namespace

// The web key is not added to this request: the query list is empty and BODY_PARAM sends "param"
// just as the command gave it.
const SWebQueryKind g_AlarmStrategyQuery = {
    "/API/ZAlarmCenter/Default.ashx?Action=GetClientStrategy", nullptr, {}, BODY_PARAM, {},
    REQUEST_POST, nullptr, ISession::SERVICE_SEARCH, 0, true, false};

const SWebQueryKind g_AlmReasonQuery = {
    "/Plugin/zalarmconfig/", nullptr, {kKey}, BODY_NONE, {},
    REQUEST_GET, "Search alarm deal reason failed!", ISession::SERVICE_WCMS, 1, false, false};

const SWebQueryKind g_BBMonthQuery = {
    "/blackbox/dates/param", nullptr, {}, BODY_BLACKBOX, {"terid", "starttime", "endtime", "type"},
    REQUEST_POST, "Search blackbox month failed!", ISession::SERVICE_SEARCH, 0, false, false};

// For "terid" T1 the path becomes /video/dates/T1, followed by the parameters in list order:
// ?starttime=...&endtime=...&key=...
const SWebQueryKind g_RecordMonthQuery = {
    "/video/dates/", "terid", {kStartTime, kEndTime, kKey}, BODY_NONE, {},
    REQUEST_GET, "Search record month failed!", ISession::SERVICE_SEARCH, 0, false, false};

const SWebQueryKind g_BBExistQuery = {
    "/blackbox/exist/param", nullptr, {}, BODY_BLACKBOX,
    {"ter_array", "starttime", "endtime", "type"},
    REQUEST_POST, "Search blackbox exist failed!", ISession::SERVICE_SEARCH, 0, false, false};

const SWebQueryKind g_RecordExistQuery = {
    "/video/exist/param", nullptr, {}, BODY_MEMBERS, {"ter_array", "starttime", "endtime"},
    REQUEST_POST, nullptr, ISession::SERVICE_SEARCH, 0, false, false};

const SWebQueryKind g_BBDetailQuery = {
    "/blackbox/detail/", "terid", {kStartTime, kEndTime, kKey}, BODY_NONE, {},
    REQUEST_GET_JSON, nullptr, ISession::SERVICE_SEARCH, 0, false, false};

// A command without "filetype" sends 0, and one without "chn" sends 1,2,3,4.
const SWebQueryKind g_RecordFileQuery = {
    "/video/filelist/", "terid",
    {kStartTime, {"filetype", "filetype", URL_INT, ""}, {"chn", "chn", URL_TEXT, "1,2,3,4"},
     kEndTime, kKey},
    BODY_NONE, {}, REQUEST_GET_JSON, nullptr, ISession::SERVICE_SEARCH, 0, false, false};

const SWebQueryKind g_CaseDetailQuery = {
    "/case/detail/param", nullptr, {}, BODY_BLACKBOX, {"terid", "starttime", "endtime"},
    REQUEST_POST, "Search blackbox month failed!", ISession::SERVICE_SEARCH, 0, false, false};

const SWebQueryKind g_BBEventTimeQuery = {
    "/blackbox/event", nullptr, {}, BODY_BLACKBOX, {"terid", "starttime", "endtime", "type"},
    REQUEST_POST, "Search BBEventTime failed!", ISession::SERVICE_SEARCH, 0, false, true};

std::string CTableQueryRunner::KindUrl(const SWebQueryKind &kind, const std::string &key) {
    std::string host = m_strIP;
    uint16_t port = m_nPort;
    bool bTls = m_bHttps;
    if (kind.bParamAddress) bTls = UsesTls(ParamOrSearchAddress(host, port));
    std::string url = ServerUrl(bTls, host, port, kind.pszPath);
    if (url.empty()) return url;
    const Json::Value &param = Param();
    if (kind.pszPathMember) {
        std::string segment;
        ReadText(param, kind.pszPathMember, segment);
        url += UrlEncodeComponent(segment);
    }
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const SUrlValue &value : kind.vecQuery) {
        std::string text = value.pszDefault;
        int32_t number = 0;
        switch (value.eValue) {
        case URL_TEXT: ReadText(param, value.pszMember, text); break;
        case URL_INT:
            ReadInt(param, value.pszMember, number);
            text = std::to_string(number);
            break;
        case URL_KEY: text = key; break;
        }
        url += separator;
        url += value.pszName;
        url += '=';
        url += UrlEncodeComponent(text);
        separator = '&';
    }
    return url;
}

std::string CTableQueryRunner::KindBody(const SWebQueryKind &kind, const std::string &key) {
    switch (kind.eBody) {
    case BODY_BLACKBOX: return BlackBoxBody(key, kind.vecBodyMembers);
    case BODY_PARAM: {
        Json::Value body = Param();
        RemoveRequestOptions(body);
        return WriteCompactJson(body);
    }
    case BODY_MEMBERS: {
        Json::Value body(Json::objectValue);
        body["key"] = key;
        for (const char *member : kind.vecBodyMembers) body[member] = MemberOf(Param(), member);
        return WriteCompactJson(body);
    }
    case BODY_NONE: break;
    }
    return std::string();
}

int32_t CTableQueryRunner::RunKind(const SWebQueryKind &kind, const char *pszFailure,
                                   Json::Value &answer) {
    // Fetched once, so that URL and body carry the same key.
    const std::string key = GetWebKey();
    const std::string url = KindUrl(kind, key);
    if (!pszFailure) pszFailure = kind.pszFailure;
    switch (kind.eRequest) {
    case REQUEST_GET: return Get(url, pszFailure, answer);
    // No failure text goes along: this request logs nothing here, and its error object becomes the
    // answer.
    case REQUEST_GET_JSON: return GetJson(url, answer);
    case REQUEST_POST: break;
    }
    return Post(url, KindBody(kind, key), pszFailure, answer);
}

void CTableQueryRunner::QueryKind(const SWebQueryKind &kind) {
    Json::Value answer;
    const int32_t code = RunKind(kind, nullptr, answer);
    // The code can be dropped for an ordinary query, since a failed request has already put it
    // into the answer's "errorcode".
    if (!kind.bEventTime) {
        OnResponse(answer);
        return;
    }
    Json::Value result(Json::objectValue);
    result["data"] = MemberOf(answer, "data");
    int32_t error = code;
    // A failed request's code wins; the server's own "errorcode" counts only when the request
    // itself worked. Code 0 with an answer saying 5 delivers 5, and with no "errorcode" it
    // delivers 0.
    if (error == RC_OK) ReadInt(answer, "errorcode", error);
    result["errorcode"] = error;
    OnResponse(result);
}
