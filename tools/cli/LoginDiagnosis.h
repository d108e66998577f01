// Why a login cannot come through, named from what the library reported about it: its
// connection notices, its debug channel's frame checks, its session state and the balance
// server's own answer.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "cli/CliSession.h"
#include "cli/CommandBuilder.h"

// The peer that the options name first: "the gateway HOST:PORT" or "the balance server
// HOST:PORT".
std::string FirstPeer(const SLoginOptions &login);

// Whether the session has tried a gateway: with a balance server, one found in its table.
bool GatewayTried(const Json::Value &state);

// The gateway that the session tries: the address in `state` ("getsessionstate") when it has
// one, else the one given; "(from the balance server's table)" when it was found there.
std::string GatewayPeer(const SLoginOptions &login, const Json::Value &state);

// Empty while the facts leave the login a chance; else what went wrong, with the peer: a
// connection broken before the login was answered (a peer whose frames fail their check does
// not speak the gateway's protocol), or a failed attempt to connect that `state` names.
std::string ConnectFailure(const SLoginOptions &login, const SLoginNotices &notices,
                           const Json::Value &state);

// The balance server's answer to a query of its table ("getbalanceinfo") as the reason the
// gateway was not found; empty when it answered (code 0). `result` is the query's result,
// with the balance server's own "servercode" and "errorcause" when it refused; `unreachable`
// is why a TCP connection to it could not be made, empty when one could.
std::string BalanceFailure(const SLoginOptions &login, int32_t code, const Json::Value &result,
                           int32_t waitSeconds, const std::string &unreachable);
