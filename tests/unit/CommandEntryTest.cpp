/*
 * Checks how a JSON command is judged, logged and masked before any handler work matters. One
 * group of tests sends text through the public entry point and reads the result code, with a debug
 * capture in place where the log lines count. The other group parses the text itself and calls the
 * masking function directly, so the exact masked text can be compared without the log prefix or
 * length limit.
 */
#include <string>

#include <gtest/gtest.h>

#include "api/CommandLog.h"
#include "common/DebugCapture.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"

namespace {

int32_t RunCommandText(const char *text) { return TARVO_JsonCommand(text, nullptr, nullptr, 0, nullptr); }

std::string Masked(const std::string &text) {
    // Masking takes both the raw text and its parsed value, so the text has to parse first; a
    // failed parse is reported here but does not stop the call.
    Json::Value command;
    EXPECT_TRUE(ParseJson(text, command));
    return MaskCommandText(text, command);
}

}  // namespace

// A parse error means the text is not JSON; a bad command means it parsed but gave no usable key.
// The case with a leading comment expects the second code, so comments must get through the
// parser.
TEST(JsonCommand, ResultCodesOfBadInput) {
    struct Case {
        const char *text;
        int32_t code;
    } cases[] = {
        {"not json", RC_PARSE_ERROR},
        {"{\"key\":", RC_PARSE_ERROR},
        {"[1,2]", RC_BAD_COMMAND},
        {"null", RC_BAD_COMMAND},
        {"{\"key\":5}", RC_BAD_COMMAND},
        {"{\"param\":{}}", RC_BAD_COMMAND},
        {"{\"key\":\"nosuchcommand\"}", RC_BAD_COMMAND},
        {"{\"key\":\"Init\"}", RC_BAD_COMMAND},
        {"/* comment */ {\"key\":\"nosuch\", \"param\": 7}", RC_BAD_COMMAND},
    };
    for (const Case &c : cases) EXPECT_EQ(RunCommandText(c.text), c.code) << c.text;
    EXPECT_EQ(TARVO_JsonCommand(nullptr, nullptr, nullptr, 0, nullptr), RC_BAD_COMMAND);
}

// Four commands leave three lines, because getresult is expected to log nothing. The size is
// asserted before indexing, since a shorter list would be read out of bounds.
TEST(JsonCommand, LogLines) {
    DebugCapture capture;
    RunCommandText("bad");
    RunCommandText("[1]");
    RunCommandText("{\"key\":\"unknown\",\"param\":{\"a\":1}}");
    RunCommandText("{\"key\":\"getresult\",\"param\":{\"handle\":1}}");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Only the start of the line is compared, as rfind with position 0 matches nothing but a
    // prefix; the rest of the parser's message is left open.
    EXPECT_EQ(lines[0].rfind("\nTarvo - Parse Json error!* Line 1", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "\nTarvo - invalid jsoncommand:[1]\n");
    EXPECT_EQ(lines[2], "\nTarvo - JsonCommand:{\"key\":\"unknown\",\"param\":{\"a\":1}}\n");
    EXPECT_TRUE(capture.Matching("getresult").empty());
}

// Names are matched without regard to case and only directly inside param, so the top-level key
// and the nested password stay. A number such as 12345 turns into the quoted "***", an escaped
// name is matched by its decoded form yet kept as written, and spacing does not change.
TEST(JsonCommand, SecretsMaskedRestAsWritten) {
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {R"({"key":"loginserver", "param": {"username":"op", "password" : "s3cret", "x":1}})",
         R"({"key":"loginserver", "param": {"username":"op", "password" : "***", "x":1}})"},
        {R"({"key":"k","param":{"pass":12345,"key":"abc","other":{"password":"deep"}}})",
         R"({"key":"k","param":{"pass":"***","key":"***","other":{"password":"deep"}}})"},
        {R"({"key":"k","param":{"pass\u0077ord":"esc"}})",
         R"({"key":"k","param":{"pass\u0077ord":"***"}})"},
        {R"({"key":"k","param":{"Password":"a","PASS":"b","Key":"c","keys":"d"}})",
         R"({"key":"k","param":{"Password":"***","PASS":"***","Key":"***","keys":"d"}})"},
        // The same names as in URLs and gateway messages: "userpassword" too.
        {R"({"key":"k","param":{"UserPassword":"u"}})",
         R"({"key":"k","param":{"UserPassword":"***"}})"},
        {R"({"key":"k","password":"top-level is not masked"})",
         R"({"key":"k","password":"top-level is not masked"})"},
        {R"({"key":"k","param":"text param"})", R"({"key":"k","param":"text param"})"},
    };
    for (const Case &c : cases) EXPECT_EQ(Masked(c.text), c.expected) << c.text;
}

// The parse keeps the last of two equal names; the secret under the first must not show.
TEST(JsonCommand, ShadowedSecretNeverShows) {
    // Masking driven by the parsed value alone would miss these, because the first duplicate is
    // gone from it. The last two texts have an array as root, where commands inside must be masked
    // as well.
    for (const char *text : {
             R"({"key":"k","param":{"password":"SHADOWED","password":"SHADOWED2"}})",
             R"({"key":"isconnect","param":{"password":"SHADOWED"},"param":{}})",
             R"({"key":"isconnect","param":{"Password":"SHADOWED"},"param":"text"})",
             R"({"key":"k","param":{"PassWord":"SHADOWED"},"param":{"KEY":"SHADOWED2"}})",
             R"({"key":"k","param":{"x":{"a":1,"a":2},"pass":"SHADOWED"}})",
             R"([{"key":"loginserver","param":{"password":"SHADOWED"}}])",
             R"([1,[{"key":"k","param":{"Key":"SHADOWED"}}]])",
         }) {
        const std::string masked = Masked(text);
        EXPECT_EQ(masked.find("SHADOWED"), std::string::npos) << masked;
        // Guards against passing by returning empty text: the name "key" has to survive.
        EXPECT_NE(masked.find("\"key\""), std::string::npos) << masked;
    }
}

TEST(JsonCommand, LongCommandLoggedCutAndCarriedOutWhole) {
    DebugCapture capture;
    std::string text = "{\"key\":\"unknown\",\"param\":{\"pad\":\"" + std::string(100000, 'p') +
                       "\",\"password\":\"tail-secret\"}}";
    // A bad command rather than a parse error shows that the parser got the whole text, since text
    // cut at the log limit would be broken JSON.
    EXPECT_EQ(RunCommandText(text.c_str()), RC_BAD_COMMAND);
    auto lines = capture.Matching("JsonCommand:");
    ASSERT_EQ(lines.size(), 1u);
    // The limit of 1024 covers the whole line, prefix included, and the password lies over 100000
    // characters in.
    EXPECT_EQ(lines[0].size(), 1024u);
    EXPECT_EQ(lines[0].find("tail-secret"), std::string::npos);
}

// The brackets balance, so it is the depth that gets the text refused. The short command
// afterwards shows that the entry point still works.
TEST(JsonCommand, DeepNestingIsRefusedNotFatal) {
    std::string deep = "{\"key\":\"x\",\"param\":" + std::string(100000, '[') +
                       std::string(100000, ']') + "}";
    EXPECT_EQ(RunCommandText(deep.c_str()), RC_PARSE_ERROR);
    EXPECT_EQ(RunCommandText("{\"key\":\"x\"}"), RC_BAD_COMMAND);
}
