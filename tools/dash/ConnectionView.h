// The session's connection as the dashboard shows it, derived from the library's answers to
// "getsessionstate", taken in the order they were given: what the session is doing now, why
// its login was refused, why its attempts to connect are failing, and how often its
// connection was lost and a relogin accepted. An accepted relogin posts no notice, so the
// notices alone cannot tell this.
#pragma once

#include <json/json.h>

#include <cstdint>

class CConnectionView {
public:
    // The connection after one more answer (an empty object: before any):
    //   "state"         "connecting", "connected" (a login's answer awaited), "logged in",
    //                   "reconnecting" (a connection stood before), "login refused", "stopped"
    //   "detail"        why, in words: the refusal's error code and cause (or that the web
    //                   key service refused), the last failed attempt to connect; "" when
    //                   there is nothing to add
    //   "loggedin"      the session is logged in on the connection that stands: positions and
    //                   online states are live, deals may be made
    //   "reconnects"    connections lost
    //   "logins", "relogins"   logins and relogins accepted, relogins accepted
    //   "refusals"      logins and relogins refused
    //   "refusal"       the last refused login {"errorcode", "relogin", "text"} (the
    //                   gateway's answer, its secrets masked by the library)
    //   "connecterror"  the last failed attempt {"code", "text"}
    Json::Value Update(const Json::Value &session);

private:
    uint64_t m_nConnectsMade = 0;
    uint64_t m_nReloginsRefused = 0;         // in the last answer
    uint64_t m_nReloginsRefusedAtStart = 0;  // before the connection that stands was made
    uint64_t m_nFailedAtStart = 0;           // failed attempts before it was made
};
