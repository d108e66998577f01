// HTTP answers as a web server may send them. Any bytes: the parse never reads outside them
// and succeeds only on a 200. A sound answer, plain or chunked in any cut, header names in any
// letter case, with or without the UTF-8 charset: the body comes back exactly as it was sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "FuzzSetup.h"
#include "web/HttpResponse.h"

namespace {

std::string Hex(size_t value, bool bUpper) {
    char text[32];
    snprintf(text, sizeof text, bUpper ? "%zX" : "%zx", value);
    return text;
}

// A sound answer carrying `body`; chunked when the input says so, cut where it says.
std::string SoundAnswer(FuzzedDataProvider &input, const std::string &body, bool bUtf8,
                        bool bChunked) {
    std::string answer = input.ConsumeBool() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.0 200 OK\r\n";
    if (bUtf8) answer += "Content-Type: application/json; charset=utf-8\r\n";
    if (!bChunked) {
        answer += InSomeCase(input, "content-length") + ": " + std::to_string(body.size());
        return answer + "\r\n\r\n" + body;
    }
    answer += InSomeCase(input, "transfer-encoding") + ": chunked\r\n\r\n";
    for (size_t done = 0; done < body.size();) {
        const size_t size = input.ConsumeIntegralInRange<size_t>(1, body.size() - done);
        answer += Hex(size, input.ConsumeBool());
        if (input.ConsumeBool()) answer += ";ext=1";
        answer += "\r\n" + body.substr(done, size) + "\r\n";
        done += size;
    }
    return answer + "0\r\n\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string body;
    if (input.ConsumeBool()) {
        std::string response = input.ConsumeRemainingBytesAsString();
        const bool bStatus200 = HttpStatusIs200(response);
        if (ParseHttpResponse(response, body)) FUZZ_CHECK(bStatus200);
        return 0;
    }
    const bool bUtf8 = input.ConsumeBool();
    const bool bChunked = input.ConsumeBool();
    std::string sent = input.ConsumeRandomLengthString(4096);
    // The local code page is UTF-8: the conversion copies a text up to its first zero.
    if (bUtf8) sent = sent.c_str();
    std::string response = SoundAnswer(input, sent, bUtf8, bChunked);
    FUZZ_CHECK(ParseHttpResponse(response, body));
    FUZZ_CHECK(body == sent);
    return 0;
}
