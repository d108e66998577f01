// Where each system keeps the certificates it trusts, handed to OpenSSL's context.
#pragma once

#include <string>

#include <openssl/ssl.h>

namespace plat {

// Makes the system's trusted roots the context's trust store; false with `error` when none
// could be loaded.
bool TlsUseSystemTrust(SSL_CTX *context, std::string &error);

}  // namespace plat
