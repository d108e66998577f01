// The JSON commands that tarvo-cli builds, and how a command is readied for the library.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "common/LoginTls.h"

struct SLoginOptions {
    bool bEnabled = false;  // --server given
    std::string strHost;
    uint16_t nPort = 0;
    bool bBalance = false;  // the address is the balance server's: discover the gateway first
    std::string strUser;
    std::string strPassword;
    bool bPasswordGiven = false;
    int32_t nTimeout = 0;  // login wait in units of 1.1 seconds
    bool bTimeoutGiven = false;
    SLoginTls tls;
};

// {"key": key} with "param" when it is not null.
Json::Value MakeCommand(const char *key, const Json::Value &param = Json::Value());

// The "loginserver" of the options; it does not wait: its notices say how it went.
Json::Value LoginCommand(const SLoginOptions &login);

struct SPreparedCommand {
    Json::Value jCommand;  // the parse; null when the text is not JSON
    std::string strKey;    // the command name; empty when there is none
    std::string strText;   // what goes to the library
    std::string strEcho;   // what is shown: the command as given, secrets masked
    std::string strError;  // why the text is not JSON; empty when it is
    Json::Value jShown;    // the same as JSON; null when the text is not JSON
    bool bHasPayload = false;
    std::string strPayload;  // "sendmsg": the bytes to send, terminating zero included
    // A command that waits ("block") sent by handle instead: its result is polled with
    // "getresult" in short steps, so that a stop can end the wait at once.
    bool bPolled = false;
};

// Readies a command text: a command that takes a callback and names none gets the CLI's
// own `callback` and `userData`, so that its results reach the CLI's printer; "sendmsg" takes
// the bytes to send from its top-level member "payload" (a text as it is, other JSON compact).
// A waiting command that names no callback of its own goes without "block", with `callback`
// and user data 0, to be polled (bPolled). A text that is not JSON goes to the library unchanged,
// which reports it.
SPreparedCommand PrepareCommand(const std::string &text, uintptr_t callback, uintptr_t userData);
