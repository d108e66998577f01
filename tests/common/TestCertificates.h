// A throw-away certificate authority, made fresh by each test that needs one, and the server
// certificates it signs, as PEM files in a folder of the test's own:
//
//   CTestCertificates certs(folder);           // folder must exist; the files go into it
//   certs.CaFile()                             // the CA to trust ("tlscafile")
//   certs.OtherCaFile()                        // a CA that signed none of these
//   certs.Server()                             // valid for 127.0.0.1, ::1 and localhost
//   certs.WrongName()                          // valid, but for other.invalid only
//   certs.Expired()                            // the right names, expired since yesterday
//
// Each STestCert names its certificate file (the server's alone, as servers send it: the CA
// is the client's to know) and its key file.
// Made with OpenSSL's API (EC P-256 keys), so it works alike on Linux and under Wine.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "common/TestFiles.h"

struct STestCert {
    std::string strCertFile;  // PEM: the certificate
    std::string strKeyFile;   // PEM: its private key
};

class CTestCertificates {
public:
    explicit CTestCertificates(const std::string &folder) : m_strFolder(folder) {
        m_ca = MakeCa("Tarvo test CA");
        m_otherCa = MakeCa("Tarvo other CA");
        m_strCaFile = WriteCert("ca.pem", m_ca.cert.get());
        m_strOtherCaFile = WriteCert("other-ca.pem", m_otherCa.cert.get());
        m_server = Issue("server", "localhost", kLoopbackNames, 0, 30);
        m_wrongName = Issue("wrong-name", "other.invalid", "DNS:other.invalid", 0, 30);
        m_expired = Issue("expired", "localhost", kLoopbackNames, -2, -1);
    }

    const std::string &Folder() const { return m_strFolder; }
    const std::string &CaFile() const { return m_strCaFile; }
    const std::string &OtherCaFile() const { return m_strOtherCaFile; }
    const STestCert &Server() const { return m_server; }
    const STestCert &WrongName() const { return m_wrongName; }
    const STestCert &Expired() const { return m_expired; }

private:
    static constexpr const char *kLoopbackNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

    struct FreeKey {
        void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    };
    struct FreeCert {
        void operator()(X509 *cert) const { X509_free(cert); }
    };
    struct SKeyAndCert {
        std::unique_ptr<EVP_PKEY, FreeKey> key;
        std::unique_ptr<X509, FreeCert> cert;
    };

    static void Check(bool ok, const char *what) {
        if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
    }

    static void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        Check(extension && X509_add_ext(cert, extension, -1) == 1, value);
        X509_EXTENSION_free(extension);
    }

    // A certificate for `commonName` valid from `fromDays` to `toDays` (from now), signed by
    // `issuer` (itself when null).
    SKeyAndCert Make(const char *commonName, int fromDays, int toDays, const SKeyAndCert *issuer) {
        SKeyAndCert made;
        made.key.reset(EVP_EC_gen("P-256"));
        made.cert.reset(X509_new());
        X509 *cert = made.cert.get();
        Check(made.key && cert, "key");
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), ++m_nSerial);
        X509_gmtime_adj(X509_getm_notBefore(cert), long(fromDays) * 86400 - 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), long(toDays) * 86400);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
        X509 *issuerCert = issuer ? issuer->cert.get() : cert;
        X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
        X509_set_pubkey(cert, made.key.get());
        AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
        if (issuer) AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
        return made;
    }

    SKeyAndCert MakeCa(const char *commonName) {
        SKeyAndCert ca = Make(commonName, 0, 30, nullptr);
        AddExtension(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        Check(X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256()) > 0, "CA signature");
        return ca;
    }

    STestCert Issue(const std::string &file, const char *commonName, const char *altNames,
                    int fromDays, int toDays) {
        SKeyAndCert server = Make(commonName, fromDays, toDays, &m_ca);
        X509 *cert = server.cert.get();
        AddExtension(cert, m_ca.cert.get(), NID_basic_constraints, "CA:FALSE");
        AddExtension(cert, m_ca.cert.get(), NID_ext_key_usage, "serverAuth");
        AddExtension(cert, m_ca.cert.get(), NID_subject_alt_name, altNames);
        Check(X509_sign(cert, m_ca.key.get(), EVP_sha256()) > 0, "server signature");
        STestCert written;
        written.strCertFile = WriteCert(file + ".pem", cert);
        written.strKeyFile = PathIn(m_strFolder, file + "-key.pem");
        BIO *out = BIO_new_file(written.strKeyFile.c_str(), "w");
        Check(out && PEM_write_bio_PrivateKey(out, server.key.get(), nullptr, nullptr, 0,
                                              nullptr, nullptr) == 1,
              "key file");
        BIO_free(out);
        return written;
    }

    std::string WriteCert(const std::string &file, X509 *cert) {
        const std::string path = PathIn(m_strFolder, file);
        BIO *out = BIO_new_file(path.c_str(), "w");
        Check(out && PEM_write_bio_X509(out, cert) == 1, "certificate file");
        BIO_free(out);
        return path;
    }

    std::string m_strFolder;
    long m_nSerial = 0;
    SKeyAndCert m_ca, m_otherCa;
    std::string m_strCaFile, m_strOtherCaFile;
    STestCert m_server, m_wrongName, m_expired;
};
