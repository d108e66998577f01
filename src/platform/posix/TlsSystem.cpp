// OpenSSL as the distribution sets it up: its configuration file (the system's policy, such
// as the lowest protocol and security level) and its certificate folder and bundle (or
// SSL_CERT_FILE / SSL_CERT_DIR when set).
#include "platform/TlsSystem.h"

namespace plat {

uint64_t TlsInitOptions() { return OPENSSL_INIT_LOAD_CONFIG; }

bool TlsUseSystemTrust(SSL_CTX *context, std::string &error) {
    if (SSL_CTX_set_default_verify_paths(context) == 1) return true;
    error = "the system's trusted certificates cannot be loaded";
    return false;
}

}  // namespace plat
