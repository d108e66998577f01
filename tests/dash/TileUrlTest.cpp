// The map's tile URL template: what is taken, and the origin the page's policy lets in.
#include <gtest/gtest.h>

#include <string>

#include "dash/TileUrl.h"

TEST(TileUrl, TakesPlainTemplatesAndGivesTheirOrigin) {
    const struct {
        const char *pszUrl;
        const char *pszOrigin;  // null: refused
    } cases[] = {
        {"http://127.0.0.1:8080/{z}/{x}/{y}.png", "http://127.0.0.1:8080"},
        {"https://tiles.example/osm/{z}/{x}/{y}.png?key=a1&style=day", "https://tiles.example"},
        {"https://tiles.example/{x}/{y}", nullptr},                   // no {z}
        {"ftp://tiles.example/{z}/{x}/{y}", nullptr},
        {"//tiles.example/{z}/{x}/{y}", nullptr},
        {"https://{s}.tiles.example/{z}/{x}/{y}", nullptr},           // the origin would vary
        {"https://tiles.example", nullptr},
        {"https://tiles.example:80a/{z}/{x}/{y}", nullptr},
        {"https://tiles.example/{z}/{x}/{y}; script-src *", nullptr},  // would widen the policy
        {"https://tiles.example/{z}/{x}/{y}'", nullptr},
        {"https://tiles.example/{z}/{x}/{y}\r\nX: 1", nullptr},
        {"https://user@tiles.example/{z}/{x}/{y}", nullptr},
    };
    for (const auto &c : cases) {
        std::string origin, error;
        const bool bTaken = ParseTileUrl(c.pszUrl, origin, error);
        EXPECT_EQ(bTaken, c.pszOrigin != nullptr) << c.pszUrl << ": " << error;
        if (bTaken) EXPECT_EQ(origin, c.pszOrigin) << c.pszUrl;
        else EXPECT_FALSE(error.empty()) << c.pszUrl;
    }
}
