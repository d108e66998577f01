// The TLS settings of a login as the tools take them from their command lines, and the
// "loginserver" members they become.
#pragma once

#include <string>

#include <CLI/CLI.hpp>
#include <json/json.h>

struct SLoginTls {
    bool bTls = false;      // the gateway session over TLS
    bool bWebTls = false;   // the balance server and the web services over HTTPS
    std::string strCaFile;  // PEM file of the trusted CAs; empty: the system's trust store
    std::string strName;    // the name verified for the login address; empty: the address
};

// --tls, --web-tls, --tls-ca-file FILE (a file that exists) and --tls-name NAME.
void AddLoginTlsOptions(CLI::App &app, SLoginTls &tls);

// Adds the members that were asked for to a "loginserver" param: absent ones keep it plain.
void AddLoginTlsMembers(const SLoginTls &tls, Json::Value &param);

// Whether any of them was asked for.
bool AnyLoginTls(const SLoginTls &tls);
