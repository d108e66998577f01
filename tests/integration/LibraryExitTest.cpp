// The process ends while the session is connected and answers keep arriving: the session's
// threads must stop before the registry they route into is destroyed.
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "gateway/SimGateway.h"
#include "handlers/CreateHandler.h"
#include "handlers/IfHandler.h"
#include "support/Serial.h"

namespace {

[[noreturn]] void ExitWhileAnswersArrive() {
    // Never destroyed: its threads keep pushing while the process ends.
    CSimGateway &gateway = *new CSimGateway;
    if (!gateway.Start()) std::_Exit(3);
    const uint32_t sn = GetNewSN();
    {
        CBusyGuard hold;
        if (!CreateHandler<CIfHandler>(sn, hold)) std::_Exit(4);
    }
    GetTarvo().SetGateAddress("127.0.0.1", gateway.Port());
    GetTarvo().Start();
    if (!gateway.WaitForConnections(1)) std::_Exit(5);
    std::thread([&gateway, sn] {
        Json::Value answer;
        answer["module"] = "alarmpub";
        answer["operation"] = "qalarmsub";
        answer["response"]["errorcode"] = 0;
        for (;;) gateway.Push(answer, sn);
    }).detach();
    std::exit(0);
}

}  // namespace

TEST(LibraryExit, SessionStopsBeforeTheRegistryGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAnswersArrive(), ::testing::ExitedWithCode(0), "");
}
