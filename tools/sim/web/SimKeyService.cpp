/*
 * Checks a user name and password and answers with a new random key, which it also remembers so
 * that other services can ask through Issued whether a key is known. The users, the refusal code
 * and the keys sit in one shared state under one mutex. The handler and copies of the service
 * refer to that same state, so a change through one shows in all.
 */
#include "SimKeyService.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

#include <json/json.h>

#include "SimJsonAnswer.h"

const char kSimKeyPath[] = "/key";

namespace {

Json::Value Refusal(int32_t code, const char *cause) {
    Json::Value answer(Json::objectValue);
    answer["errorcode"] = code;
    answer["errorcause"] = cause;
    return answer;
}

}  // namespace

struct CSimKeyService::SState {
    mutable std::mutex mutex;
    std::map<std::string, std::string> passwords;  // by user
    int32_t nRefusal = 0;
    std::vector<std::string> keys;
    std::mt19937_64 random{std::random_device{}()};

    // A new key of 32 hex digits; the caller holds the mutex.
    std::string NewKey() {
        // 32 digits and the terminating zero; each of the two 64-bit numbers is padded with zeros
        // to 16 digits, so the length never varies.
        char text[33];
        snprintf(text, sizeof text, "%016llx%016llx", (unsigned long long)random(),
                 (unsigned long long)random());
        keys.push_back(text);
        return text;
    }

    // The caller holds the mutex.
    bool Accepts(const std::string &user, const std::string &password) const {
        auto found = passwords.find(user);
        // A refusal in force makes every user unaccepted, even one with the right password.
        return nRefusal == 0 && found != passwords.end() && found->second == password;
    }

    Json::Value Answer(const SSimWebRequest &request) {
        std::lock_guard<std::mutex> guard(mutex);
        // Comes before the password check so that the chosen code wins: after SetRefusal(7) a
        // known user gets errorcode 7, not a key and not errorcode 2.
        if (nRefusal != 0) return Refusal(nRefusal, "key service refuses");
        if (!Accepts(request.Param("username"), request.Param("password")))
            return Refusal(SIM_KEY_BAD_CREDENTIALS, "wrong user name or password");
        Json::Value answer(Json::objectValue);
        answer["errorcode"] = 0;
        answer["data"] = NewKey();
        return answer;
    }
};

CSimKeyService::CSimKeyService(CSimWebServer &server) : m_pState(std::make_shared<SState>()) {
    std::shared_ptr<SState> state = m_pState;
    server.SetService("GET", kSimKeyPath, [state](const SSimWebRequest &request) {
        return SimJsonAnswer(state->Answer(request));
    });
}

void CSimKeyService::AddUser(const std::string &user, const std::string &password) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->passwords[user] = password;
}

// Affects new logins only: keys already in the list still count as issued.
void CSimKeyService::SetRefusal(int32_t code) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->nRefusal = code;
}

std::vector<std::string> CSimKeyService::Keys() const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    return m_pState->keys;
}

void CSimKeyService::AddKey(const std::string &key) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    // Joins the same list as the generated keys, so Keys returns it too.
    m_pState->keys.push_back(key);
}

bool CSimKeyService::Accepts(const std::string &user, const std::string &password) const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    // The state's own Accepts takes no lock, since Answer calls it with the mutex held and
    // std::mutex cannot be locked twice by one thread.
    return m_pState->Accepts(user, password);
}

bool CSimKeyService::Issued(const std::string &key) const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    const std::vector<std::string> &keys = m_pState->keys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
