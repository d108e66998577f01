// The web queries that differ only in their request: each is a row saying where it goes, what
// it carries, which request function runs it and what it logs when that fails.
#pragma once

#include <cstdint>
#include <vector>

#include <json/json.h>

#include "handlers/WebQueryThread.h"

// Where a value in a request URL comes from.
enum EUrlValue {
    URL_TEXT,  // a text member of "param" (its default otherwise)
    URL_INT,   // an integer member of "param", in decimal (0 otherwise)
    URL_KEY,   // the web key
};

// One query parameter: "name=value", the value encoded as a URL component.
struct SUrlValue {
    const char *pszName;
    const char *pszMember;
    EUrlValue eValue;
    const char *pszDefault;
};

enum EWebBody {
    BODY_NONE,      // a GET
    BODY_BLACKBOX,  // the black-box body of the members named
    BODY_MEMBERS,   // {"key", and the members named}, nothing else
    BODY_PARAM,     // the command's whole "param"
};

enum EWebRequestKind {
    REQUEST_GET,       // GetRequest, JSON form
    REQUEST_GET_JSON,  // GetJsonRequest: a failure delivers the error object
    REQUEST_POST,      // PostRequest
};

struct SWebQueryKind {
    const char *pszPath;
    // Appended to the path as one segment; null for none.
    const char *pszPathMember;
    std::vector<SUrlValue> vecQuery;
    EWebBody eBody;
    std::vector<const char *> vecBodyMembers;
    EWebRequestKind eRequest;
    // Logged with the code when the request fails; null logs nothing.
    const char *pszFailure;
    uint32_t nServiceType;
    int32_t nExtra;
    // The address of "param", else the "search" entry of the table, rather than Start's.
    bool bParamAddress;
    // Delivers {"data", "errorcode"} rather than the answer.
    bool bEventTime;
};

// Runs the kind's request for the handler: the answer (or the error object) and the code.
// `pszFailure` replaces the kind's failure text when given.
class CTableQueryRunner : public CWebQueryThread {
public:
    explicit CTableQueryRunner(uint32_t sn) : CWebQueryThread(sn) {}

protected:
    int32_t RunKind(const SWebQueryKind &kind, const char *pszFailure, Json::Value &answer);
    // The kind's request, then its result handed to OnResponse.
    void QueryKind(const SWebQueryKind &kind);

private:
    std::string KindUrl(const SWebQueryKind &kind, const std::string &key);
    std::string KindBody(const SWebQueryKind &kind, const std::string &key);
};

template <const SWebQueryKind &kind>
class CTableWebQuery : public CTableQueryRunner {
public:
    explicit CTableWebQuery(uint32_t sn) : CTableQueryRunner(sn) {}
    void Query() override { QueryKind(kind); }
    uint32_t GetServiceType() override { return kind.nServiceType; }
    int32_t GetExtra() override { return kind.nExtra; }
};

extern const SWebQueryKind g_AlarmStrategyQuery;  // "GetClientStrategy"
extern const SWebQueryKind g_AlmReasonQuery;      // "getalmdealreason"
extern const SWebQueryKind g_BBMonthQuery;        // "query_bbmonth"
extern const SWebQueryKind g_RecordMonthQuery;    // "query_recmonth"
extern const SWebQueryKind g_BBExistQuery;        // "query_bbexist"
extern const SWebQueryKind g_RecordExistQuery;    // "query_recexist"
extern const SWebQueryKind g_BBDetailQuery;       // "query_bbdetail"
extern const SWebQueryKind g_RecordFileQuery;     // "query_recfile"
extern const SWebQueryKind g_CaseDetailQuery;     // "query_bbcasedetail"
extern const SWebQueryKind g_BBEventTimeQuery;    // "query_bbeventtime"

typedef CTableWebQuery<g_AlarmStrategyQuery> CQueryAlarmStrategyForDevice;
typedef CTableWebQuery<g_AlmReasonQuery> CQueryAlmReason;
typedef CTableWebQuery<g_BBMonthQuery> CBBMonth;
typedef CTableWebQuery<g_RecordMonthQuery> CRecordMonth;
typedef CTableWebQuery<g_BBExistQuery> CBBExist;
typedef CTableWebQuery<g_RecordExistQuery> CRecordExist;
typedef CTableWebQuery<g_BBDetailQuery> CBBDetail;
typedef CTableWebQuery<g_RecordFileQuery> CRecordFileList;
typedef CTableWebQuery<g_CaseDetailQuery> CCaseBlackBox;
typedef CTableWebQuery<g_BBEventTimeQuery> CBBEventTime;
