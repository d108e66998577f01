#include "handlers/QueryDevSite.h"

#include <algorithm>

#include "handlers/QueryThreadWork.h"
#include "support/Json.h"
#include "support/Log.h"
#include "tarvo/TarvoLib.h"
#include "web/HttpUrl.h"
#include "web/JsonRequest.h"
#include "web/UrlEncode.h"

namespace {

// A terminal page this short is the service's refusal, not a list of terminals.
const size_t kShortestTerminalPage = 140;
const uint32_t kPlatformTimeoutDefault = 10;
const int32_t kDeviceListFailed = 3;

Json::Value ErrorResult(int32_t code, const char *cause) {
    Json::Value result(Json::objectValue);
    result["errorcode"] = code;
    result["errorcause"] = cause;
    return result;
}

uint32_t ServiceCode(const Json::Value &answer) {
    uint32_t code = 0;
    ReadUInt(answer, "errorcode", code);
    return code;
}

}  // namespace

CQueryDevSite::CQueryDevSite(uint32_t sn)
    : CIfHandler(sn, ANSWER_FROM_OWN_THREAD), m_nPort(0), m_bPlatMode(false), m_hQueryThread(nullptr) {}

// The thread works on this object's members, so it must have ended before they are destroyed.
CQueryDevSite::~CQueryDevSite() { Close(); }

void CQueryDevSite::Close() {
    // The base call comes first because the requests watch m_bClosed: joining before it is set
    // would mean waiting for them to run their course.
    CIfHandler::Close();
    CAutoLock guard(&m_csThread);
    if (!m_hQueryThread) return;
    // The lock is held during the wait, so code on the query thread must not take m_csThread. A
    // second Close waits here and then finds no handle.
    StopThread(m_hQueryThread, WAIT_FOREVER);
    m_hQueryThread = nullptr;
}

int32_t CQueryDevSite::GetExtra() { return 1; }

void CQueryDevSite::StartQuery(const std::string &user, const std::string &password,
                               const std::string &ip, uint16_t port, bool bTls,
                               const SWebTls &tls, const SRequestOptions &options) {
    CAutoLock guard(&m_csThread);
    if (m_bClosed || m_hQueryThread) return;
    m_strUser = user;
    m_strPass = password;
    m_strIP = ip;
    m_nPort = port;
    m_bHttps = bTls;
    m_WebTls = tls;
    m_Bounds.Set(options, Session().GetWebAnswerLimit(), m_dwCreateTick, m_nTimeout);
    m_hQueryThread = StartThread(&CQueryDevSite::GetDevSite, this);
}

unsigned CQueryDevSite::GetDevSite(void *arg) {
    CQueryDevSite *self = static_cast<CQueryDevSite *>(arg);
    RunQueryWork(*self, "device tree", [self] {
        if (self->m_bPlatMode)
            self->QueryPlatform();
        else
            self->QueryTree();
    });
    return 0;
}

std::string CQueryDevSite::Url(const std::string &path) const {
    return HttpBase(m_bHttps, m_strIP, uint16_t(m_nPort)) + path;
}

void CQueryDevSite::QueryPlatform() {
    const uint32_t timeout = m_nTimeout ? m_nTimeout.load() : kPlatformTimeoutDefault;
    const std::string url = Url("/cms_service.asmx/GetTerminalInfo?username=" +
                                UrlEncodeComponent(m_strUser) +
                                "&userpassword=" + UrlEncodeComponent(m_strPass));
    std::string body;
    const int32_t code = GetRequest(url.c_str(), body, &m_bClosed,
                                    int32_t(std::min<uint32_t>(timeout, INT32_MAX)),
                                    m_Bounds.Next(), m_WebTls);
    if (code != RC_OK) {
        OnResponse(ErrorResult(code, "get failed!"));
    } else if (body.size() >= kShortestTerminalPage) {
        Json::Value result(Json::objectValue);
        result["errorcode"] = 0;
        result["device"] = body;
        OnResponse(result);
    } else {
        OnResponse(ErrorResult(kDeviceListFailed, "get device failed!"));
    }
}

void CQueryDevSite::QueryTree() {
    SWebRequestOption option;
    option.bBlock = false;
    option.bFormType = false;
    option.pbStop = &m_bClosed;
    option.dwTimeout = uint32_t(std::min<uint64_t>(uint64_t(m_nTimeout) * 1000, UINT32_MAX));
    option.tls = m_WebTls;

    Json::Value login, error;
    const std::string loginUrl = Url("/key?username=" + UrlEncodeComponent(m_strUser) +
                                     "&password=" + UrlEncodeComponent(m_strPass));
    option.bounds = m_Bounds.Next();
    if (!GetJsonRequest(loginUrl.c_str(), login, error, option)) {
        OnResponse(error);
        return;
    }
    if (m_bClosed) return;
    int32_t refusal = 0;
    ReadInt(login, "errorcode", refusal);
    if (refusal != 0) {
        DebugLog("GetDevSite - login failed!");
        OnResponse(login);
        return;
    }
    std::string key;
    ReadText(login, "data", key);
    const std::string keyQuery = "?key=" + UrlEncodeComponent(key);

    Json::Value groups, devices;
    error = Json::Value();
    option.bounds = m_Bounds.Next();
    if (!GetJsonRequest(Url("/center/group" + keyQuery).c_str(), groups, error, option)) {
        OnResponse(error);
        return;
    }
    if (m_bClosed) return;
    error = Json::Value();
    option.bounds = m_Bounds.Next();
    if (!GetJsonRequest(Url("/center/device" + keyQuery).c_str(), devices, error, option)) {
        OnResponse(error);
        return;
    }
    if (m_bClosed) return;

    Json::Value result(Json::objectValue);
    const uint32_t groupCode = ServiceCode(groups);
    result["errorcode"] = groupCode ? groupCode : ServiceCode(devices);
    result["group"] = MemberOf(groups, "data");
    result["device"] = MemberOf(devices, "data");
    OnResponse(result);
}
