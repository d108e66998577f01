// The process ends while the session is connected and answers keep arriving: the session's
// threads must stop before the registry they route into is destroyed.
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "gateway/SimFrame.h"
#include "gateway/SimSocket.h"
#include "handlers/CreateHandler.h"
#include "handlers/IfHandler.h"
#include "support/Serial.h"

namespace {

[[noreturn]] void ExitWhileAnswersArrive() {
    // A bare detached peer rather than the simulator: nothing of it is joined or destroyed
    // while the process ends, and it answers for as long as the session reads.
    uint16_t port = 0;
    const int listener = sim::ListenLoopback(0, 1, port);
    if (listener < 0) std::_Exit(3);
    const uint32_t sn = GetNewSN();
    {
        CBusyGuard hold;
        if (!CreateHandler<CIfHandler>(GetHandlerRegistry(), sn, hold)) std::_Exit(4);
    }
    std::atomic<bool> connected{false};
    std::thread([listener, sn, &connected] {
        const int peer = sim::AcceptOne(listener);
        connected = true;
        const std::string answer = SimEncodeFrame(
            sn, 0x61730000,
            "{\"module\":\"alarmpub\",\"operation\":\"qalarmsub\",\"response\":{\"errorcode\":0}}");
        while (peer >= 0 && sim::SendAll(peer, answer.data(), answer.size())) {
        }
    }).detach();
    GetTarvo().SetGateAddress("127.0.0.1", port);
    GetTarvo().Start();
    while (!connected) std::this_thread::yield();
    std::exit(0);
}

}  // namespace

TEST(LibraryExit, SessionStopsBeforeTheRegistryGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAnswersArrive(), ::testing::ExitedWithCode(0), "");
}
