// A whole session through the loaded library's exported names, against the simulator in the
// test process; and a process that ends while its session runs.
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "abi/LoadedLibrary.h"
#include "common/Eventually.h"
#include "gateway/SimGateway.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"
#include "SimJson.h"
#include "tarvo/TarvoLib.h"

namespace {

typedef int32_t(TARVO_CALL *JsonCommandFn)(const char *, uint32_t *, char *, uint32_t, int32_t *);

const int32_t kLoginAccepted = 4;
const int32_t kAlarmRecords = 5;
const char kUser[] = "dispatch";
const char kPassword[] = "pw-of-dispatch";

// The calls of the application's callback, as kind and text.
class Received {
public:
    static void TARVO_CALL Callback(uintptr_t userData, int32_t kind, const void *data,
                                    int32_t length) {
        Received *self = reinterpret_cast<Received *>(userData);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_calls.push_back({kind, data && length > 0 ? static_cast<const char *>(data) : ""});
        self->m_changed.notify_all();
    }

    // The text of the first call of `kind`, waiting for it; empty when none came.
    std::string WaitFor(int32_t kind) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::string text;
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const auto &call : m_calls)
                if (call.first == kind) {
                    text = call.second.empty() ? " " : call.second;
                    return true;
                }
            return false;
        });
        return text;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int32_t, std::string>> m_calls;
};

std::vector<std::string> ExportedNames() {
    std::ifstream in(TARVO_EXPORTS_PATH);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

// The simulator's gateway with one user, answering the requests.
struct SimPlatform {
    SimPlatform() {
        login.AddUser(kUser, kPassword);
        login.Attach(gateway);
        services.Attach();
    }

    std::string LoginCommand(Received &received) {
        Json::Value command = SimLoginCommand(
            gateway.Port(), kUser, kPassword, reinterpret_cast<uintptr_t>(&Received::Callback),
            reinterpret_cast<uintptr_t>(&received));
        return SimCompactJson(command);
    }

    CSimGateway gateway;
    CSimLoginService login;
    CSimServices services{gateway};
};

[[noreturn]] void ExitWithTheSessionRunning() {
    SimPlatform platform;
    if (!platform.gateway.Start()) std::_Exit(3);
    LoadedLibrary library(TARVO_LIBRARY_PATH);
    JsonCommandFn command = library.Function<JsonCommandFn>("TARVO_JsonCommand");
    if (!command) std::_Exit(4);
    Received received;
    command("{\"key\":\"init\"}", nullptr, nullptr, 0, nullptr);
    command(platform.LoginCommand(received).c_str(), nullptr, nullptr, 0, nullptr);
    if (received.WaitFor(kLoginAccepted).empty()) std::_Exit(5);
    // The simulator goes, the session stays: it keeps trying to connect again. No "uninit",
    // no unload: the process ends with the library's threads running.
    platform.gateway.Stop();
    std::exit(0);
}

}  // namespace

TEST(LoadedLibrary, EveryExportByNameAndAWholeSession) {
    LoadedLibrary library(TARVO_LIBRARY_PATH);
    ASSERT_TRUE(library.Loaded()) << LoadedLibrary::LastError();
    const std::vector<std::string> names = ExportedNames();
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names) EXPECT_NE(library.Find(name.c_str()), nullptr) << name;
    JsonCommandFn command = library.Function<JsonCommandFn>("TARVO_JsonCommand");
    ASSERT_NE(command, nullptr);

    SimPlatform platform;
    ASSERT_TRUE(platform.gateway.Start());
    Received received;
    ASSERT_EQ(command("{\"key\":\"init\"}", nullptr, nullptr, 0, nullptr), RC_OK);
    ASSERT_EQ(command(platform.LoginCommand(received).c_str(), nullptr, nullptr, 0, nullptr), RC_OK);
    EXPECT_NE(received.WaitFor(kLoginAccepted), "");
    ASSERT_EQ(command("{\"key\":\"startrecvalm\"}", nullptr, nullptr, 0, nullptr), RC_OK);
    ASSERT_TRUE(Eventually([&] { return platform.services.Alarms().Receiving(kUser).isObject(); }));

    Json::Value alarm(Json::objectValue);
    alarm["alarmid"] = "a-1";
    alarm["devid"] = "BUS-101";
    alarm["y"] = 1;  // a class other than 0: alarm records
    ASSERT_TRUE(platform.services.Alarms().AddAlarm(alarm, true));
    EXPECT_NE(received.WaitFor(kAlarmRecords).find("\"alarmid\":\"a-1\""), std::string::npos);

    EXPECT_EQ(command("{\"key\":\"logoutserver\"}", nullptr, nullptr, 0, nullptr), RC_OK);
    EXPECT_EQ(command("{\"key\":\"uninit\"}", nullptr, nullptr, 0, nullptr), RC_OK);
    platform.gateway.Stop();
    EXPECT_TRUE(library.Unload());
}

// Hangs (and the test runs out of time) when the end of the process waits for the library's
// threads, which the system has already ended on Windows.
TEST(LoadedLibraryExit, ProcessWithASessionRunningEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithTheSessionRunning(), ::testing::ExitedWithCode(0), "");
}
