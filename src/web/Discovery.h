// Where the platform's services run: the balance server's table of services, the lookup of one
// service in it, and the web key that the data service hands out for a user. Plain requests
// over the HTTP client; what the session keeps of them is the session's.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <json/json.h>

#include "web/WebRequestOption.h"

// The balance server's path, after "http://host:port".
extern const char kBalancePath[];

// The data service's key path for these credentials, each encoded as a URL component so that
// neither can add a parameter or end the query.
std::string WebKeyPath(const std::string &user, const std::string &password);

// The balance server's answer, parsed; false (logged) when the exchange, the body or the parse
// failed. The answer may be any JSON value. Ends early when *pStop is set; an answer longer
// than `nAnswerLimit` bytes, or not in whole within the time-out, is refused. `pTls` null:
// plain HTTP; else HTTPS, the server verified as it says. `failure` receives why a server
// refused by TLS was refused (empty otherwise).
bool QueryServiceTable(const std::string &host, uint16_t port, const SWebTls *pTls,
                       const std::atomic<bool> *pStop, uint32_t nAnswerLimit, Json::Value &table,
                       std::string &failure);

// The data service's answer to a key request; false when the exchange failed. Bounded, over
// HTTPS and with `failure` as above.
bool QueryWebKey(const std::string &host, uint16_t port, const SWebTls *pTls,
                 const std::string &user, const std::string &password,
                 const std::atomic<bool> *pStop, uint32_t nAnswerLimit, Json::Value &answer,
                 std::string &failure);

// The address of service `type` (1 "search" to 8 "clientgate") in the table. False when the
// table is no object or the type is outside 1..8 (host and port are then untouched); a missing
// service gives an empty host and port 0, an "ip" that is no plain host name or address an
// empty host, and "0.0.0.0" (the balance server's own host) `balanceHost`.
bool FindService(const Json::Value &table, uint32_t type, const std::string &balanceHost,
                 std::string &host, uint16_t &port);
