#include "SimBalanceService.h"

#include <mutex>

#include "SimJsonAnswer.h"

const char kSimBalancePath[] = "/serversforclient/BalanceServer.ashx";

namespace {

// The services of the web side, all answered by the one simulator web server.
const char *const kWebServices[] = {"search", "addrdata", "msg",      "ads",
                                    "evidence", "wcms",   "remoteset"};

Json::Value Address(const std::string &host, uint16_t port) {
    Json::Value address(Json::objectValue);
    address["ip"] = host;
    address["port"] = port;
    return address;
}

}  // namespace

Json::Value SimServiceTable(const std::string &host, uint16_t webPort, uint16_t gatewayPort) {
    Json::Value table(Json::objectValue);
    for (const char *service : kWebServices) table[service] = Address(host, webPort);
    table["clientgate"] = Address(host, gatewayPort);
    return table;
}

struct CSimBalanceService::SState {
    mutable std::mutex mutex;
    Json::Value table;
};

CSimBalanceService::CSimBalanceService(CSimWebServer &server, uint16_t gatewayPort)
    : m_pState(std::make_shared<SState>()) {
    m_pState->table = SimServiceTable(server.Host(), server.Port(), gatewayPort);
    std::shared_ptr<SState> state = m_pState;
    server.SetService("GET", kSimBalancePath, [state](const SSimWebRequest &) {
        std::lock_guard<std::mutex> guard(state->mutex);
        return SimJsonAnswer(state->table);
    });
}

void CSimBalanceService::SetTable(const Json::Value &table) {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->table = table;
}

Json::Value CSimBalanceService::Table() const {
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    return m_pState->table;
}
