// Where the tools take a login password from: never their command line.
#pragma once

#include <string>

// The environment variable that may hold the login password.
extern const char kPasswordVariable[];

// A password file holds the password on its first line.
std::string FirstLine(const std::string &text);

// The whole file. `bPrivate`: a regular file that neither group nor others may read or write.
// False with `error` when it cannot be read.
bool ReadTextFile(const std::string &path, std::string &text, bool &bPrivate, std::string &error);
