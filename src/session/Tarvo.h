// The gateway session: one TCP connection to the gateway, the connect thread that keeps it
// and logs in, and the parts it owns, each with its own lock: the session options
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
#include "session/InboundRouter.h"
#include "session/LoginState.h"
#include "session/NetBuffer.h"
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

// Size of one socket read.
const uint32_t READ_BLOCK_SIZE = 20480;

// Why a connection attempt failed.
struct SConnectFailure {
    int64_t nCode = 0;
    std::string strWhy;
};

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

    // ---- socket I/O (connect thread) -------------------------------------------------
    bool CloseSocket();
    // Bit 1 readable (a hang-up too, asked for or not), bit 2 writable; 0 when the time ran
    // out or the wake-up event fired with nothing ready; -1 on an error, an error on the
    // socket, no socket, or when *pStop is set. timeoutUs 0 waits without limit. `looks`
    // quick looks, giving the processor away between them, come before the sleep.
    int WaitSocket(bool bRead, bool bWrite, bool bError, uint32_t timeoutUs,
                   const std::atomic<bool> *pStop, int looks = 0);
    // Stores the address as the gateway address and connects to the host's addresses in turn,
    // waiting up to 8 seconds for all of them. On failure `pFailure`, when given, says why, for
    // the last address tried: the socket's or the resolver's error number (0 for none, as for a
    // time-out) and the reason as logged ("error=111 (Connection refused)", "no answer within
    // 8 s"); the reason stays empty when the attempt was stopped.
    bool ConnectTo(const std::string &host, uint16_t port, SConnectFailure *pFailure = nullptr);
    // One read, then the whole frames routed; false when the connection is broken.
    bool RecvStep();
    // Sends what the socket takes, the rest stays queued; false when the connection is broken.
    bool SendStep();
    void ClearBuffers();
    // Frames are taken for the connected socket from now on, and sent from the sender's own
    // thread while nothing is queued before them.
    void OpenLink();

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
    static void CountAndRouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                                   uint32_t length);
    // No frame is taken and no sender sends on the socket once this returns, so it can be
    // closed.
    void CloseLink();
    // With the send turn: the rest of m_Outgoing, then what was queued meanwhile, taken once
    // (so a sender does not stay to send for a stream of others), until it is out or the
    // socket takes no more; `sent` and `err` of the last send. The rest stays in m_Outgoing.
    void SendQueued(plat::Socket socket, long &sent, int &err);
    // Gives the send turn back; wakes the connect thread when bytes wait and `bWake`.
    void ReleaseSendTurn(bool bWake);
    // Whether the connect thread is to wait for writability: bytes wait and nobody sends.
    bool HasBytesToSend();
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

    // The gateway link and the connect thread.
    plat::Socket m_hSocket;
    CNetBuffer m_SendBuf;
    CNetBuffer m_RecvBuf;
    CNetBuffer m_ReadBlock;
    CLock m_csBuffer{ELockRank::SendBuffer};
    // The bytes the thread that has the send turn is sending; only that thread touches them.
    CNetBuffer m_Outgoing;
    // Under m_csBuffer: one thread at a time has the turn to send, so frames leave in the
    // order they were taken; a sender may take it on its own thread while nothing is queued;
    // frames are taken while the link is open; m_Outgoing kept bytes when the turn was given
    // back.
    bool m_bSendTurn;
    bool m_bLinkOpen;
    bool m_bOutgoingLeft;
    // Paired with m_csBuffer: the send turn was given back.
    CCondition m_condSendTurn;
    std::atomic<bool> m_bStopThreads;
    THREAD_HANDLE m_hConnectThread;
    std::atomic<int32_t> m_nState;
    std::atomic<bool> m_bDestroying;
    // Set by a Start while the threads run: drop the connection or attempt and connect again.
    std::atomic<bool> m_bBreakLink;
    // Serialises Start and Stop.
    CLock m_csLife{ELockRank::SessionLife};
    // Ticks the connection's timers last fired at (connect thread).
    uint32_t m_dwSweepTick;
    uint32_t m_dwKeepAliveTick;
    uint32_t m_dwIdleTick;
};
