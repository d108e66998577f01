/*
 * Checks how a JSON answer is rewritten in place: the service's code goes to "servercode", either
 * replaced in "errorcode" by a code of the library or kept beside it, and errors are written into
 * an object that may already have members. Texts go through Parse before and after, so member
 * order and spacing play no part in the comparison.
 */
#include <gtest/gtest.h>

#include "support/Json.h"
#include "web/ServerCode.h"
#include "web/WebError.h"

namespace {

Json::Value Parse(const std::string &text) {
    Json::Value value;
    EXPECT_TRUE(ParseJson(text, value)) << text;
    return value;
}

}  // namespace

// The two functions differ on fractions: 0.5 is copied by the POST side but not moved by the GET
// side, while 7.0 is moved. Texts and booleans are never taken as codes. An object without
// "errorcode" gains a null one, a null root becomes such an object, and arrays and plain numbers
// stay as they are.
TEST(ServerCode, GetMovesAndPostCopiesTheServiceCode) {
    struct Case {
        const char *answer, *afterGet, *afterPost;
    } cases[] = {
        {R"({"errorcode":5,"data":1})", R"({"data":1,"errorcode":3,"servercode":5})",
         R"({"data":1,"errorcode":5,"servercode":5})"},
        {R"({"errorcode":-2})", R"({"errorcode":3,"servercode":-2})",
         R"({"errorcode":-2,"servercode":-2})"},
        {R"({"errorcode":18446744073709551615})",
         R"({"errorcode":3,"servercode":18446744073709551615})",
         R"({"errorcode":18446744073709551615,"servercode":18446744073709551615})"},
        {R"({"errorcode":0})", R"({"errorcode":0})", R"({"errorcode":0})"},
        {R"({"errorcode":0.5})", R"({"errorcode":0.5})", R"({"errorcode":0.5,"servercode":0.5})"},
        {R"({"errorcode":7.0})", R"({"errorcode":3,"servercode":7.0})",
         R"({"errorcode":7.0,"servercode":7.0})"},
        {R"({"errorcode":"5"})", R"({"errorcode":"5"})", R"({"errorcode":"5"})"},
        {R"({"errorcode":true})", R"({"errorcode":true})", R"({"errorcode":true})"},
        {R"({"data":[]})", R"({"data":[],"errorcode":null})", R"({"data":[],"errorcode":null})"},
        {"null", R"({"errorcode":null})", R"({"errorcode":null})"},
        {"[5]", "[5]", "[5]"},
        {"5", "5", "5"},
    };
    for (const Case &c : cases) {
        Json::Value get = Parse(c.answer);
        MoveServerCode(get);
        EXPECT_EQ(get, Parse(c.afterGet)) << c.answer << " -> " << JsonText{get};
        Json::Value post = Parse(c.answer);
        CopyServerCode(post);
        EXPECT_EQ(post, Parse(c.afterPost)) << c.answer << " -> " << JsonText{post};
    }
}

TEST(WebError, FillsItsMembersAndKeepsTheOthers) {
    Json::Value error = Parse(R"({"errorcontent":"old","servercode":4})");
    // The third argument names the member that receives the fourth, while the cause text follows
    // from the code.
    SetWebError(error, 208, "errorsource", "http://h/");
    EXPECT_EQ(error, Parse(R"({"errorcode":208,"errorcause":"request server failed!",
        "errorsource":"http://h/","errorcontent":"old","servercode":4})"));
    SetWebError(error, 207, "errorcontent", "x");
    EXPECT_EQ(error["errorcause"], "Parse json exception!");
    SetWebError(error, 209, "errorsource", "raw");
    EXPECT_EQ(error["errorcause"], "webRequest invalid result");
}
