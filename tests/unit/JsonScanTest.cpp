// Reading "module" and "operation" of a message before it is parsed.
#include <string>

#include <gtest/gtest.h>

#include "support/Json.h"
#include "support/JsonScan.h"

namespace {

// The order here is the order of the results: values[0] belongs to "module" and values[1] to
// "operation".
const char *const kNames[] = {"module", "operation"};

// One text and what the scan must say of it. When bSure is false the two expected texts are not
// looked at, so those cases leave them empty.
struct SScanCase {
    const char *what;
    std::string text;
    bool bSure;
    const char *module;
    const char *operation;
};

}  // namespace

TEST(JsonScan, ReadsTheObjectsOwnTextsOrSaysItCannotTell) {
    using namespace std::string_literals;
    // An absent name is a sure result with an empty text, whereas a duplicate, an escape, a
    // comment, a non-text value or a cut message makes the scan unsure. The case with bytes after
    // the object needs the s suffix: built from a plain literal, the string would end at the
    // embedded zero and lose the junk behind it.
    const SScanCase cases[] = {
        {"an answer", R"({"module":"ap","operation":"qlgps","response":{"d":[{"y":0}]}})", true,
         "ap", "qlgps"},
        {"spaces everywhere", " \r\n\t{ \"operation\" :\t\"x\" , \"module\"\n:\"m\" }", true, "m",
         "x"},
        {"nested members are not the object's",
         R"({"response":{"module":"no","operation":"no"},"d":["module"],"module":"ap"})", true,
         "ap", ""},
        {"brackets and quotes inside other texts",
         R"({"a":"}]\"{[","b":[{"c":"\\"}],"module":"m","operation":"o"})", true, "m", "o"},
        {"scalars of every kind", R"({"a":1.5e3,"b":true,"c":null,"d":-2,"module":"m"})", true,
         "m", ""},
        {"absent", R"({"a":1})", true, "", ""},
        {"empty object", "{}", true, "", ""},
        {"bytes after the object", "{\"module\":\"m\"}\0junk {"s, true, "m", ""},
        {"the name twice", R"({"module":"a","module":"b"})", false, "", ""},
        {"an escape in a name", R"({"mod\u0075le":"x"})", false, "", ""},
        {"an escape in the text", R"({"module":"a\"b"})", false, "", ""},
        {"a text of another type", R"({"module":5})", false, "", ""},
        {"a comment before a member", R"({/* c */"module":"m"})", false, "", ""},
        {"a comment inside another value", "{\"a\":[1 // ]\n],\"module\":\"m\"}", false, "",
         ""},
        {"an array", R"(["module","m"])", false, "", ""},
        {"a byte order mark", "\xEF\xBB\xBF{\"module\":\"m\"}", false, "", ""},
        {"empty", "", false, "", ""},
        {"cut short", R"({"module":"m")", false, "", ""},
        {"cut inside a text", R"({"a":"x)", false, "", ""},
    };
    for (const SScanCase &test : cases) {
        SCOPED_TRACE(test.what);
        std::string_view values[2];
        const char *begin = test.text.data();
        const bool bSure = ScanTopLevelTexts(begin, begin + test.text.size(), kNames, values, 2);
        EXPECT_EQ(bSure, test.bSure);
        // An unsure scan promises nothing about the values, so neither they nor the parser's
        // reading are compared.
        if (!bSure) continue;
        EXPECT_EQ(values[0], test.module);
        EXPECT_EQ(values[1], test.operation);
        // What the parser reads of the same text.
        Json::Value message;
        // The full parser gets the same byte range, trailing junk included, so a sure scan and a
        // parse must agree on both texts. The two strings start empty, which is also what a
        // missing member must leave behind.
        ASSERT_TRUE(ParseJson(begin, begin + test.text.size(), message, nullptr));
        std::string module, operation;
        ReadText(message, "module", module);
        ReadText(message, "operation", operation);
        EXPECT_EQ(module, test.module);
        EXPECT_EQ(operation, test.operation);
    }
}
