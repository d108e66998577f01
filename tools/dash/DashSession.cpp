/*
 * Runs the login to the platform through TARVO_JsonCommand and feeds what comes back to
 * CDashState, whose events go to the hub. Data arrives on three paths: the library's callbacks,
 * the poll of the session's state, and the queries made after a login. The poll passes on the
 * login count and wakes the follower thread through m_mutex and m_wake, which keeps the long
 * queries off the first two paths. Start sets this going; Stop ends the poll, the follower and the
 * library's session in that order.
 */
#include "dash/DashSession.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace {

const size_t kAnswerBufferSize = 8 * 1024 * 1024;  // room for a large fleet's device tree
const int32_t kWaitSeconds = 10;                   // for each query the session makes
const std::chrono::milliseconds kStatePeriod(1000);
// While a login's answer is awaited: an accepted relogin posts no notice.
const std::chrono::milliseconds kStateSoon(100);
const size_t kStateBufferSize = 16 * 1024;
// The session's state holds the gateway's answer to a refused login: room for a large one.
const size_t kStateBufferMost = 16 * 1024 * 1024;

// A null `param` is left out, so "init" goes out as {"key": "init"} alone.
Json::Value Command(const char *key, const Json::Value &param) {
    Json::Value command(Json::objectValue);
    command["key"] = key;
    if (!param.isNull()) command["param"] = param;
    return command;
}

Json::Value TextList(const std::vector<std::string> &texts) {
    Json::Value list(Json::arrayValue);
    for (const std::string &text : texts) list.append(text);
    return list;
}

int32_t RunCommand(const Json::Value &command) {
    return TARVO_JsonCommand(DashJsonText(command).c_str(), nullptr, nullptr, 0, nullptr);
}

// strnlen keeps the parse inside the buffer even when the answer fills it without a closing zero.
// Text that is not JSON, an empty buffer included, gives null.
Json::Value ParsedAnswer(const std::vector<char> &buffer) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char *text = buffer.data();
    Json::Value answer;
    if (!reader->parse(text, text + strnlen(text, buffer.size()), &answer, nullptr))
        return Json::Value();
    return answer;
}

// "getsessionstate", with a buffer as large as its answer needs; null when there is none.
Json::Value QuerySessionState() {
    const std::string command = DashJsonText(Command("getsessionstate", Json::Value()));
    // Grows fourfold, and only on RC_BUFFER_SMALL: 16 KiB, 64 KiB, 256 KiB, 1 MiB, 4 MiB, 16 MiB,
    // so six tries at most. Another failure ends the loop at once, as more room would not help it.
    for (size_t size = kStateBufferSize; size <= kStateBufferMost; size *= 4) {
        std::vector<char> buffer(size, '\0');
        const int32_t result = TARVO_JsonCommand(command.c_str(), nullptr, buffer.data(),
                                                 uint32_t(buffer.size()), nullptr);
        if (result == RC_OK) return ParsedAnswer(buffer);
        if (result != RC_BUFFER_SMALL) break;
    }
    return Json::Value();
}

}  // namespace

// The poll is given both halves of its work: QuerySessionState fetches an answer, TakeSessionState
// uses it and returns the wait before the next. m_poll is the last member, so what it uses is
// built before it and destroyed after it.
CDashSession::CDashSession(CDashState &state, CEventHub &hub)
    : m_state(state),
      m_hub(hub),
      m_poll(QuerySessionState,
             [this](const Json::Value &session) { return TakeSessionState(session); }) {}

CDashSession::~CDashSession() { Stop(); }

// Commands are JSON, so the addresses of the function and of this object travel as numbers, and
// OnCallback turns "userdata" back into the session. The object must therefore outlive the
// library's callbacks, which Stop ends.
Json::Value CDashSession::CallbackParam() const {
    Json::Value param(Json::objectValue);
    param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&CDashSession::OnCallback));
    param["userdata"] = Json::UInt64(reinterpret_cast<uintptr_t>(this));
    return param;
}

int32_t CDashSession::Start(const SDashLogin &login) {
    m_login = login;
    RunCommand(Command("init", Json::Value()));
    Json::Value param = CallbackParam();
    param["svrip"] = login.strHost;
    param["svrport"] = login.nPort;
    param["conntype"] = login.bBalance ? 1 : 0;
    param["username"] = login.strUser;
    param["password"] = login.strPassword;
    AddLoginTlsMembers(login.tls, param);
    const int32_t result = RunCommand(Command("loginserver", param));
    // Cleared before the follower starts, which reads m_login without a lock.
    m_login.strPassword.clear();  // the library keeps it for its reconnections
    // Set whatever "loginserver" returned, so that Stop still joins the follower and sends
    // "uninit".
    m_bStarted = true;
    m_follower = std::thread(&CDashSession::FollowLogins, this);
    m_poll.Start();
    return result;
}

void CDashSession::Stop() {
    if (!m_bStarted) return;
    // The poll ends before the follower it wakes, and the library is shut down last because both
    // send it commands.
    m_poll.Stop();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Set under the mutex, so the follower cannot miss it between testing its condition and
        // falling asleep.
        m_bStopping = true;
    }
    m_wake.notify_all();
    // AfterLogin does not look at m_bStopping, so the join waits for the queries it still has to
    // make, each sent with a timeout of kWaitSeconds.
    m_follower.join();
    RunCommand(Command("logoutserver", Json::Value()));
    RunCommand(Command("uninit", Json::Value()));
    m_bStarted = false;
}

void TARVO_CALL CDashSession::OnCallback(uintptr_t userData, int32_t kind, const void *data,
                                         int32_t length) {
    CDashSession *session = reinterpret_cast<CDashSession *>(userData);
    if (!session) return;
    try {
        std::string text;
        if (data && length > 0)
            text.assign(static_cast<const char *>(data), strnlen(static_cast<const char *>(data),
                                                                 size_t(length)));
        session->m_hub.Publish(session->m_state.OnCallback(kind, text));
        if (kind >= 1 && kind <= 4) session->m_poll.Wake();  // the connection changed
    } catch (...) {  // nothing may unwind into the library's thread
    }
}

std::chrono::milliseconds CDashSession::TakeSessionState(const Json::Value &session) {
    // A failed query arrives as null: the state keeps what it has, and the next try comes a second
    // later.
    if (!session.isObject()) return kStatePeriod;
    m_hub.Publish(m_state.SetSessionState(session));
    const Json::Value connection = m_state.Connection();
    const uint64_t logins = connection["logins"].asUInt64();
    bool bNewLogin = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Only a changed count wakes the follower: going from 1 to 2 does, a further answer that
        // still says 2 does not.
        bNewLogin = logins != m_nLogins;
        m_nLogins = logins;
    }
    if (bNewLogin) m_wake.notify_all();
    return connection["state"] == "connected" ? kStateSoon : kStatePeriod;
}

// Runs on its own thread: the library's callback thread must not wait for answers.
void CDashSession::FollowLogins() {
    uint64_t handled = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // Comparing counts means a login noted while AfterLogin ran is found on the next turn, and
        // several are handled in one pass: with 1 handled and the count now 3, AfterLogin runs
        // once more.
        m_wake.wait(lock, [&] { return m_bStopping || m_nLogins != handled; });
        if (m_bStopping) return;
        const bool bFirst = handled == 0;
        handled = m_nLogins;
        // Released during the queries, as TakeSessionState and Stop need the mutex meanwhile.
        lock.unlock();
        AfterLogin(bFirst);
        lock.lock();
    }
}

// The tree comes before the GPS subscription and the last positions because both take their ids
// from the state it fills. A failed query leaves the state's earlier data in place and does not
// hold up the later steps.
void CDashSession::AfterLogin(bool bFirst) {
    if (bFirst) {
        // Alarms first: a dispatcher needs them before anything else.
        Json::Value alarms = CallbackParam();
        alarms["block"] = 1;
        RunBlocking("startrecvalmandquery", alarms, nullptr);
        RunCommand(Command("recvdevonline", CallbackParam()));
    }
    Json::Value web(Json::objectValue);
    if (!m_login.strWebHost.empty()) {
        web["svrip"] = m_login.strWebHost;
        web["svrport"] = m_login.nWebPort;
    }
    Json::Value result;
    const int32_t treeResult = RunBlocking("getdevsitetree", web, &result);
    if (treeResult == RC_OK) m_hub.Publish(m_state.SetTree(result));
    else std::cerr << "tarvo-dash: the device tree could not be fetched (" << treeResult << ")\n";
    if (RunBlocking("getalmdealreason", web, &result) == RC_OK)
        m_hub.Publish(m_state.SetDealReasons(result));
    if (RunBlocking("GetClientStrategy", web, &result) == RC_OK)
        m_hub.Publish(m_state.SetStrategy(result));

    const std::vector<std::string> groups = m_state.GroupIds();
    if (bFirst) {
        Json::Value gps(Json::objectValue);
        // Subscribes by group, and by single devices only when no group is known: groups A and B
        // give "gidl" ["A", "B"] and no "didl".
        if (groups.empty()) gps["didl"] = TextList(m_state.DeviceIds());
        else gps["gidl"] = TextList(groups);
        RunBlocking("dyngpssub", gps, nullptr);
    }
    // Asked for again, as callbacks may have added devices since the tree came.
    const std::vector<std::string> devices = m_state.DeviceIds();
    if (devices.empty()) return;
    Json::Value last(Json::objectValue);
    last["didl"] = TextList(devices);
    if (RunBlocking("getlastgps", last, &result) == RC_OK && result.isObject())
        m_hub.Publish(m_state.AddPositions(result["d"]));
}

// `param` is a copy, so the two members added here do not reach the caller's object. The answer is
// parsed after a failure too, which lets Deal return the platform's words along with the code.
int32_t CDashSession::RunBlocking(const char *key, Json::Value param, Json::Value *answer) {
    param["block"] = 1;
    param["timeout"] = kWaitSeconds;
    std::vector<char> buffer(answer ? kAnswerBufferSize : 1024, '\0');
    const int32_t result = TARVO_JsonCommand(DashJsonText(Command(key, param)).c_str(), nullptr,
                                             buffer.data(), uint32_t(buffer.size()), nullptr);
    if (answer) *answer = ParsedAnswer(buffer);
    return result;
}

SDealOutcome CDashSession::Deal(const Json::Value &alarm, int32_t dealType,
                                const std::string &note) {
    Json::Value param(Json::objectValue);
    // Appending to a member that does not exist yet makes it an array, so each id goes out as a
    // list of one.
    param["alarmidl"].append(alarm["alarmid"]);
    param["alarmtype"].append(alarm["alarmtype"]);
    param["didl"].append(alarm["devid"]);
    param["dealtype"] = dealType;
    param["alarmdes"] = note;
    SDealOutcome outcome;
    outcome.nResult = RunBlocking("dealalarm", param, &outcome.jAnswer);
    if (outcome.nResult == RC_OK) {
        // Built with the members OnDeal reads from a platform notice, so the page sees the alarm
        // dealt with without waiting for one.
        Json::Value notice(Json::objectValue);
        notice["aidl"].append(alarm["alarmid"]);
        notice["user"] = m_login.strUser;
        notice["markinfo"] = note;
        notice["dealtype"] = dealType;
        m_hub.Publish(m_state.MarkDealt(notice));
    }
    return outcome;
}
