/*
 * Ties four command-line options to one SLoginTls and turns the ones given into JSON login
 * members. CLI11 keeps references to the fields and fills them while it parses, so the struct must
 * outlive the parse and be read only after it.
 */
#include "common/LoginTls.h"

void AddLoginTlsOptions(CLI::App &app, SLoginTls &tls) {
    app.add_flag("--tls", tls.bTls,
                 "the gateway session over TLS, its certificate verified (no fall-back to plain)");
    app.add_flag("--web-tls", tls.bWebTls,
                 "the balance server and the web services over HTTPS, their certificates "
                 "verified");
    app.add_option("--tls-ca-file", tls.strCaFile,
                   "trust the CAs of this PEM file for --tls and --web-tls (default: the "
                   "system's trust store)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("--tls-name", tls.strName,
                   "verify the certificate of --server's host for this name instead of the host "
                   "(the other servers are verified against their own addresses)")
        ->type_name("NAME");
}

void AddLoginTlsMembers(const SLoginTls &tls, Json::Value &param) {
    if (tls.bTls) param["tls"] = 1;
    if (tls.bWebTls) param["webtls"] = 1;
    if (!tls.strCaFile.empty()) param["tlscafile"] = tls.strCaFile;
    if (!tls.strName.empty()) param["tlsname"] = tls.strName;
}

// A CA file or a name counts even with both flags off, so true does not mean that a session uses
// TLS.
bool AnyLoginTls(const SLoginTls &tls) {
    return tls.bTls || tls.bWebTls || !tls.strCaFile.empty() || !tls.strName.empty();
}
