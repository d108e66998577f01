/*
 * Condenses successive session answers into one view for the dashboard. The counters in an answer
 * are running totals, so Update keeps the values from when the present connection was first seen
 * and compares against them, which tells a refusal or failure of this connection from an older
 * one. The helpers above it read members leniently: one that is absent or of the wrong type
 * becomes zero, empty or null instead of an exception.
 */
#include "dash/ConnectionView.h"

#include <memory>
#include <string>

namespace {

// A relogin refused with this code is followed by a full login on the same connection.
const int64_t kReloginNeedsFullLogin = 600;

// The const operator[] gives null for an absent key but throws on a string or number, hence the
// isObject test. The reference points into `object`, which must outlive its use.
const Json::Value &Member(const Json::Value &object, const char *name) {
    return object.isObject() ? object[name] : Json::Value::nullSingleton();
}

// A negative number is not a UInt64 and so reads as 0.
uint64_t Count(const Json::Value &session, const char *name) {
    const Json::Value &value = Member(session, name);
    return value.isUInt64() ? value.asUInt64() : 0;
}

std::string Text(const Json::Value &object, const char *name) {
    const Json::Value &value = Member(object, name);
    return value.isString() ? value.asString() : std::string();
}

int64_t Number(const Json::Value &object, const char *name) {
    const Json::Value &value = Member(object, name);
    return value.isInt64() ? value.asInt64() : 0;
}

// "errorcode N", and the cause that the gateway's answer gives, if it gives one.
std::string RefusalDetail(const Json::Value &refusal) {
    // Expects the object that Update builds, whose members have fixed types, so these conversions
    // cannot throw. A refused relogin with code 5 and the cause "expired" gives "relogin,
    // errorcode 5: expired".
    std::string detail = refusal["relogin"].asBool() ? "relogin, errorcode " : "errorcode ";
    detail += std::to_string(refusal["errorcode"].asInt64());
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string text = refusal["text"].asString();
    Json::Value answer;
    // Text that is not JSON fails to parse and leaves the code alone as the detail.
    if (reader->parse(text.data(), text.data() + text.size(), &answer, nullptr) &&
        !Text(answer, "errorcause").empty())
        detail += ": " + Text(answer, "errorcause");
    return detail;
}

}  // namespace

Json::Value CConnectionView::Update(const Json::Value &session) {
    const uint64_t connectsMade = Count(session, "connectsmade");
    const uint64_t reloginsRefused = Count(session, "reloginsrefused");
    if (connectsMade != m_nConnectsMade) {
        // A relogin refused since the last answer was refused on this new connection; the
        // attempts that failed so far failed before it.
        m_nConnectsMade = connectsMade;
        // Must come before m_nReloginsRefused is updated below, as it needs the previous answer's
        // total. If that was 2 and this answer brings a new connection and a total of 3, then 3 >
        // 2 marks the refusal as this connection's.
        m_nReloginsRefusedAtStart = m_nReloginsRefused;
        m_nFailedAtStart = Count(session, "connectsfailed");
    }
    m_nReloginsRefused = reloginsRefused;

    const Json::Value &lastRefusal = Member(session, "lastloginrefusal");
    Json::Value refusal(Json::objectValue);
    refusal["errorcode"] = Json::Int64(Number(lastRefusal, "errorcode"));
    refusal["relogin"] = Member(lastRefusal, "relogin").isBool() && lastRefusal["relogin"].asBool();
    refusal["text"] = Text(lastRefusal, "text");
    const Json::Value &lastError = Member(session, "lastconnecterror");
    Json::Value connectError(Json::objectValue);
    connectError["code"] = Json::Int64(Number(lastError, "code"));
    connectError["text"] = Text(lastError, "text");

    const std::string connection = Text(session, "statename");
    // isBool goes first because asBool throws on a string.
    const bool bLoggedIn = Member(session, "loggedin").isBool() && session["loggedin"].asBool();
    // A relogin refused on this connection, other than with the call for a full login.
    const bool bReloginRefused = reloginsRefused > m_nReloginsRefusedAtStart &&
                                 refusal["relogin"].asBool() &&
                                 refusal["errorcode"].asInt64() != kReloginNeedsFullLogin;
    std::string state, detail;
    // The order decides: "idle" wins over an old refusal, and a refused login wins over a
    // connection that still stands.
    if (connection == "idle") {
        state = "stopped";
    } else if (Text(session, "loginstatusname") == "refused") {
        // The gateway's refusal of a full login, or else the web key's, which is not counted.
        state = "login refused";
        detail = Count(session, "loginsrefused") > 0 ? RefusalDetail(refusal)
                                                     : "by the web key service";
    } else if (connection == "connected" && !bLoggedIn && bReloginRefused) {
        state = "login refused";
        detail = RefusalDetail(refusal);
    } else if (connection == "connected") {
        state = bLoggedIn ? "logged in" : "connected";
    } else {
        // A total above zero means that a connection was made before. The last error is shown only
        // if an attempt failed since then, so an old one does not reappear when the connection
        // drops.
        state = connectsMade > 0 ? "reconnecting" : "connecting";
        const std::string why = connectError["text"].asString();
        if (Count(session, "connectsfailed") > m_nFailedAtStart && !why.empty())
            detail = "last attempt: " + why;
    }

    Json::Value view(Json::objectValue);
    view["state"] = state;
    view["detail"] = detail;
    view["loggedin"] = state == "logged in";
    view["reconnects"] = Json::UInt64(Count(session, "connectslost"));
    view["relogins"] = Json::UInt64(Count(session, "reloginsaccepted"));
    view["logins"] = Json::UInt64(Count(session, "loginsaccepted") + view["relogins"].asUInt64());
    view["refusals"] = Json::UInt64(Count(session, "loginsrefused") + reloginsRefused);
    view["refusal"] = refusal;
    view["connecterror"] = connectError;
    return view;
}
