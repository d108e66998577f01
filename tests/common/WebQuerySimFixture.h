// The web query commands against the simulator's web side: a session logged in through the
// balance server ("conntype" 1), so it holds the service table and a web key, with the query
// services answering.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "common/CommandSimFixture.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimQueryServices.h"
#include "web/SimWebServer.h"

class WebQuerySimFixture : public CommandSimFixture {
protected:
    // The result of a command: its code and its output text as JSON.
    struct SResult {
        int32_t nCode;
        Json::Value jOutput;
    };

    void SetUp() override {
        CommandSimFixture::SetUp();
        ASSERT_TRUE(m_web.Start(0, m_eLoopback));
        m_pBalance.reset(new CSimBalanceService(m_web, m_gateway.Port()));
        m_pKeys.reset(new CSimKeyService(m_web));
        m_pKeys->AddUser(kUser, kPassword);
        m_pQueries.reset(new CSimQueryServices(m_web, *m_pKeys));
        ASSERT_EQ(LogIn(), RC_OK);
        ASSERT_EQ(m_pKeys->Keys().size(), 1u);
        m_strKey = m_pKeys->Keys()[0];
    }

    // A blocking "loginserver" through the balance server.
    int32_t LogIn() {
        Json::Value extra = m_jLoginExtra;
        extra["conntype"] = 1;
        extra["svrport"] = m_web.Port();
        extra["block"] = 1;
        return Run(LoginCommand(extra));
    }

    void TearDown() override {
        CommandSimFixture::TearDown();
        m_web.Stop();
    }

    // The command run blocking ("block": 1).
    static SResult Block(const std::string &key, Json::Value param) {
        param["block"] = 1;
        std::vector<char> buffer(1 << 16, '\0');
        SResult result;
        result.nCode = Cmd(key, param, nullptr, buffer.data(), uint32_t(buffer.size()));
        ParseJson(buffer.data(), result.jOutput);
        return result;
    }

    // The requests the web side received at paths beginning with `path`.
    std::vector<SSimWebRequest> RequestsTo(const std::string &path) {
        std::vector<SSimWebRequest> found;
        for (const SSimWebRequest &request : m_web.Requests())
            if (request.strPath.compare(0, path.size(), path) == 0) found.push_back(request);
        return found;
    }

    // A request's JSON body (its terminating zero cut).
    static Json::Value BodyOf(const SSimWebRequest &request) {
        Json::Value body;
        ParseJson(request.strBody.c_str(), body);
        return body;
    }

    static std::string Param(const SSimWebRequest &request, const std::string &name) {
        auto found = request.params.find(name);
        return found == request.params.end() ? std::string("<absent>") : found->second;
    }

    CSimWebServer m_web;
    std::unique_ptr<CSimBalanceService> m_pBalance;
    std::unique_ptr<CSimKeyService> m_pKeys;
    std::unique_ptr<CSimQueryServices> m_pQueries;
    std::string m_strKey;
    // Members a fixture adds to the "loginserver" of SetUp.
    Json::Value m_jLoginExtra{Json::objectValue};
};
