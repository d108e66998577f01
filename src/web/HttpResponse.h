// Status check and body extraction of a raw HTTP response.
#pragma once

#include <cstdint>
#include <string>

// True when the status line is a 200 and a body could be taken out; the body is appended.
// A header holding "charset=utf-8" converts the response to local text in place; a chunked
// body is joined on the bytes as received and converted after, so chunk sizes stay right.
bool ParseHttpResponse(std::string &strResponse, std::string &strBody);

// True when the response begins with "HTTP/1.1 200" or "HTTP/1.0 200".
bool HttpStatusIs200(const std::string &response);

// The Content-Length of the header block (names in any letter case), one too large for any
// limit read as the largest; false when there is none that is a plain decimal number.
bool HttpContentLength(const std::string &response, uint64_t &length);

// The offset just past the first blank line that ends the header, or npos.
size_t HttpBodyOffset(const std::string &response);

// The body that starts at `bodyStart`, its chunks joined when the header block says
// "Transfer-Encoding: chunked" (names in any letter case).
std::string HttpBody(const std::string &response, size_t bodyStart);
