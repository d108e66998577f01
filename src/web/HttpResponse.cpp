#include "web/HttpResponse.h"

#include <algorithm>
#include <cstdlib>

#include "support/Text.h"

namespace {

const char kHeaderEnd[] = "\r\n\r\n";
const size_t kHeaderEndLen = sizeof kHeaderEnd - 1;
const char kTransferEncoding[] = "Transfer-Encoding";

std::string WithoutBlanks(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// True when the comma-separated list ("gzip, chunked") names the coding, in any letter case.
bool ListsCoding(const std::string &codings, const char *coding) {
    for (size_t start = 0;;) {
        const size_t end = codings.find(',', start);
        if (EqualsIgnoreCase(WithoutBlanks(codings.substr(start, end - start)), coding))
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// True when `visit` holds for the value of a header line named `name` (any letter case). Looks
// at the header block only: a body may hold any text.
template <class Visit>
bool AnyHeader(const std::string &response, const char *name, Visit visit) {
    const size_t headerEnd = response.find(kHeaderEnd);
    if (headerEnd == std::string::npos) return false;
    // Each line after the status line, up to the blank one.
    for (size_t lineEnd = response.find("\r\n"); lineEnd < headerEnd;) {
        const size_t lineStart = lineEnd + 2;
        lineEnd = std::min(response.find("\r\n", lineStart), headerEnd);
        const std::string line = response.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && EqualsIgnoreCase(line.substr(0, colon), name) &&
            visit(line.substr(colon + 1)))
            return true;
    }
    return false;
}

bool IsChunked(const std::string &response) {
    return AnyHeader(response, kTransferEncoding,
                     [](const std::string &value) { return ListsCoding(value, "chunked"); });
}

// Joins the chunks that start at `pos`; stops at the zero chunk, at a size line without its
// CR LF, and before a chunk that would reach the end of the text (a cut answer).
std::string JoinChunks(const std::string &text, size_t pos) {
    std::string body;
    // Never more than the chunked bytes: room for them at once rather than by doubling.
    body.reserve(text.size() - pos);
    for (;;) {
        size_t lineEnd = text.find("\r\n", pos);
        if (lineEnd == std::string::npos) break;
        long size = strtol(text.substr(pos, lineEnd - pos).c_str(), nullptr, 16);
        if (size <= 0) break;
        size_t dataStart = lineEnd + 2;
        if (size_t(size) >= text.size() - dataStart) break;
        body.append(text, dataStart, size_t(size));
        pos = dataStart + size_t(size) + 2;
    }
    return body;
}

}  // namespace

bool HttpContentLength(const std::string &response, uint64_t &length) {
    return AnyHeader(response, "Content-Length", [&length](const std::string &value) {
        const std::string digits = WithoutBlanks(value);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        length = 0;
        for (char digit : digits) {
            // Past any limit: counted as the largest length rather than wrapped.
            if (length > (UINT64_MAX - 9) / 10) {
                length = UINT64_MAX;
                break;
            }
            length = length * 10 + uint64_t(digit - '0');
        }
        return true;
    });
}

bool HttpStatusIs200(const std::string &response) {
    return response.compare(0, 12, "HTTP/1.1 200") == 0 ||
           response.compare(0, 12, "HTTP/1.0 200") == 0;
}

size_t HttpBodyOffset(const std::string &response) {
    size_t end = response.find(kHeaderEnd);
    return end == std::string::npos ? end : end + kHeaderEndLen;
}

std::string HttpBody(const std::string &response, size_t bodyStart) {
    if (bodyStart >= response.size()) return std::string();
    return IsChunked(response) ? JoinChunks(response, bodyStart) : response.substr(bodyStart);
}

bool ParseHttpResponse(std::string &strResponse, std::string &strBody) {
    if (!HttpStatusIs200(strResponse)) return false;
    size_t bodyStart = HttpBodyOffset(strResponse);
    if (bodyStart == std::string::npos) return false;
    const bool utf8 =
        strResponse.substr(0, bodyStart - kHeaderEndLen).find("charset=utf-8") != std::string::npos;

    if (!IsChunked(strResponse)) {
        if (utf8) {
            strResponse = Utf8ToAnsiString(strResponse);
            bodyStart = HttpBodyOffset(strResponse);
            if (bodyStart == std::string::npos) return false;
        }
        strBody.append(strResponse, bodyStart, std::string::npos);
        return true;
    }
    if (bodyStart >= strResponse.size()) return false;
    // Joined on the bytes as they came, which the chunk sizes count, and converted after, one
    // text at a time: the answer, its joined body and one conversion are the most held.
    std::string joined = JoinChunks(strResponse, bodyStart);
    if (utf8) {
        strResponse = Utf8ToAnsiString(strResponse);
        joined = Utf8ToAnsiString(joined);
    }
    strBody += joined;
    return true;
}
