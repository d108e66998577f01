// A login profile: a JSON file under the user's config folder that names a server, a user and
// the balance mode, so that they need not be typed each time; a password only in a file that
// no one else may read.
//   {"server": "HOST:PORT", "user": "NAME", "balance": true, "tls": true, "webtls": true,
//    "tlscafile": "FILE", "tlsname": "NAME", "password": "..."}
#pragma once

#include <string>

#include "common/LoginTls.h"

struct SProfile {
    std::string strServer;
    std::string strUser;
    bool bBalance = false;
    SLoginTls tls;
    bool bHasPassword = false;
    std::string strPassword;
};

// A profile's name: letters, digits, "-", "_" and "." (not first), so it names a file in the
// profile folder and nothing else.
bool IsProfileName(const std::string &name);

// Reads a profile's text. `bPrivate`: only its owner may read or write the file; a password
// in any other file is refused. False with `error` saying why.
bool ReadProfile(const std::string &text, bool bPrivate, SProfile &profile, std::string &error);
