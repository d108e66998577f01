// The organisation tree (groups and devices) fetched from the web service on a thread of the
// handler's own.
#pragma once

#include <cstdint>
#include <string>

#include "handlers/IfHandler.h"
#include "handlers/WebQueryBounds.h"
#include "support/Lock.h"
#include "support/Thread.h"

// Normal mode: a login for a key, then the group list and the device list with it; the result
// holds both lists side by side. Platform mode: the terminal-information page as one text.
// Made with SN 0: no gateway answer is meant for it.
class CQueryDevSite : public CIfHandler {
public:
    explicit CQueryDevSite(uint32_t sn);
    // Stops and waits for the query thread first.
    ~CQueryDevSite() override;

    // Marks the handler closed, which also abandons the request in progress, then waits for
    // the query thread to end. Callable from any thread but the query thread, any number of
    // times.
    void Close() override;
    // 1: "getresult" stores it through its integer out-parameter.
    int32_t GetExtra() override;

    // Stores where and as whom to ask (over HTTPS with `bTls`, verified as `tls` says), and the
    // bounds of the requests (the limit of `options` and the handler's time-out), then starts
    // the query thread. A thread that cannot be started leaves the handler to its time-out.
    void StartQuery(const std::string &user, const std::string &password, const std::string &ip,
                    uint16_t port, bool bTls, const SWebTls &tls, const SRequestOptions &options);
    void SetPlatMode(bool bPlatMode) { m_bPlatMode = bPlatMode; }

private:
    static unsigned GetDevSite(void *arg);
    void QueryPlatform();
    void QueryTree();
    // "http://ip:port" (or "https://") + path; the query values are the caller's to encode.
    std::string Url(const std::string &path) const;

    // Written before the thread starts and only read after.
    std::string m_strUser;
    std::string m_strPass;
    std::string m_strIP;
    int32_t m_nPort;
    bool m_bHttps = false;
    SWebTls m_WebTls;
    bool m_bPlatMode;
    CWebQueryBounds m_Bounds;

    THREAD_HANDLE m_hQueryThread;  // under m_csThread
    // Held while the thread is started or joined, so two closes never join it twice.
    CLock m_csThread{ELockRank::TreeQueryThread};
};
