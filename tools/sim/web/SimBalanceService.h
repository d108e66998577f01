// The simulator's balance server: answers the library's balance query with a table of
// services, each with an "ip" and a "port".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <json/json.h>

#include "SimWebServer.h"

// The path of the balance query; the library adds "?did=bbb".
extern const char kSimBalancePath[];

// Every web service at host:webPort, the gateway ("clientgate") at host:gatewayPort.
Json::Value SimServiceTable(const std::string &host, uint16_t webPort, uint16_t gatewayPort);

class CSimBalanceService {
public:
    // Serves the balance query on the started server from now on, with the table of the
    // server's own services and the gateway at 127.0.0.1:gatewayPort. The service may go
    // before the server does.
    CSimBalanceService(CSimWebServer &server, uint16_t gatewayPort);

    // The answer of the following queries; any JSON value, so a test can send what no table
    // looks like.
    void SetTable(const Json::Value &table);
    Json::Value Table() const;

private:
    struct SState;
    std::shared_ptr<SState> m_pState;
};
