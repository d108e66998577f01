/*
 * Judges full logins, relogins and keep-alives against a table of users and counts them. Attach
 * registers one answerer per operation with the gateway; these run on the connections' threads
 * while the setters and counters are called from elsewhere, so everything goes through one state
 * object under its mutex. The answerers share ownership of that state, which is why they still
 * work once the service is destroyed.
 */
#include "SimLoginService.h"

#include <map>
#include <mutex>

#include "SimJson.h"

namespace {

// Accepted full logins get 1001, 1002 and so on, which leaves 0 free to mean that there was none
// yet.
const uint32_t kFirstClientId = 1001;
const int kDefaultKeepLive = 30;

}  // namespace

Json::Value SimLoginCommand(uint16_t port, const std::string &user, const std::string &password,
                            uintptr_t callback, uintptr_t userData) {
    Json::Value command(Json::objectValue);
    command["key"] = "loginserver";
    // Indexing creates the member inside the command, so filling this reference fills the command
    // itself.
    Json::Value &param = command["param"];
    param["svrip"] = "127.0.0.1";
    param["svrport"] = port;
    param["username"] = user;
    param["password"] = password;
    // The addresses travel as unsigned 64-bit numbers, wide enough for a pointer on a 64-bit
    // platform.
    param["callback"] = Json::UInt64(callback);
    param["userdata"] = Json::UInt64(userData);
    return command;
}

struct CSimLoginService::SState {
    mutable std::mutex mutex;  // guards everything below
    std::map<std::string, std::string> users;
    int nKeepLive = kDefaultKeepLive;
    int nRefusal = 0;
    int nReloginCode = 0;
    bool bAnswering = true;
    uint32_t nNextClientId = kFirstClientId;
    uint32_t nLastClientId = 0;
    size_t nFullLogins = 0;
    size_t nRelogins = 0;
    size_t nKeepAlives = 0;

    // The caller holds the mutex.
    bool CredentialsHold(const Json::Value &request) const {
        // Reading a missing member of a const object yields null, which fails the type checks, so
        // a login without user or key counts as bad credentials.
        const Json::Value &parameter = request["parameter"];
        if (!parameter.isObject() || !parameter["user"].isString() || !parameter["key"].isString())
            return false;
        auto found = users.find(parameter["user"].asString());
        return found != users.end() && found->second == parameter["key"].asString();
    }

    // Counts the login before deciding whether to answer, so FullLogins also includes refused and
    // unanswered ones. False leaves the request without an answer.
    bool AnswerFullLogin(const Json::Value &request, Json::Value &response) {
        std::lock_guard<std::mutex> guard(mutex);
        ++nFullLogins;
        if (!bAnswering) return false;
        // A set refusal wins over the credentials: with nRefusal 5 even the right password gets 5.
        // With 0, a known user with the right password gets 0 and anyone else gets 2.
        const int code = nRefusal != 0 ? nRefusal : CredentialsHold(request) ? 0 : kBadCredentials;
        response["errorcode"] = code;
        if (code != 0) return true;
        // Reached by accepted logins only, so a refused one uses up no id.
        nLastClientId = nNextClientId++;
        response["clientid"] = nLastClientId;
        if (nKeepLive >= 0) response["keeplive"] = nKeepLive;
        return true;
    }

    // Follows the same order of decisions as a full login, but hands out no client id and no
    // "keeplive", and leaves the last client id as it was.
    bool AnswerRelogin(const Json::Value &request, Json::Value &response) {
        std::lock_guard<std::mutex> guard(mutex);
        ++nRelogins;
        if (!bAnswering) return false;
        const int code =
            nReloginCode != 0 ? nReloginCode : CredentialsHold(request) ? 0 : kBadCredentials;
        response["errorcode"] = code;
        return true;
    }

    // Looks at no credentials: while answering is on, each keep-alive succeeds.
    bool AnswerKeepAlive(Json::Value &response) {
        std::lock_guard<std::mutex> guard(mutex);
        ++nKeepAlives;
        if (!bAnswering) return false;
        response["errorcode"] = 0;
        return true;
    }
};

CSimLoginService::CSimLoginService() : m_pState(std::make_shared<SState>()) {}

std::string CSimLoginService::Shown(const std::string &text) {
    Json::Value message;
    // The plain text search comes first so that frames without a "key" are not parsed at all. The
    // type checks must precede the lookups behind them, because JsonCpp does not allow a member
    // lookup on a value such as a number or an array. Text that fails a test is returned
    // unchanged.
    if (text.find("\"key\"") == std::string::npos || !SimParseJson(text, message) ||
        !message.isObject() || !message["parameter"].isObject() ||
        !message["parameter"].isMember("key"))
        return text;
    message["parameter"]["key"] = "***";
    return SimCompactJson(message);
}

void CSimLoginService::Attach(CSimGateway &gateway) {
    // The lambdas capture this copy of the pointer and not the service, so their lifetime does not
    // depend on it.
    std::shared_ptr<SState> state = m_pState;
    gateway.SetAnswerer("cmanm", "clientlogin",
                        [state](const SimFrame &, const Json::Value &request,
                                Json::Value &response) {
                            return state->AnswerFullLogin(request, response);
                        });
    gateway.SetAnswerer("cmanm", "reclientlogin",
                        [state](const SimFrame &, const Json::Value &request,
                                Json::Value &response) {
                            return state->AnswerRelogin(request, response);
                        });
    gateway.SetAnswerer("cmanm", "keeplive",
                        [state](const SimFrame &, const Json::Value &, Json::Value &response) {
                            return state->AnswerKeepAlive(response);
                        });
}

// Relogins are checked against the same table, so after a password is replaced, a relogin with the
// old one gets kBadCredentials unless a relogin code is set.
void CSimLoginService::AddUser(const std::string &user, const std::string &password) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->users[user] = password;
}

void CSimLoginService::SetKeepLive(int seconds) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->nKeepLive = seconds;
}

void CSimLoginService::SetRefusal(int code) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->nRefusal = code;
}

void CSimLoginService::SetReloginCode(int code) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->nReloginCode = code;
}

// Requests are still counted while answering is off, so a scenario can wait for a login that it
// leaves unanswered.
void CSimLoginService::SetAnswering(bool bAnswering) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->bAnswering = bAnswering;
}

size_t CSimLoginService::FullLogins() const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    return m_pState->nFullLogins;
}

size_t CSimLoginService::Relogins() const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    return m_pState->nRelogins;
}

size_t CSimLoginService::KeepAlives() const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    return m_pState->nKeepAlives;
}

uint32_t CSimLoginService::LastClientId() const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    return m_pState->nLastClientId;
}
