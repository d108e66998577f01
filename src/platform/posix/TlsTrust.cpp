// The system's trust store as OpenSSL finds it by default (the distribution's certificate
// folder and bundle, or SSL_CERT_FILE / SSL_CERT_DIR when set).
#include "platform/TlsTrust.h"

namespace plat {

bool TlsUseSystemTrust(SSL_CTX *context, std::string &error) {
    if (SSL_CTX_set_default_verify_paths(context) == 1) return true;
    error = "the system's trusted certificates cannot be loaded";
    return false;
}

}  // namespace plat
