// Commands on several application threads while the gateway drops connections: nothing may
// crash, hang or race, and the library works afterwards.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/LoginSimFixture.h"

namespace {
using SessionStressTest = LoginSimFixture;
}

TEST_F(SessionStressTest, CommandsLoginsAndDropsOnManyThreads) {
    // Atomic because the dropping thread reads it while the test's thread writes it.
    std::atomic<bool> bDone{false};
    const std::string login = LoginCommand();
    Json::Value blocking(Json::objectValue);
    blocking["block"] = 1;
    // A short time-out keeps a login whose connection was dropped from holding up its thread.
    blocking["timeout"] = 1;
    const std::string blockingLogin = LoginCommand(blocking);

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 30; ++i) {
            Run(login);
            // Every third round, starting with the first, logs out; the others ask for the state.
            Run(i % 3 ? "{\"key\":\"isconnect\"}" : "{\"key\":\"logoutserver\"}");
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 5; ++i) {
            char buffer[128];
            Run(blockingLogin, buffer, sizeof buffer);
            // The results are not checked in these threads: with the other threads interfering, a
            // command may rightly fail.
            Run("{\"key\":\"getresult\",\"param\":{\"handle\":" + std::to_string(i + 1) + "}}");
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 6; ++i) {
            // Takes the library down and up again while the other threads are still issuing
            // commands.
            Run("{\"key\":\"uninit\"}");
            Run("{\"key\":\"init\"}");
            Run(login);
        }
    });
    std::thread drops([&] {
        while (!bDone) {
            m_gateway.Push(JsonOf(R"({"module":"alarmpub","operation":"pubevent",)"
                                  R"("parameter":{"z":1,"d":[{"y":1}]}})"));
            m_gateway.CloseConnections();
            std::this_thread::yield();
        }
    });
    // The command threads are joined first so that connections keep dropping until the last
    // command is done. The flag must be set before drops.join(), which would otherwise wait for
    // ever.
    for (std::thread &thread : threads) thread.join();
    bDone = true;
    drops.join();

    // The library still works as after loading.
    EXPECT_EQ(Run("{\"key\":\"uninit\"}"), RC_OK);
    // After the "uninit" no connection may be left over from the threads, so the "init" and the
    // login below start afresh.
    EXPECT_EQ(Run("{\"key\":\"isconnect\"}"), RC_NOT_CONNECTED);
    EXPECT_EQ(Run("{\"key\":\"init\"}"), RC_OK);
    Json::Value wait(Json::objectValue);
    wait["block"] = 1;
    EXPECT_EQ(Run(LoginCommand(wait)), RC_OK);
    EXPECT_FALSE(m_recorder.Overlapped());
}
