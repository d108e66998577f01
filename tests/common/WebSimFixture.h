// The library's session against the simulator's gateway and its web side: the balance server,
// whose table names the simulator's own services, and the key service, which knows the
// fixture's user.
#pragma once

#include <memory>
#include <string>

#include "common/LoginSimFixture.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimWebServer.h"

class WebSimFixture : public LoginSimFixture {
protected:
    void SetUp() override {
        LoginSimFixture::SetUp();
        ASSERT_TRUE(m_web.Start());
        m_pBalance.reset(new CSimBalanceService(m_web, m_gateway.Port()));
        m_pKeys.reset(new CSimKeyService(m_web));
        m_pKeys->AddUser(kUser, kPassword);
    }
    void TearDown() override {
        LoginSimFixture::TearDown();
        m_web.Stop();
    }

    // "loginserver" with the balance server at `port` (the web side's by default).
    std::string DiscoveringLogin(int block, int port = 0) {
        Json::Value extra(Json::objectValue);
        extra["conntype"] = 1;
        extra["svrport"] = port ? port : m_web.Port();
        extra["block"] = block;
        return LoginCommand(extra);
    }

    CSimWebServer m_web;
    std::unique_ptr<CSimBalanceService> m_pBalance;
    std::unique_ptr<CSimKeyService> m_pKeys;
};
