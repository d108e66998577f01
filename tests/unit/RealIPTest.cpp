/*
 * Checks that GetRealIP keeps a dotted address, turns a name into its address without logging, and
 * on a failed lookup hands back the name itself and logs one line.
 */
#include <gtest/gtest.h>

#include "common/DebugCapture.h"
#include "web/RealIP.h"

TEST(GetRealIP, DottedKeptNamesResolvedUnknownKept) {
    DebugCapture capture;
    std::string address;
    GetRealIP("10.1.2.3", address);
    EXPECT_EQ(address, "10.1.2.3");
    GetRealIP("localhost", address);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_TRUE(capture.Lines().empty());
    GetRealIP("no-such-host.invalid", address);
    EXPECT_EQ(address, "no-such-host.invalid");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\nTarvo - GetRealIP can't parse domain  no-such-host.invalid\n");
}
