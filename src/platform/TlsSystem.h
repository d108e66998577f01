// What TLS takes from each system: how OpenSSL starts there, and where the certificates the
// system trusts are kept.
#pragma once

#include <cstdint>
#include <string>

#include <openssl/ssl.h>

namespace plat {

// The OPENSSL_init_ssl options of this system.
uint64_t TlsInitOptions();

// Makes the system's trusted roots the context's trust store; false with `error` when none
// could be loaded.
bool TlsUseSystemTrust(SSL_CTX *context, std::string &error);

}  // namespace plat
