// OpenSSL on Windows reads no configuration file: the folder built into it is no place of the
// system's, and anyone may be able to write there. It knows no Windows certificate store
// either: the ROOT store's certificates are copied into the context's own store, once per
// context.
#include "platform/TlsSystem.h"
#include "platform/win32/Windows.h"

#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/x509.h>

namespace plat {

uint64_t TlsInitOptions() { return OPENSSL_INIT_NO_LOAD_CONFIG; }

bool TlsUseSystemTrust(SSL_CTX *context, std::string &error) {
    HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
    if (!root) {
        error = "the system's ROOT certificate store cannot be opened";
        return false;
    }
    X509_STORE *store = SSL_CTX_get_cert_store(context);
    int added = 0;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(root, nullptr); cert;
         cert = CertEnumCertificatesInStore(root, cert)) {
        const unsigned char *der = cert->pbCertEncoded;
        X509 *x509 = d2i_X509(nullptr, &der, long(cert->cbCertEncoded));
        // A certificate OpenSSL cannot read, or one already there, is left out.
        if (x509 && X509_STORE_add_cert(store, x509) == 1) ++added;
        X509_free(x509);
    }
    CertCloseStore(root, 0);
    ERR_clear_error();
    if (added > 0) return true;
    error = "the system's ROOT certificate store holds no certificate";
    return false;
}

}  // namespace plat
