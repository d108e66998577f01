// Keeps the credentials that some request URLs carry out of log lines and error texts.
#pragma once

#include <string>

// The URL with the value of every query parameter with a secret name (Secrets.h) masked.
std::string MaskUrlSecrets(const std::string &url);

// True when the query holds a password or userpassword parameter: the answer to such a
// request holds the session key and stays out of the log too.
bool UrlHoldsPassword(const std::string &url);
