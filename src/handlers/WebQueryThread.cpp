#include "handlers/WebQueryThread.h"

#include <algorithm>

#include "handlers/HandlerRegistry.h"
#include "handlers/QueryThreadWork.h"
#include "session/Session.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Text.h"
#include "tarvo/TarvoLib.h"
#include "web/HttpUrl.h"
#include "web/JsonRequest.h"
#include "web/WebError.h"

namespace {

// Inactivity limit of the GetJsonRequest queries.
const uint32_t kJsonGetTimeoutMs = 10000;
// Frames the conditions text in the black-box body until the body is written.
const char kConditionsFrame[] = "~~";
// Stands for absent conditions and is compared with the written text, so an empty object counts
// the same as none.
const char kNoConditions[] = "{}";

// Success leaves the answer untouched, including an "errorcode" sent by the server; a failure
// overwrites that member.
void NoteFailure(const char *pszFailure, int32_t code, Json::Value &answer) {
    if (code == RC_OK) return;
    if (pszFailure) DebugLog(pszFailure, code);
    answer["errorcode"] = code;
}

// "svrport" when it is an integer, its low 16 bits.
bool ReadPort(const Json::Value &param, uint16_t &port) {
    const Json::Value &number = MemberOf(param, "svrport");
    if (number.type() != Json::intValue && number.type() != Json::uintValue) return false;
    // Read as signed where it fits and unsigned otherwise, since asInt64 throws on a larger value.
    // The cast keeps the low 16 bits: 65616 becomes 80.
    port = uint16_t(number.isInt64() ? uint64_t(number.asInt64()) : number.asUInt64());
    return true;
}

}  // namespace

CWebQueryThread::CWebQueryThread(uint32_t sn)
    : CIfHandler(sn, ANSWER_FROM_OWN_THREAD), m_nPort(0), m_hQueryThread(nullptr) {}

// For a CWebQueryHandler the thread has already been stopped by then and the handle is null, so
// nothing is left to wait for. Waiting only here would be too late for a derived class, whose
// members and Query are gone by now.
CWebQueryThread::~CWebQueryThread() { StopQueryThread(); }

void CWebQueryThread::Start(const Json::Value &command) {
    m_jCommand = command;
    ParseCommand(command);
    const Json::Value &param = Param();
    const SRequestOptions options = ReadRequestOptions(command);
    m_bParamTls = options.bServerTls;
    m_bTableTls = Session().GetWebTls(m_WebTls);
    std::string host;
    uint16_t port = 0;
    if (ReadText(param, "svrip", host) && ReadPort(param, port)) {
        m_strIP = host;
        m_nPort = port;
        m_bHttps = UsesTls(true);
    } else {
        m_bHttps = UsesTls(false);
        if (!Session().GetServiceAddress(GetServiceType(), m_strIP, m_nPort)) {
            // The query still runs; its request fails to connect.
            DebugLog("Can't get search address information!");
        }
    }
    ReadText(param, "key", m_strQueryKey);
    m_Bounds.Set(options, Session().GetWebAnswerLimit(), m_dwCreateTick, m_nTimeout);
    CAutoLock guard(&m_csThread);
    // Closed already: its work was ended before it began.
    if (!m_bClosed && !m_hQueryThread)
        m_hQueryThread = StartThread(&CWebQueryThread::QueryThreadProc, this);
}

void CWebQueryThread::Query() {}

uint32_t CWebQueryThread::GetServiceType() { return ISession::SERVICE_SEARCH; }

std::string CWebQueryThread::GetWebKey() {
    return m_strQueryKey.empty() ? Session().GetWebKey() : m_strQueryKey;
}

void CWebQueryThread::EndWork() { StopQueryThread(); }

void CWebQueryThread::StopQueryThread() {
    Close();
    CAutoLock guard(&m_csThread);
    if (!m_hQueryThread) return;
    StopThread(m_hQueryThread, WAIT_FOREVER);
    m_hQueryThread = nullptr;
}

const Json::Value &CWebQueryThread::Param() const { return ParamOf(m_jCommand); }

void CWebQueryThread::ParamAddress(std::string &host, uint16_t &port) const {
    const Json::Value &param = Param();
    host.clear();
    ReadText(param, "svrip", host);
    if (!ReadPort(param, port)) port = 0;
}

bool CWebQueryThread::ParamOrSearchAddress(std::string &host, uint16_t &port) const {
    ParamAddress(host, port);
    if (!host.empty()) return true;
    Session().GetServiceAddress(ISession::SERVICE_SEARCH, host, port);
    return false;
}

std::string CWebQueryThread::ServerUrl(bool bTls, const std::string &host, uint16_t port,
                                       const std::string &rest) {
    if (host.empty()) return std::string();
    if (!IsPlainHost(host)) {
        DebugLog("Web server address is no host name or address:", host);
        return std::string();
    }
    return HttpBase(bTls, host, port) + rest;
}

int32_t CWebQueryThread::Post(const std::string &url, const std::string &body,
                              const char *pszFailure, Json::Value &answer) {
    const int32_t code =
        url.empty() ? RC_REQUEST_FAILED : PostRequest(url.c_str(), body, answer, &m_bClosed,
                                                      true, m_Bounds.Next(), m_WebTls);
    NoteFailure(pszFailure, code, answer);
    return code;
}

int32_t CWebQueryThread::Get(const std::string &url, const char *pszFailure, Json::Value &answer) {
    const int32_t timeout = int32_t(std::min<uint32_t>(m_nTimeout, INT32_MAX));
    const int32_t code = url.empty() ? RC_REQUEST_FAILED
                                     : GetRequest(url.c_str(), answer, &m_bClosed, timeout,
                                                  m_Bounds.Next(), m_WebTls);
    NoteFailure(pszFailure, code, answer);
    return code;
}

int32_t CWebQueryThread::GetJson(const std::string &url, Json::Value &answer) {
    SWebRequestOption option;
    option.bPost = false;
    option.bBlock = false;
    option.dwTimeout = kJsonGetTimeoutMs;
    option.pbStop = &m_bClosed;
    option.bounds = m_Bounds.Next();
    option.tls = m_WebTls;
    Json::Value error(Json::objectValue);
    if (url.empty()) {
        SetWebError(error, RC_REQUEST_FAILED, "errorsource", url);
    } else if (GetJsonRequest(url.c_str(), answer, error, option)) {
        return RC_OK;
    }
    answer = error;
    int32_t code = RC_REQUEST_FAILED;
    ReadInt(error, "errorcode", code);
    return code;
}

std::string CWebQueryThread::BlackBoxBody(const std::string &key,
                                          const std::vector<const char *> &members,
                                          bool *pbNoConditions) const {
    const Json::Value &param = Param();
    Json::Value body(Json::objectValue);
    body["key"] = key;
    for (const char *member : members) body[member] = MemberOf(param, member);
    const Json::Value &conditions = MemberOf(param, "param");
    std::string text = conditions.isNull() ? kNoConditions : WriteCompactJson(conditions);
    if (pbNoConditions) *pbNoConditions = text == kNoConditions;
    // The services read "param" as JSON text inside a JSON text: its quotes are escaped once
    // here and once more when the body is written.
    ReplaceAll(text, "\"", "\\\"");
    // Conditions {"a":1} have become {\"a\":1} by now. Writing the body escapes each backslash and
    // quote again, which leaves {\\\"a\\\":1} between the frames.
    body["param"] = kConditionsFrame + text + kConditionsFrame;
    std::string written = WriteCompactJson(body);
    ReplaceAll(written, kConditionsFrame, "");
    return written;
}

unsigned CWebQueryThread::QueryThreadProc(void *arg) {
    CWebQueryThread *self = static_cast<CWebQueryThread *>(arg);
    RunQueryWork(*self, "web query", [self] { self->Query(); });
    return 0;
}
