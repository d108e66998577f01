#include "cli/LoginDiagnosis.h"

#include "cli/ResultCodes.h"
#include "common/HostPort.h"
#include "tarvo/TarvoLib.h"

std::string FirstPeer(const SLoginOptions &login) {
    return (login.bBalance ? "the balance server " : "the gateway ") +
           JoinHostPort(login.strHost, login.nPort);
}

bool GatewayTried(const Json::Value &state) {
    return state.isObject() &&
           state["connectsmade"].asUInt64() + state["connectsfailed"].asUInt64() > 0;
}

std::string GatewayPeer(const SLoginOptions &login, const Json::Value &state) {
    const Json::Value &ip = state["gatewayip"];
    if (!login.bBalance) return FirstPeer(login);
    if (!GatewayTried(state) || !ip.isString()) return "the gateway";
    std::string peer =
        "the gateway " + JoinHostPort(ip.asString(), uint16_t(state["gatewayport"].asUInt()));
    if (state["gatewayfound"] == "balance") peer += " (from the balance server's table)";
    return peer;
}

std::string ConnectFailure(const SLoginOptions &login, const SLoginNotices &notices,
                           const Json::Value &state) {
    const std::string gateway = GatewayPeer(login, state);
    if (notices.bBrokenBeforeAnswer && notices.nFrameFaults)
        return gateway + " does not speak the gateway's protocol: its frames fail their check";
    if (notices.bBrokenBeforeAnswer)
        return "the connection to " + gateway + " broke before the login was answered";
    const Json::Value &error = state["lastconnecterror"]["text"];
    if (!notices.bConnected && error.isString() && !error.asString().empty())
        return "no connection to " + gateway + ": " + error.asString();
    return std::string();
}

std::string BalanceFailure(const SLoginOptions &login, int32_t code, const Json::Value &result,
                           int32_t waitSeconds, const std::string &unreachable) {
    const std::string server = FirstPeer(login);
    if (code != RC_OK && !unreachable.empty())
        return "no connection to " + server + ": " + unreachable;
    const Json::Value *own = result.isObject() ? result.find("servercode", "servercode" + 10)
                                               : nullptr;
    if (code != RC_OK && own && own->isIntegral()) {
        const Json::Value &cause = result["errorcause"];
        return server + " answered with error " + std::to_string(own->asLargestInt()) +
               (cause.isString() && !cause.asString().empty() ? " (" + cause.asString() + ")"
                                                              : std::string());
    }
    switch (code) {
    case RC_OK: return std::string();
    case RC_TIMEOUT:
        return server + " did not answer within " + std::to_string(waitSeconds) + " s";
    case RC_PARSE_ERROR:
    case RC_BAD_RESPONSE:
        return server + " does not speak the balance server's protocol: " +
               DescribeResult(code);
    case RC_REQUEST_FAILED:
        return server + " takes connections but gave no HTTP answer: " + DescribeResult(code);
    default: return server + " answered with error " + std::to_string(code);
    }
}
