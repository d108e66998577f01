// URLs as the library builds them: a host, a port, path segments and query values that come
// from outside, each percent-encoded as a component. Whatever the values, the URL keeps its
// shape (host, port, path, one parameter per value), a masked URL never holds the secret it
// carries, any other text passes through encoding and masking without harm, and a host that
// the plain-host check lets through keeps the URL's shape.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <string>
#include <vector>

#include "FuzzSetup.h"
#include "support/HostText.h"
#include "web/HttpUrl.h"
#include "web/UrlEncode.h"
#include "web/UrlSecrets.h"

namespace {

const char *const kSecretNames[] = {"password", "userpassword", "key"};
const char *const kPlainNames[] = {"user", "terid", "starttime", "passwordhint", "keys"};

bool IsHexUpper(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Undoes the component encoding, checking that it left only unreserved bytes and %XX.
std::string DecodeComponent(const std::string &encoded) {
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size() && IsHexUpper(encoded[i + 1]) &&
                       IsHexUpper(encoded[i + 2]));
            decoded += char(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~');
            decoded += char(c);
        }
    }
    return decoded;
}

// A value from outside, encoded; the local code page is UTF-8, so a text up to its first zero
// comes back unchanged.
std::string Component(FuzzedDataProvider &input) {
    const std::string value = input.ConsumeRandomLengthString(64).c_str();
    const std::string encoded = UrlEncodeComponent(value);
    FUZZ_CHECK(DecodeComponent(encoded) == value);
    return encoded;
}

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void CheckAnyText(const std::string &text) {
    for (char c : UrlEncode(text)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte > 0x20 && byte < 0x7F);
    }
    MaskUrlSecrets(text);
    UrlHoldsPassword(text);
    SHttpUrl parts;
    SplitHttpUrl(text, parts);
    // A host from outside that passes the check cannot change the URL built around it (an
    // empty one builds no URL).
    if (!text.empty() && IsHostText(text)) {
        FUZZ_CHECK(SplitHttpUrl(HttpServerUrl(false, text, 8080) + "/p?q=1", parts));
        FUZZ_CHECK(parts.strHost == text && parts.nPort == 8080 && parts.strPath == "/p?q=1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        CheckAnyText(input.ConsumeRemainingBytesAsString());
        return 0;
    }
    const std::string host = "h" + Component(input);
    const uint16_t port = input.ConsumeIntegral<uint16_t>();
    std::string path;
    for (int segments = input.ConsumeIntegralInRange(1, 3); segments > 0; --segments)
        path += "/" + Component(input);

    const size_t secretAt = input.ConsumeIntegralInRange<size_t>(0, 3);
    const std::string secretKind = input.PickValueInArray(kSecretNames);
    const std::string secretName = InSomeCase(input, secretKind);
    const std::string secret = Component(input);
    std::vector<std::string> params;
    for (size_t i = 0; i < 4; ++i) {
        if (i == secretAt)
            params.push_back(secretName + "=" + secret);
        else
            params.push_back(std::string(input.PickValueInArray(kPlainNames)) + "=" +
                             Component(input));
    }
    std::string query;
    for (const std::string &param : params) query += (query.empty() ? "?" : "&") + param;
    const std::string url = "http://" + host + ":" + std::to_string(port) + path + query;

    // Built from encoded parts, the URL is plain ASCII that the whole-URL encoding keeps.
    FUZZ_CHECK(UrlEncode(url) == url);
    SHttpUrl parts;
    FUZZ_CHECK(SplitHttpUrl(url, parts));
    FUZZ_CHECK(parts.strHost == host && parts.nPort == port && parts.strPath == path + query);
    FUZZ_CHECK(UrlHoldsPassword(url) == (secretKind != "key"));

    const std::string masked = MaskUrlSecrets(url);
    if (secret.size() >= 4 && Occurrences(url, secret) == 1)
        FUZZ_CHECK(masked.find(secret) == std::string::npos);
    for (size_t i = 0; i < params.size(); ++i)
        if (i != secretAt) FUZZ_CHECK(masked.find(params[i]) != std::string::npos);
    return 0;
}
