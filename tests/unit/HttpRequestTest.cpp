/*
 * Builds requests from a URL and options and compares the header text with what is expected. The
 * body comes back in one of two ways: apart from the header, as pointer and length, or appended to
 * the header text when it is longer than the length given. Content-Length is worked out after that
 * choice, so it matches the bytes that will be sent.
 */
#include <gtest/gtest.h>

#include "web/HttpRequestText.h"

namespace {

// Compared as one block right after the Host line, so their order counts as well as their text.
const char kFixedLines[] =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)\r\n"
    "Accept: text/html,application/xhtml+xml,*/*\r\n"
    "Connection: close\r\n"
    "Cache-Control: max-age=0\r\n";

}  // namespace

// Content-Length always counts the body bytes that follow the header, so no body byte can be
// read by the server as the start of another request.
TEST(BuildHttpRequest, BodyPlacementAndContentLength) {
    SHttpUrl url;
    url.strHost = "h";
    url.nPort = 81;
    url.strPath = "/p";
    // The array has four bytes with its zero, so a length of 4 is within bounds and sends the zero
    // too. A length of 2 is less than the text's 3, and the full text then goes into the header
    // string with Content-Length 3.
    const char body[] = "abc";
    struct Case {
        const char *name;
        bool post;
        const char *body;
        uint32_t len;
        std::string headTail;  // after the fixed lines
        std::string separate;
    } cases[] = {
        {"post with its zero", true, body, 4, "Content-Length: 4\r\n\r\n", std::string("abc", 4)},
        {"post of the text length", true, body, 3, "Content-Length: 3\r\n\r\n", "abc"},
        {"text longer rides along", true, body, 0, "Content-Length: 3\r\n\r\nabc", ""},
        {"text longer than a short length", true, body, 2, "Content-Length: 3\r\n\r\nabc", ""},
        {"post without body", true, nullptr, 5, "Content-Length: 0\r\n\r\n", ""},
        {"get without body", false, nullptr, 0, "\r\n", ""},
        {"get with body", false, body, 3, "Content-Length: 3\r\n\r\n", "abc"},
    };
    for (const Case &c : cases) {
        SWebRequestOption option;
        option.bPost = c.post;
        // Switched off because it would add a Content-Type line to the GET rows.
        option.bFormType = false;
        option.pszBody = c.body;
        option.nBodyLen = c.len;
        SHttpRequestText request = BuildHttpRequest(url, option);
        std::string expected = std::string(c.post ? "POST" : "GET") + " /p HTTP/1.1\r\nHost: h:81\r\n" +
                               kFixedLines + c.headTail;
        EXPECT_EQ(request.strHead, expected) << c.name;
        // pBody may be null when nothing is sent apart, and a std::string must not be built from a
        // null pointer.
        EXPECT_EQ(std::string(request.pBody ? request.pBody : "", request.nBodyLen), c.separate)
            << c.name;
    }
}

TEST(BuildHttpRequest, FormTypeOnlyOnGetAndExtraHeaderBeforeLength) {
    SHttpUrl url;
    url.strHost = "h";
    // The form type is on by default: the plain GET below gets its line without setting anything,
    // and the same option drops it once bPost is set.
    SWebRequestOption option;
    EXPECT_NE(BuildHttpRequest(url, option).strHead.find(
                  "Content-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos);
    option.bPost = true;
    // Brings its own line end, since it is placed as it is between the fixed lines and
    // Content-Length.
    option.pszHeader = "X-A: 1\r\n";
    std::string head = BuildHttpRequest(url, option).strHead;
    EXPECT_EQ(head.find("x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(head.find("Cache-Control: max-age=0\r\nX-A: 1\r\nContent-Length: 0\r\n\r\n"),
              std::string::npos);
}
