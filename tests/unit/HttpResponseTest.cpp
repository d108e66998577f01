#include <gtest/gtest.h>

#include "common/LocalText.h"

#include "web/HttpResponse.h"

namespace {

const std::string kOk = "HTTP/1.1 200 OK\r\n";
// Already ends with the blank line, so cases append chunks directly, while kOk still needs one. It
// must stay below kOk, from which it is built during start-up.
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";

}  // namespace

// Damaged chunks do not make the response fail; joining stops and keeps what was complete. In "3
// abc 8 de" the second chunk promises 8 bytes and has 2, so "abc" remains. A chunk whose data runs
// right up to the end of the input is not taken either. A chunked header with nothing after it
// does fail, unlike an empty plain body.
TEST(ParseHttpResponse, StatusBlankLineAndChunks) {
    struct Case {
        const char *name;
        std::string response;
        bool ok;
        std::string body;
    } cases[] = {
        {"plain", kOk + "Content-Length: 2\r\n\r\n{}", true, "{}"},
        {"http 1.0", "HTTP/1.0 200 OK\r\n\r\nbody", true, "body"},
        {"empty body", kOk + "\r\n", true, ""},
        {"not found", "HTTP/1.1 404 Not Found\r\n\r\n{\"a\":1}", false, ""},
        {"short status", "HTTP/1.1 20", false, ""},
        {"no blank line", kOk + "Content-Type: text/plain\r\n", false, ""},
        {"two chunks", kChunked + "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", true, "abcdefg"},
        {"cut in the second chunk", kChunked + "3\r\nabc\r\n8\r\nde", true, "abc"},
        {"size line without end", kChunked + "3\r\nabc\r\n4", true, "abc"},
        {"extension and upper-case hex", kChunked + "A;x=1\r\n0123456789\r\n0\r\n\r\n", true,
         "0123456789"},
        {"data reaching the end", kChunked + "3\r\nabc", true, ""},
        {"no digits stop", kChunked + "zz\r\nabc\r\n", true, ""},
        {"negative size stops", kChunked + "-3\r\nabc\r\n", true, ""},
        {"chunked header alone", kChunked, false, ""},
        {"header name and value in any case", kOk + "transfer-encoding: Chunked\r\n\r\n"
                                                    "3\r\nabc\r\n0\r\n\r\n",
         true, "abc"},
        {"chunked last of the codings", kOk + "Transfer-Encoding: gzip,  chunked \r\n\r\n"
                                              "3\r\nabc\r\n0\r\n\r\n",
         true, "abc"},
        {"the words in the body only", kOk + "\r\nTransfer-Encoding: chunked\r\n\r\n", true,
         "Transfer-Encoding: chunked\r\n\r\n"},
        {"the words in another header", kOk + "X-Note: Transfer-Encoding: chunked\r\n\r\n3\r\n",
         true, "3\r\n"},
    };
    for (const Case &c : cases) {
        // A copy, because the parser may convert the response in place; the body starts empty for
        // each row because the parser appends to it.
        std::string response = c.response;
        std::string body;
        EXPECT_EQ(ParseHttpResponse(response, body), c.ok) << c.name;
        EXPECT_EQ(body, c.body) << c.name;
    }
}

// A caller that reuses a string has to clear it first, or the old text stays in front.
TEST(ParseHttpResponse, BodyIsAppended) {
    std::string response = kOk + "\r\nxyz";
    std::string body = "ab";
    ASSERT_TRUE(ParseHttpResponse(response, body));
    EXPECT_EQ(body, "abxyz");
}

TEST(ParseHttpResponse, Utf8ChunksJoinedOnTheBytesReceived) {
    // Sizes count the bytes as sent: "\xC3\xA9" is one character but two bytes.
    const std::string raw = kOk + "Content-Type: application/json; charset=utf-8\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n"
                                  "4\r\n\"\xC3\xA9\"\r\n3\r\n\xE2\x82\xAC\r\n0\r\n\r\n";
    std::string response = raw;
    std::string body;
    ASSERT_TRUE(ParseHttpResponse(response, body));
    EXPECT_EQ(body, "\"" LOCAL_E_ACUTE "\"" LOCAL_EURO);
    // Converted in place as a whole, the chunk sizes as they were.
    EXPECT_EQ(response, kOk + "Content-Type: application/json; charset=utf-8\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n"
                              "4\r\n\"" LOCAL_E_ACUTE "\"\r\n3\r\n" LOCAL_EURO "\r\n0\r\n\r\n");
}

// What the JSON request functions take after the header: joined the same way.
TEST(HttpBody, ChunksJoinedOnlyWhenTheHeaderSaysSo) {
    const std::string chunks = "3\r\nabc\r\n0\r\n\r\n";
    struct Case {
        std::string response, body;
    } cases[] = {
        {kChunked + chunks, "abc"},
        {kOk + "TRANSFER-ENCODING: CHUNKED\r\n\r\n" + chunks, "abc"},
        {kOk + "\r\n" + chunks, chunks},
        {kOk + "\r\n{\"t\":\"Transfer-Encoding: chunked\"}",
         "{\"t\":\"Transfer-Encoding: chunked\"}"},
        {kChunked, ""},
    };
    // The offset is taken from the same response text, which also supplies the header that decides
    // about joining.
    for (const Case &c : cases)
        EXPECT_EQ(HttpBody(c.response, HttpBodyOffset(c.response)), c.body) << c.response;
}

TEST(HttpContentLength, OnlyAPlainNumberInTheHeaderCounts) {
    const struct {
        std::string response;
        bool bFound;
        uint64_t length;
    } cases[] = {
        {kOk + "Content-Length: 12\r\n\r\n", true, 12},
        {kOk + "content-length:  7 \r\n\r\n", true, 7},
        {kOk + "Content-Length: 8589934592\r\n\r\n", true, 8589934592ull},
        {kOk + "Content-Length: 99999999999999999999999\r\n\r\n", true, UINT64_MAX},
        {kOk + "Content-Length: -1\r\n\r\n", false, 0},
        {kOk + "Content-Length: 12abc\r\n\r\n", false, 0},
        {kOk + "Content-Length:\r\n\r\n", false, 0},
        {kOk + "X-Length: 5\r\n\r\n", false, 0},
        {kOk + "\r\nContent-Length: 5", false, 0},
        {kOk + "Content-Length: 5\r\n", false, 0},
    };
    for (const auto &c : cases) {
        uint64_t length = 0;
        EXPECT_EQ(HttpContentLength(c.response, length), c.bFound) << c.response;
        if (c.bFound) {
            EXPECT_EQ(length, c.length) << c.response;
        }
    }
}
