// What the handlers and the commands may ask of the gateway session. The session implements
// it; handlers are given it when the library's objects are assembled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <json/json.h>

#include "session/CallbackMsg.h"
#include "tarvo/TarvoLib.h"
#include "web/WebRequestOption.h"

// Connection states (GetState).
const int32_t STATE_IDLE = 0;
const int32_t STATE_CONNECTING = 1;
const int32_t STATE_CONNECTED = 2;

// Login status.
const int32_t LOGIN_NONE = 0;
const int32_t LOGIN_OK = 2;
const int32_t LOGIN_REFUSED = 3;
const int32_t LOGIN_REQUESTED = 5;

// Registrations that are sent again after a delay when asked for.
enum ERedoMark { REDO_RECV_ALARM, REDO_DEV_ONLINE, REDO_GPS, REDO_PUSH };

class ISession {
public:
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

    virtual int32_t GetState() const = 0;
    virtual std::string GetUserName() = 0;
    virtual void GetCredentials(std::string &user, std::string &password) = 0;
    virtual int32_t GetSdkType() const = 0;
    // Bytes a web answer may have: "loginserver"'s "webanswerlimit", else the default.
    virtual uint32_t GetWebAnswerLimit() const = 0;
    // True when "loginserver"'s "webtls" puts the services of the table on HTTPS. `tls` gets
    // how any HTTPS server of the web side is verified: "tlscafile", each server's own address.
    virtual bool GetWebTls(SWebTls &tls) const = 0;
    virtual std::string GetWebKey() = 0;
    // The balance server's service table as it came; null before any.
    virtual Json::Value GetAddrTable() = 0;
    // False before any table and for types outside 1..8 (host and port are then untouched);
    // a missing service gives an empty host and port 0, an "ip" that is not a plain host
    // name or address an empty host. Callable from any thread.
    virtual bool GetServiceAddress(uint32_t type, std::string &host, uint16_t &port) = 0;
    virtual void GetDefaultCallback(TARVO_CALLBACK &callback, uintptr_t &userData) = 0;

    // Queues one frame for the socket: 0 queued, 204 idle, 205 connecting, 3 not sendable or
    // not queued, 1 not built. Never waits for the network.
    virtual int32_t SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber,
                               const void *payload, uint32_t length) = 0;
    // Queues a call of `callback` with a private copy of the data; nothing without a callback.
    virtual void PostCallback(TARVO_CALLBACK callback, uintptr_t userData, int32_t kind,
                              const void *data, int32_t length) = 0;
    virtual void SetAlarmHold(bool bOn) = 0;

    // Runs `step`, in which a command changes a registration's stored message and flag and
    // queues its frame, with no replay and no re-registration in between, so the gateway gets
    // the newest registration last. `bRegister`: the step registers, and its RC_OK means the
    // gateway gets it after the login message. The step's result.
    virtual int32_t RunRegistrationStep(ERedoMark registration, bool bRegister,
                                        const std::function<int32_t()> &step) = 0;
    // Marks the registration to be sent again later, once logged in.
    virtual void SetRedoMark(ERedoMark mark) = 0;
    virtual void SetRecvAlarm(bool bOn) = 0;
    virtual void SetRecvAlarmReg(const Json::Value &message) = 0;
    virtual void SetOffAlarmQuery(const Json::Value &message) = 0;
    virtual void SetGpsSub(const Json::Value &message) = 0;
    virtual void SetGpsSubActive(bool bActive) = 0;
    virtual void SetPushReg(const Json::Value &message) = 0;
    virtual void SetPushActive(bool bActive) = 0;
    // Device-online notices to `callback` (the default one when null) from now on, and the
    // registration sent; the send's result.
    virtual int32_t StartDevOnline(TARVO_CALLBACK callback, uintptr_t userData) = 0;
    // No more device-online notices; the unregistration's send result.
    virtual int32_t StopDevOnline() = 0;

    // True on the library's callback thread, which runs the application's callbacks.
    virtual bool IsCallbackThread() const = 0;
    // True on that thread while an answer it waits for cannot come: the session is stopping,
    // or the gateway is not read until that thread drains its queue.
    virtual bool IsCallbackWaitStuck() = 0;

    // Called when a login request has gone unanswered for its time.
    virtual void ReportLoginTimeout() = 0;
    virtual int32_t GetLoginStatus() = 0;
    virtual Json::Value GetLoginAnswer() = 0;

protected:
    ~ISession() = default;
};
