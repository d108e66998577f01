// The gateway session: the connect thread that keeps its gateway link (GatewayLink.h) and
// logs in, and the parts it owns, each with its own lock: the session options
// (SessionOptions.h), what it learnt of its login (LoginState.h), the registrations kept to be
// sent again (Registrations.h), the router of every inbound message (InboundRouter.h), the
// callback queue with its thread (CallbackQueue.h) and the delayed tasks (DelayTasks.h);
// discovery is web/Discovery.h. Its own steps: Tarvo.cpp (life), SessionLogin.cpp,
// SessionRegistrations.cpp, SessionDiscovery.cpp, SessionOptions.cpp and the connect thread's
// files. What ISession declares is described there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <json/json.h>

#include "platform/Platform.h"
#include "session/CallbackQueue.h"
#include "session/DelayTasks.h"
#include "session/GatewayLink.h"
#include "session/InboundRouter.h"
#include "session/LoginState.h"
#include "session/Packet.h"
#include "session/Registrations.h"
#include "session/Session.h"
#include "session/SessionCounters.h"
#include "session/SessionHandlers.h"
#include "session/SessionOptions.h"
#include "support/Json.h"
#include "support/Lock.h"
#include "support/Thread.h"
#include "tarvo/TarvoLib.h"

// What "loginserver" asks of the wait that follows the start of the session.
struct SLoginWait {
    bool bBlock = false;
    int32_t nUnits = 8;  // of 1.1 seconds
    // The session's stops before this login's start: a later one ends the wait.
    uint64_t nStopsSeen = 0;
};

// Its locks and its parts' are ranked in support/LockRanks.h, with what is held while
// application code runs. Its inbound router reads every message through IInboundSession.
class CTarvo : public ISession, private IInboundSession {
public:
    CTarvo();
    // Stops both threads first, then releases everything; queued messages are not delivered.
    ~CTarvo();
    CTarvo(const CTarvo &) = delete;
    CTarvo &operator=(const CTarvo &) = delete;

    // ---- lifecycle -------------------------------------------------------------------
    // Starts the callback and connect threads that are not running; with them running, the
    // current connection is dropped and made again (so new parameters take effect).
    void Start();
    // Ends both threads and waits for them; the session is idle afterwards.
    void Stop();
    // Stop for good, as the library goes: closing the socket then logs nothing.
    void Shutdown();
    // Back to the state after loading, on a stopped session: addresses, credentials,
    // callbacks, saved registrations, marks, client id, web key and queued messages are gone.
    void Reset();
    int32_t GetState() const override { return m_nState.load(); }
    // Where answers and the session's own requests go; without it answers reach no handler
    // and the session's requests go out without one.
    void SetHandlers(ISessionHandlers *pHandlers) {
        m_pHandlers = pHandlers;
        m_Inbound.SetHandlers(pHandlers);
    }

    // ---- login -----------------------------------------------------------------------
    // Reads the members of a "loginserver" command, stores them and starts the threads;
    // 26 without "svrip" or "svrport". `wait` receives "block" and "timeout".
    int32_t StartLogin(const Json::Value &command, SLoginWait &wait);
    // Waits until the login is accepted (0) or refused (2 for "errorcode" 2, else 3; the
    // answer goes to the buffer, 202 when it does not fit); after `wait.nUnits` of 1.1 seconds
    // without either, no further connection attempts are made and the result is 206; 204 at
    // once when the session stops meanwhile.
    int32_t WaitForLogin(const SLoginWait &wait, char *pOutBuf, uint32_t nOutBufSize);
    // Marks the wait with the session's stops so far (StartLogin does it).
    void MarkLoginWait(SLoginWait &wait) { wait.nStopsSeen = m_Login.Stops(); }
    // A full login or a relogin, with its handler; the send's result.
    int32_t SendLoginMessage(bool bFull) override;
    void ReportLoginTimeout() override;
    void KeepAlive();
    void SendLogin();
    int32_t GetKeepAliveSec() const { return m_Login.KeepAliveSec(); }
    uint32_t GetClientID() const { return m_Login.ClientID(); }
    bool IsLoggedIn() const { return m_Login.IsLoggedIn(); }
    bool IsConnectEnabled() { return m_Login.ConnectEnabled().load(); }

    // ---- registrations sent again by the session -------------------------------------
    // After a full login: each active registration, in a fixed order, but not one that a
    // command queued after the login message (the gateway has it already).
    void ReplayRegistrations() override;
    int32_t RunRegistrationStep(ERedoMark registration, bool bRegister,
                                const std::function<int32_t()> &step) override;
    // The alarm-receive registration, then the saved offline-alarm query (3 without one).
    int32_t SendRecvAlmMessage();
    int32_t SendDevOnlineReg();
    int32_t SendDevOnlineUnreg();
    // 0 also when the send failed: the subscription is then marked to be sent again.
    int32_t SendGpsSub();
    int32_t SendPushReg();
    int32_t StartDevOnline(TARVO_CALLBACK callback, uintptr_t userData) override;
    int32_t StopDevOnline() override;

    // ---- inbound messages (InboundRouter.h, connect thread) --------------------------
    CInboundRouter &Inbound() { return m_Inbound; }

    // ---- frames ----------------------------------------------------------------------
    int32_t SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber, const void *payload,
                       uint32_t length) override;
    // The same with an extension text (its first 32 bytes).
    int32_t SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber, const void *payload,
                       uint32_t length, const char *ext, uint32_t extLength);
    // A new SN, and the text with its terminating zero as the payload.
    int32_t SendJsonPacket(uint16_t svrType, uint16_t svrNumber, const std::string &text);

    // ---- callback queue --------------------------------------------------------------
    void PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind, const void *data,
                      int32_t length) override {
        m_Callbacks.Post(callback, userData, kind, data, length);
    }
    void SetAlarmHold(bool bOn) override { m_Callbacks.SetAlarmHold(bOn); }
    bool IsAlarmHeld() { return m_Callbacks.IsAlarmHeld(); }
    // See CCallbackQueue: the connect thread stops reading the gateway while the queue and its
    // overflow are full.
    void SetCallbackQueueLimits(uint32_t messages, uint32_t bytes) {
        m_Callbacks.SetLimits(messages, bytes);
    }
    // Connect thread: false while the gateway is not to be read.
    bool CallbackQueueHasRoom() { return m_Callbacks.HasRoom(); }
    SCallbackQueueLoad CallbackQueueLoad() { return m_Callbacks.Load(); }
    // From "init" on, a result queued before any "loginserver" starts the callback thread;
    // the session's first Stop ends that, as its messages then wait for the next start.
    void StartCallbackThreadOnPost() { m_Callbacks.StartThreadOnPost(true); }
    // True on the callback thread, where nothing may wait for that thread.
    bool IsCallbackThread() const override { return m_Callbacks.IsCallbackThread(); }
    bool IsCallbackWaitStuck() override { return m_Callbacks.IsCallbackWaitStuck(); }

    // ---- what the session has been through (SessionCounters.h) -----------------------
    // Kept by "logoutserver", emptied by Reset.
    SSessionHistory ReadHistory() const { return m_Counters.Read(); }

    // ---- delayed tasks ---------------------------------------------------------------
    void AddDelayTask(TaskOperation operation, void *context, uint32_t delay) {
        m_Tasks.Add(operation, context, delay);
    }
    void SweepTasks() { m_Tasks.Sweep(); }
    void ClearTasks() { m_Tasks.Clear(); }

    // ---- server discovery (SessionDiscovery.cpp) -------------------------------------
    // Loads the service table from the balance server at the login address, then fetches the
    // web key. True when both worked, or the key was not needed ("sdktype" 1).
    bool QueryBalanceServer();
    // Fetches the web key from the data service with the login credentials; a refusal marks
    // the login refused and posts kind 3. pStop null: the session's own stop flag.
    bool GetQueryKey(const std::atomic<bool> *pStop);
    // Keeps TLS's refusal of a discovery server (`what`) for the session state; none: nothing.
    void NoteDiscoveryRefusal(const char *what, const std::string &refusal);
    bool GetServiceAddress(uint32_t type, std::string &host, uint16_t &port) override;
    // ---- end of server discovery -----------------------------------------------------

    // ---- the gateway link (connect thread) -------------------------------------------
    // Closes the link's socket and drops the delayed tasks of its connection.
    void CloseSocket();
    // Stores the address as the gateway address and connects the link to the host's addresses
    // in turn (see CGatewayLink::ConnectTo); a stop or a new start ends the attempt.
    bool ConnectTo(const std::string &host, uint16_t port, SConnectFailure *pFailure = nullptr);
    // The connection's TLS protocol and cipher, empty without one (any thread).
    std::string TlsInUse() { return m_Link.TlsInUse(); }

    // ---- session options (SessionOptions.h) ------------------------------------------
    void SetOptions(const SSessionOptions &options) { m_Options.Set(options); }
    SSessionOptions GetOptions() const { return m_Options.Get(); }
    void GetCredentials(std::string &user, std::string &password) override {
        m_Options.GetCredentials(user, password);
    }
    std::string GetUserName() override { return m_Options.UserName(); }
    void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) override {
        m_Options.GetDefaultCallback(callback, userData);
    }
    int32_t GetSdkType() const override { return m_Options.SdkType(); }
    uint32_t GetWebAnswerLimit() const override { return m_Options.WebAnswerLimit(); }
    bool GetWebTls(SWebTls &tls) const override { return m_Options.WebTls(tls); }

    // ---- what the session learnt (LoginState.h) --------------------------------------
    void SetGateAddress(const std::string &ip, uint16_t port) { m_Login.SetGateAddress(ip, port); }
    void GetGateAddress(std::string &ip, uint16_t &port) { m_Login.GetGateAddress(ip, port); }
    void SetLoginStatus(int32_t status) { m_Login.SetStatus(status); }
    int32_t GetLoginStatus() override { return m_Login.Status(); }
    void SetLoginOutcome(const Json::Value &answer, int32_t status) {
        m_Login.SetOutcome(answer, status);
    }
    void SetWebKey(const std::string &key) { m_Login.SetWebKey(key); }
    std::string GetWebKey() override { return m_Login.WebKey(); }
    Json::Value GetLoginAnswer() override { return m_Login.Answer(); }
    Json::Value GetAddrTable() override { return m_Login.AddrTable(); }

    // ---- registrations kept to be sent again (Registrations.h) ------------------------
    CRegistrations &Registrations() { return m_Registrations; }
    void SetRecvAlarmReg(const Json::Value &message) override {
        m_Registrations.SetRecvAlarmReg(message);
    }
    void SetOffAlarmQuery(const Json::Value &message) override {
        m_Registrations.SetOffAlarmQuery(message);
    }
    void SetGpsSub(const Json::Value &message) override { m_Registrations.SetGpsSub(message); }
    void SetGpsSubActive(bool bActive) override { m_Registrations.SetGpsSubActive(bActive); }
    void SetPushReg(const Json::Value &message) override { m_Registrations.SetPushReg(message); }
    void SetPushActive(bool bActive) override { m_Registrations.SetPushActive(bActive); }
    void SetRedoMark(ERedoMark mark) override { m_Registrations.SetRedoMark(mark); }
    void SetRecvAlarm(bool bOn) override { m_Registrations.SetRecvAlarm(bOn); }

    // ---- plain flags -----------------------------------------------------------------
    // Enabling wakes a connect thread that waits for it.
    void SetConnectEnabled(bool bEnabled) {
        m_Login.ConnectEnabled() = bEnabled;
        if (bEnabled) m_Wake.Signal();
    }
    // Lets the connect thread make attempts for a new login, unless the login was refused
    // already (on the connection that was up while it started): a refusal makes no attempt.
    void EnableConnectsUnlessRefused() {
        if (m_Login.EnableConnectsUnlessRefused()) m_Wake.Signal();
    }
    void SetFullLogin(bool bFull) { m_Login.SetFullLogin(bFull); }

private:
    static unsigned ConnectThreadProc(void *arg);
    void ConnectThread();

    // Connect thread steps.
    // The gateway's address from the balance server's table; false when discovery failed.
    bool DiscoverGateway();
    // Connects to the gateway's address; a failure is logged when `bLogFailure` (the first
    // of a run of failed attempts), so a gateway that is down names its address and error
    // without a line every two seconds.
    bool TryConnect(bool bLogFailure);
    void OnConnected();
    // Reads and writes until the connection breaks or the threads are asked to stop.
    void RunConnection();
    void OnBroken();
    void ResetLinkFlags();
    // Timers of a connection (keep-alive, silence, delayed tasks), all computed from the tick.
    void StartLinkClocks();
    uint32_t NextLinkTimerMs() const;
    // False when the connection has been silent for too long; silence counts only while the
    // gateway is read (`bReading`), so a slow application does not close its connection.
    bool RunLinkTimers(bool bReading);
    // Turns the re-registration marks into delayed tasks once logged in.
    void ScheduleReRegistrations();
    // Waits `ms` on the wake-up event; ends early when stopping or when *pEndWhenSet is set.
    void IdleWait(uint32_t ms, const std::atomic<bool> *pEndWhenSet = nullptr);
    static void RouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                           uint32_t length);
    // One of the session's own requests, `text` as the kind's frame, answered to the handler
    // that the handlers make for it (ISessionHandlers::OpenSessionRequest). The send's result,
    // 1 when no handler could be made (nothing is sent then).
    int32_t SendSessionRequest(ESessionRequest request, const Json::Value &command,
                               uint16_t svrType, const std::string &text);

    ISessionHandlers *m_pHandlers;

    // The parts, each with its own lock.
    // Session options: what "loginserver" set, as one value.
    CSessionOptions m_Options;
    CRegistrations m_Registrations;
    // Wakes the connect thread out of its socket wait: frames queued, stop, new start, room in
    // the callback queue.
    plat::WakeEvent m_Wake;
    CCallbackQueue m_Callbacks;
    CDelayTasks m_Tasks;
    CSessionCounters m_Counters;

    CLoginState m_Login;
    CInboundRouter m_Inbound;

    // The connect thread and the link it keeps.
    std::atomic<bool> m_bStopThreads;
    CGatewayLink m_Link;
    THREAD_HANDLE m_hConnectThread;
    std::atomic<int32_t> m_nState;
    // Set by a Start while the threads run: drop the connection or attempt and connect again.
    std::atomic<bool> m_bBreakLink;
    // Serialises Start and Stop.
    CLock m_csLife{ELockRank::SessionLife};
    // Ticks the connection's timers last fired at (connect thread).
    uint32_t m_dwSweepTick;
    uint32_t m_dwKeepAliveTick;
    uint32_t m_dwIdleTick;
};
