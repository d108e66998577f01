// The gateway session: one TCP connection to the gateway, its buffers, parameters, threads,
// callback queue and delayed tasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/Platform.h"
#include "session/CallbackMsg.h"
#include "session/DelayTask.h"
#include "session/NetBuffer.h"
#include "session/Packet.h"
#include "support/Lock.h"
#include "support/Thread.h"
#include "tarvo/TarvoLib.h"

// Connection states (GetState).
const int32_t STATE_IDLE = 0;
const int32_t STATE_CONNECTING = 1;
const int32_t STATE_CONNECTED = 2;

// Login status.
const int32_t LOGIN_NONE = 0;
const int32_t LOGIN_OK = 2;
const int32_t LOGIN_REFUSED = 3;
const int32_t LOGIN_REQUESTED = 5;

// Size of one socket read.
const uint32_t READ_BLOCK_SIZE = 20480;

// Bounds of the callback queue when "loginserver" gives none: messages, and bytes of their data.
const uint32_t CALLBACK_QUEUE_MESSAGES = 10000;
const uint32_t CALLBACK_QUEUE_BYTES = 16 * 1024 * 1024;

// Registrations that are sent again after a delay when asked for.
enum ERedoMark { REDO_RECV_ALARM, REDO_DEV_ONLINE, REDO_GPS, REDO_PUSH };

// What "loginserver" asks of the wait that follows the start of the session.
struct SLoginWait {
    bool bBlock = false;
    int32_t nUnits = 8;  // of 1.1 seconds
};

// Lock order: m_csLife, then m_csTask, then m_csRegistration, then the handler registry's
// locks (a delayed task makes the handler of the registration it sends), then m_csBuffer and
// m_csParam; m_csParam and m_csCallback are never held together; no lock is held while an
// application callback runs.
class CTarvo {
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
    int32_t GetState() const { return m_nState.load(); }

    // ---- login -----------------------------------------------------------------------
    // Reads the members of a "loginserver" command, stores them and starts the threads;
    // 26 without "svrip" or "svrport". `wait` receives "block" and "timeout".
    int32_t StartLogin(const Json::Value &command, SLoginWait &wait);
    // Waits until the login is accepted (0) or refused (2 for "errorcode" 2, else 3; the
    // answer goes to the buffer, 202 when it does not fit); after `units` of 1.1 seconds
    // without either, no further connection attempts are made and the result is 206.
    int32_t WaitForLogin(int32_t units, char *pOutBuf, uint32_t nOutBufSize);
    // A full login or a relogin, with its handler; the send's result.
    int32_t SendLoginMessage(bool bFull);
    // Every "cmanm" message that arrives.
    void OnLoginAnswer(const Json::Value &message, uint16_t svrNumber);
    // Called when a login request has gone unanswered for its time.
    void ReportLoginTimeout();
    void KeepAlive();
    void SendLogin();
    int32_t GetKeepAliveSec() const { return m_nKeepAliveSec.load(); }
    uint32_t GetClientID() const { return m_nClientID.load(); }
    bool IsLoggedIn() const { return m_bLoggedIn.load(); }
    bool IsConnectEnabled() const { return m_bConnectEnabled.load(); }

    // ---- registrations sent again by the session -------------------------------------
    // After a full login: each active registration, in a fixed order, but not one that a
    // command queued after the login message (the gateway has it already).
    void ReplayRegistrations();
    // Runs `step`, in which a command changes a registration's stored message and flag and
    // queues its frame, with no replay and no re-registration in between, so the gateway gets
    // the newest registration last. `bRegister`: the step registers, and its RC_OK means the
    // gateway gets it after the login message. The step's result.
    int32_t RunRegistrationStep(ERedoMark registration, bool bRegister,
                                const std::function<int32_t()> &step);
    // The alarm-receive registration, then the saved offline-alarm query (3 without one).
    int32_t SendRecvAlmMessage();
    int32_t SendDevOnlineReg();
    int32_t SendDevOnlineUnreg();
    // 0 also when the send failed: the subscription is then marked to be sent again.
    int32_t SendGpsSub();
    int32_t SendPushReg();
    // Device-online notices to `callback` (the default one when null) from now on, and the
    // registration sent; the send's result.
    int32_t StartDevOnline(TARVO_CALLBACK callback, uintptr_t userData);
    // No more device-online notices; the unregistration's send result.
    int32_t StopDevOnline();

    // ---- inbound messages (connect thread) -------------------------------------------
    // Each whole frame: answers go to their handlers, then the message is routed by module.
    void RouteMessage(const SPacket &packet, const uint8_t *payload, uint32_t length);
    void OnAlarmMessage(const Json::Value &message, uint16_t svrNumber);
    void OnOpMgrMessage(const Json::Value &message, uint16_t svrNumber);
    void OnOnlineMessage(const Json::Value &message, uint16_t svrNumber);

    // ---- frames ----------------------------------------------------------------------
    // Queues one frame for the socket: 0 queued, 204 idle, 205 connecting, 3 not sendable or
    // not queued, 1 not built. Never waits for the network.
    int32_t SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber, const void *payload,
                       uint32_t length);
    // The same with an extension text (its first 32 bytes).
    int32_t SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber, const void *payload,
                       uint32_t length, const char *ext, uint32_t extLength);
    // A new SN, and the text with its terminating zero as the payload.
    int32_t SendJsonPacket(uint16_t svrType, uint16_t svrNumber, const std::string &text);

    // ---- callback queue --------------------------------------------------------------
    // Queues a call of `callback` with a private copy of the data; nothing without a callback.
    void PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind, const void *data,
                      int32_t length);
    void SetAlarmHold(bool bOn);
    bool IsAlarmHeld();
    // The queue's bounds; 0 takes the default. Nothing is ever refused at a bound: the connect
    // thread stops reading the gateway instead, until the queue is down to half of both.
    void SetCallbackQueueLimits(uint32_t messages, uint32_t bytes);
    // Connect thread: false while the gateway is not to be read. Logs when that starts and ends.
    bool CallbackQueueHasRoom();

    // ---- delayed tasks ---------------------------------------------------------------
    void AddDelayTask(TaskOperation operation, CTarvo *owner, uint32_t delay);
    // One pass: a task runs once it has seen `delay` passes before this one.
    void SweepTasks();
    // Drops every task without running it.
    void ClearTasks();

    // ---- server discovery (Discovery.cpp) --------------------------------------------
    // The services of the balance server's table, by their number in GetServiceAddress.
    enum EServiceType : uint32_t {
        SERVICE_SEARCH = 1,
        SERVICE_ADDRDATA = 2,
        SERVICE_MSG = 3,
        SERVICE_ADS = 4,
        SERVICE_EVIDENCE = 5,
        SERVICE_WCMS = 6,
        SERVICE_REMOTESET = 7,
        SERVICE_CLIENTGATE = 8
    };
    // Loads the service table from the balance server at the login address, then fetches the
    // web key. True when both worked, or the key was not needed ("sdktype" 1).
    bool QueryBalanceServer();
    // Fetches the web key from the data service with the login credentials; a refusal marks
    // the login refused and posts kind 3. pStop null: the session's own stop flag.
    bool GetQueryKey(const std::atomic<bool> *pStop);
    // False before any table and for types outside 1..8 (host and port are then untouched);
    // a missing service gives an empty host and port 0, an "ip" that is not a plain host
    // name or address an empty host. Callable from any thread.
    bool GetServiceAddress(uint32_t type, std::string &host, uint16_t &port);
    // ---- end of server discovery -----------------------------------------------------

    // ---- socket I/O (connect thread) -------------------------------------------------
    bool CloseSocket();
    bool CreateSocket();
    // Bit 1 readable (a hang-up too, asked for or not), bit 2 writable; 0 when the time ran
    // out or the wake-up event fired with nothing ready; -1 on an error, an error on the
    // socket, no socket, or when *pStop is set. timeoutUs 0 waits without limit.
    int WaitSocket(bool bRead, bool bWrite, bool bError, uint32_t timeoutUs,
                   const std::atomic<bool> *pStop);
    // Stores the address as the gateway address and connects, waiting up to 8 seconds.
    bool ConnectTo(const std::string &host, uint16_t port);
    // One read, then the whole frames routed; false when the connection is broken.
    bool RecvStep();
    // Sends what the socket takes, the rest stays queued; false when the connection is broken.
    bool SendStep();
    void ClearBuffers();

    // ---- parameters (each under m_csParam) -------------------------------------------
    void SetGateAddress(const std::string &ip, uint16_t port);
    void GetGateAddress(std::string &ip, uint16_t &port);
    void SetLoginAddress(const std::string &ip, uint16_t port);
    void SetCredentials(const std::string &user, const std::string &password);
    void GetCredentials(std::string &user, std::string &password);
    std::string GetUserName();
    void SetDefaultCallback(TARVO_CALLBACK callback, uintptr_t userData);
    void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData);
    // Wakes the waits for a login outcome.
    void SetLoginStatus(int32_t status);
    int32_t GetLoginStatus();
    // The answer and then the status, in one step, so a waiter never sees one without the other.
    void SetLoginOutcome(const Json::Value &answer, int32_t status);
    void SetWebKey(const std::string &key);
    std::string GetWebKey();
    void SetLoginAnswer(const Json::Value &answer);
    Json::Value GetLoginAnswer();
    Json::Value GetAddrTable();
    void SetRecvAlarmReg(const Json::Value &message);
    Json::Value GetRecvAlarmReg();
    void SetOffAlarmQuery(const Json::Value &message);
    Json::Value GetOffAlarmQuery();
    void SetGpsSub(const Json::Value &message);
    Json::Value GetGpsSub();
    void SetGpsSubActive(bool bActive);
    bool IsGpsSubActive();
    void SetPushReg(const Json::Value &message);
    Json::Value GetPushReg();
    void SetPushActive(bool bActive);
    bool IsPushActive();
    bool IsDevOnline();
    // The device-online callback, or the default one when none is set.
    void GetDevOnlineCallback(TARVO_CALLBACK &callback, uintptr_t &userData);
    void SetRedoMark(ERedoMark mark) { WriteRedoMark(mark, true); }
    bool ReadRedoMark(ERedoMark mark);
    void WriteRedoMark(ERedoMark mark, bool bValue);

    // ---- plain flags -----------------------------------------------------------------
    void SetConnType(int32_t type) { m_nConnType = type; }
    void SetSdkType(int32_t type) { m_nSdkType = type; }
    int32_t GetSdkType() const { return m_nSdkType.load(); }
    // Enabling wakes a connect thread that waits for it.
    void SetConnectEnabled(bool bEnabled);
    void SetFullLogin(bool bFull) { m_bFullLogin = bFull; }
    void SetRecvAlarm(bool bOn) { m_bRecvAlarm = bOn; }
    bool IsRecvAlarm() const { return m_bRecvAlarm.load(); }

private:
    static unsigned ConnectThreadProc(void *arg);
    static unsigned CallbackThreadProc(void *arg);
    void ConnectThread();
    void CallbackThread();

    // Connect thread steps.
    // The gateway's address from the balance server's table; false when discovery failed.
    bool DiscoverGateway();
    bool TryConnect();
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
    // No registration counts as queued since the login any more.
    void ForgetQueuedRegistrations();
    // Waits `ms` on the wake-up event; ends early when stopping or when *pEndWhenSet is set.
    void IdleWait(uint32_t ms, const std::atomic<bool> *pEndWhenSet = nullptr);
    // Notices to the default callback: without data, or with a JSON value as compact text.
    void PostNotice(int32_t kind);
    void PostJsonNotice(int32_t kind, const Json::Value &value);
    void PostJsonCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                          const Json::Value &value);
    void OnFullLoginAnswer(const Json::Value &response);
    void OnReloginAnswer(const Json::Value &response);
    static void RouteFrame(void *context, const SPacket &packet, const uint8_t *payload,
                           uint32_t length);
    void DropQueuedMessages();
    // The callback queue holds at most half of both bounds; the caller holds m_csCallback.
    bool IsDownToHalf() const;
    // The member behind a mark; the caller holds m_csParam.
    bool &RedoMark(ERedoMark mark);

    std::vector<std::unique_ptr<SDelayTask>> m_vecTasks;
    plat::Socket m_hSocket;
    std::string m_strGateIP;
    uint16_t m_nGatePort;
    std::string m_strLoginIP;
    uint16_t m_nLoginPort;
    std::atomic<int32_t> m_nConnType;
    std::string m_strUserName;
    std::string m_strPassword;
    CNetBuffer m_SendBuf;
    CNetBuffer m_RecvBuf;
    CNetBuffer m_ReadBlock;
    CLock m_csBuffer;
    std::atomic<bool> m_bStopThreads;
    TARVO_CALLBACK m_pfnCallback;
    uintptr_t m_nUserData;
    THREAD_HANDLE m_hConnectThread;
    THREAD_HANDLE m_hCallbackThread;
    CLock m_csParam;
    CLock m_csCallback;
    CLock m_csTask;
    std::atomic<uint32_t> m_nClientID;
    std::atomic<int32_t> m_nState;
    int32_t m_nLoginStatus;
    std::atomic<int32_t> m_nKeepAliveSec;
    std::atomic<int32_t> m_nIdleSec;
    std::string m_strWebKey;
    std::atomic<bool> m_bRecvAlarm;
    std::atomic<bool> m_bKeepAlive;
    std::atomic<bool> m_bFullLogin;
    std::atomic<bool> m_bLoggedIn;
    std::atomic<bool> m_bConnectEnabled;
    bool m_bHoldAlarm;
    bool m_bRedoRecvAlarm;
    bool m_bRedoDevOnline;
    bool m_bRedoGps;
    bool m_bRedoPush;
    bool m_bDevOnline;
    bool m_bGpsSub;
    bool m_bPush;
    TARVO_CALLBACK m_pfnDevOnlineCB;
    uintptr_t m_nDevOnlineUserData;
    std::atomic<bool> m_bDestroying;
    Json::Value m_jAddrTable;
    Json::Value m_jLoginAnswer;
    Json::Value m_jRecvAlarmReg;
    Json::Value m_jOffAlarmQuery;
    Json::Value m_jGpsSub;
    Json::Value m_jPushReg;
    std::atomic<int32_t> m_nSdkType;
    std::deque<std::unique_ptr<SCallBackMsg>> m_vecCallback;
    std::deque<std::unique_ptr<SCallBackMsg>> m_vecHold;
    // The callback queue's bounds, the bytes of data it holds, and whether the connect thread
    // has stopped reading the gateway for it; under m_csCallback.
    uint32_t m_nQueueMessagesMax;
    uint64_t m_nQueueBytesMax;
    uint64_t m_nQueuedBytes;
    bool m_bReadPaused;

    // Wakes the callback thread when a message is queued or the threads are to stop.
    CCondition m_condCallback;
    // Wakes the connect thread out of its socket wait: frames queued, stop, new start.
    plat::WakeEvent m_Wake;
    // Set by a Start while the threads run: drop the connection or attempt and connect again.
    std::atomic<bool> m_bBreakLink;
    // Serialises Start and Stop.
    CLock m_csLife;
    // Ticks the connection's timers last fired at (connect thread).
    uint32_t m_dwSweepTick;
    uint32_t m_dwKeepAliveTick;
    uint32_t m_dwIdleTick;
    // Paired with m_csParam: signalled whenever the login status is written.
    CCondition m_condLogin;
    // Held while a registration is changed and queued, a login message is queued, or the
    // registrations are replayed or sent again.
    CLock m_csRegistration;
    // Per registration (by its mark): its stored message was queued by a command after the
    // last login message; under m_csRegistration.
    bool m_bQueuedSinceLogin[REDO_PUSH + 1];
};

// The library's one session; it is built with the library's other process-wide objects.
CTarvo &GetTarvo();
