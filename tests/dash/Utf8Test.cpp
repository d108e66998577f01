// Which bytes are well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "dash/Utf8.h"

// Runs a table of byte strings through IsValidUtf8 and compares each verdict with the expected
// one. The rows sit on both sides of the encoding's limits: U+10FFFF passes and the next code
// point fails, and truncated, overlong and surrogate sequences are refused.
TEST(Utf8, WellFormedOnly) {
    const struct {
        // A std::string, so that the last row can carry a zero byte inside its three.
        std::string text;
        bool bValid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"Tallinn \xc3\xa4 \xe2\x82\xac \xf0\x9f\x9a\x8c", true},  // 2, 3 and 4 bytes
        {"\xf4\x8f\xbf\xbf", true},                                // U+10FFFF
        {"\xff", false},
        {"\x80", false},                                           // a continuation alone
        {"\xc3", false},                                           // cut short
        {"\xe2\x82", false},
        {"\xc0\xaf", false},                                       // overlong "/"
        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},                                   // a surrogate
        {"\xf4\x90\x80\x80", false},                               // past U+10FFFF
        {"\xc3\x28", false},
        {std::string("a\0b", 3), true},
    };
    for (const auto &c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.bValid) << c.text;
}
