// The base of the web query handlers: each copies its command, finds the web server, and runs
// one query on a thread of its own, whose result it then takes like any handler's answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "handlers/CreateHandler.h"
#include "handlers/IfHandler.h"
#include "handlers/WebQueryBounds.h"
#include "support/Lock.h"
#include "support/Thread.h"
#include "web/WebRequestOption.h"

class CWebQueryThread : public CIfHandler {
public:
    explicit CWebQueryThread(uint32_t sn);
    // Closes, then waits for the query thread.
    ~CWebQueryThread() override;

    // Copies the command, finds the server's address and starts the query thread (once).
    virtual void Start(const Json::Value &command);
    // The query the thread runs; it ends with OnResponse.
    virtual void Query();
    // The entry of the service address table that Start looks up: "search".
    virtual uint32_t GetServiceType();
    // The command's "key", else the session's web key.
    virtual std::string GetWebKey();
    // Stops the query thread and waits for it.
    void EndWork() override;

protected:
    // Closes the handler, which stops a request or merge in progress, and waits for the
    // thread. Once it has run, no thread starts for the handler any more.
    void StopQueryThread();
    // The command's "param" (an empty object when it has none).
    const Json::Value &Param() const;
    // "svrip" and "svrport" of "param"; empty and 0 when absent.
    void ParamAddress(std::string &host, uint16_t &port) const;
    // The address of "param"; when it has none, the "search" entry of the service table
    // (whatever the lookup gives). True when the address came from "param".
    bool ParamOrSearchAddress(std::string &host, uint16_t &port) const;
    // Whether a server is asked over HTTPS: one of "param" when "svrtls" says so, one of the
    // service table when "loginserver"'s "webtls" does.
    bool UsesTls(bool bParamAddress) const { return bParamAddress ? m_bParamTls : m_bTableTls; }
    // "http://host:port" + `rest` ("https://" with `bTls`), or empty (logged) when the host is
    // empty or not a plain host name or address: a request to an empty URL fails with 208 and
    // goes nowhere.
    static std::string ServerUrl(bool bTls, const std::string &host, uint16_t port,
                                 const std::string &rest = std::string());

    // The requests, with the handler's closed mark as their stop flag and the query's bounds.
    // A code other than 0 is logged after `pszFailure` (when given) and put into the answer's
    // "errorcode".
    int32_t Post(const std::string &url, const std::string &body, const char *pszFailure,
                 Json::Value &answer);
    // GET, JSON form, with the handler's time-out as the inactivity limit.
    int32_t Get(const std::string &url, const char *pszFailure, Json::Value &answer);
    // GET through GetJsonRequest: on failure the answer is the error object.
    int32_t GetJson(const std::string &url, Json::Value &answer);

    // The POST body of the black-box services: "key", the members of "param" named, and the
    // conditions of "param"."param" as a text whose quotes are escaped twice. `pbNoConditions`,
    // when given, tells whether the conditions text was "{}".
    std::string BlackBoxBody(const std::string &key, const std::vector<const char *> &members,
                             bool *pbNoConditions = nullptr) const;

    std::string m_strIP;
    uint16_t m_nPort;
    bool m_bHttps = false;  // m_strIP is asked over HTTPS
    std::string m_strQueryKey;
    THREAD_HANDLE m_hQueryThread;  // under m_csThread
    Json::Value m_jCommand;

private:
    // Held while the thread is started or joined: "uninit" may end the handler's work while
    // its command is still starting it.
    CLock m_csThread{ELockRank::WebQueryThread};
    static unsigned QueryThreadProc(void *arg);

    CWebQueryBounds m_Bounds;  // set before the thread starts
    // Set before the thread starts: "svrtls", "webtls", and how HTTPS servers are verified.
    bool m_bParamTls = false;
    bool m_bTableTls = false;
    SWebTls m_WebTls;
};

// The object that a command makes of a query class: the thread is stopped before any part of
// the query class goes, so it never runs on a handler half taken apart.
template <class TQuery>
class CWebQueryHandler final : public TQuery {
public:
    explicit CWebQueryHandler(uint32_t sn) : TQuery(sn) {}
    ~CWebQueryHandler() override { this->StopQueryThread(); }
};

typedef CWebQueryThread *(*WebQueryMaker)(CHandlerRegistry &registry, uint32_t sn,
                                           CBusyGuard &hold);

template <class TQuery>
CWebQueryThread *MakeWebQuery(CHandlerRegistry &registry, uint32_t sn, CBusyGuard &hold) {
    return CreateHandler<CWebQueryHandler<TQuery>>(registry, sn, hold);
}
