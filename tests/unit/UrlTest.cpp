/*
 * Pins down how URLs are split into host, port and path, how they are escaped before they are
 * sent, and how secrets in them are hidden. The tests are tables of input and expected output, and
 * odd port numbers are pinned as firmly as ordinary ones. The two encoders are also checked
 * together, since a value is escaped as a component first and then passes through the whole-URL
 * encoder.
 */
#include <gtest/gtest.h>

#include "common/LocalText.h"

#include "web/HttpUrl.h"
#include "web/UrlEncode.h"
#include "web/UrlSecrets.h"

// 65617 is 65536 + 81, so port 81 remains. For 99999999999999 the low 16 bits would be 16383; the
// expected 65535 fits a number first held at its type's maximum, whose low bits are all ones. A
// missing path becomes "/", and a colon behind the first slash belongs to the path.
TEST(SplitHttpUrl, HostPortAndPath) {
    struct Case {
        const char *url, *host;
        uint16_t port;
        const char *path;
    } cases[] = {
        {"http://example:8080/a/b?x=1", "example", 8080, "/a/b?x=1"},
        {"http://example/", "example", 80, "/"},
        {"http://example", "example", 80, "/"},
        {"http://example:81", "example", 81, "/"},
        {"http://host/p:1", "host", 80, "/p:1"},
        {"http://h:x/", "h", 0, "/"},             // no digits read as 0
        {"http://h:81abc/q", "h", 81, "/q"},      // leading digits only
        {"http://h:65617/", "h", 81, "/"},        // low 16 bits
        {"http://h:99999999999999/", "h", 65535, "/"},
        {"http://", "", 80, "/"},
    };
    for (const Case &c : cases) {
        SHttpUrl parts;
        ASSERT_TRUE(SplitHttpUrl(c.url, parts)) << c.url;
        EXPECT_EQ(parts.strHost, c.host) << c.url;
        EXPECT_EQ(parts.nPort, c.port) << c.url;
        EXPECT_EQ(parts.strPath, c.path) << c.url;
    }
}

// The scheme sets the default port and the TLS flag; a port in the URL replaces the default and
// leaves TLS on.
TEST(SplitHttpUrl, HttpsRunsOverTlsOnPort443UnlessGiven) {
    struct Case {
        const char *url;
        bool bTls;
        uint16_t port;
    } cases[] = {
        {"https://example/a", true, 443},
        {"https://example:8443/a", true, 8443},
        {"http://example/a", false, 80},
    };
    for (const Case &c : cases) {
        SHttpUrl parts;
        ASSERT_TRUE(SplitHttpUrl(c.url, parts)) << c.url;
        EXPECT_EQ(parts.bTls, c.bTls) << c.url;
        EXPECT_EQ(parts.strHost, "example") << c.url;
        EXPECT_EQ(parts.nPort, c.port) << c.url;
        EXPECT_EQ(parts.strPath, "/a") << c.url;
    }
}

// The scheme is compared with its case, and both slashes are required.
TEST(SplitHttpUrl, OnlyLowerCaseHttpSchemesAccepted) {
    for (const char *url : {"HTTP://example/", "HTTPS://example/", "Http://example/", "ftp://x/",
                            "http:/example", "https:/example", ""}) {
        SHttpUrl parts;
        EXPECT_FALSE(SplitHttpUrl(url, parts)) << url;
    }
}

// "%2F" stays as it is instead of becoming "%252F", because a percent sign is not escaped here.
// That is what lets already encoded parts pass through unchanged.
TEST(UrlEncode, KeepsStructureEscapesSpacesControlsAndNonAscii) {
    // Local text goes out as UTF-8.
    EXPECT_EQ(UrlEncode("http://h:1/a b/" LOCAL_E_ACUTE "?x=1&y=%2F+z#f"),
              "http://h:1/a%20b/%C3%A9?x=1&y=%2F+z#f");
    // A control character can never split the request line.
    EXPECT_EQ(UrlEncode("http://h/a\r\nX: 1\x7F\t"), "http://h/a%0D%0AX:%201%7F%09");
    EXPECT_EQ(UrlEncode(""), "");
}

// Letters, digits and "-._~" stay. Separators, the percent sign and the plus are escaped, so a
// value such as "&x=1" cannot add a parameter of its own.
TEST(UrlEncodeComponent, ReservedCharactersCannotEscapeTheValue) {
    struct Case {
        const char *value, *encoded;
    } cases[] = {
        {"&x=1", "%26x%3D1"},
        {"#", "%23"},
        {"/", "%2F"},
        {"%", "%25"},
        {"a b+c?d", "a%20b%2Bc%3Fd"},
        {LOCAL_E_ACUTE, "%C3%A9"},
        {"Az09-._~", "Az09-._~"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UrlEncodeComponent(c.value), c.encoded) << c.value;
        // The whole-URL pass that follows leaves an encoded component alone.
        EXPECT_EQ(UrlEncode(UrlEncodeComponent(c.value)), c.encoded) << c.value;
    }
}

// Names match whatever their case and as a whole, so "monkey" and "keys" stay visible. The value
// runs from the first "=" to the next "&" or "#", which hides all of "a=b". An empty value gets
// stars too, while a name without "=" is left alone.
TEST(MaskUrlSecrets, PasswordsAndKeysShowAsStars) {
    struct Case {
        const char *url, *masked;
        bool holdsPassword;
    } cases[] = {
        {"http://h/key?username=u&password=p1", "http://h/key?username=u&password=***", true},
        {"http://h/v?a=1&key=k&b=2", "http://h/v?a=1&key=***&b=2", false},
        {"http://h/v?userpassword=p2&KEY=k#frag", "http://h/v?userpassword=***&KEY=***#frag", true},
        {"http://h/v?Password=&key", "http://h/v?Password=***&key", true},
        {"http://h/key/password=x", "http://h/key/password=x", false},  // not a query
        {"http://h/v?monkey=1&keys=2&passwords=3", "http://h/v?monkey=1&keys=2&passwords=3", false},
        {"http://h/v?key=a=b&&x", "http://h/v?key=***&&x", false},
        {"http://h/v?", "http://h/v?", false},
        {"http://h/v?user=u&Pass=p", "http://h/v?user=u&Pass=***", false},  // as in commands
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MaskUrlSecrets(c.url), c.masked) << c.url;
        // Narrower than the masking: "key" and "Pass" are masked but do not count as a password
        // here.
        EXPECT_EQ(UrlHoldsPassword(c.url), c.holdsPassword) << c.url;
    }
}
