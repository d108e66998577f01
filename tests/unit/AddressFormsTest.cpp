// The forms a host and an address with its port take, and what the resolver makes of them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/HostPort.h"
#include "platform/Platform.h"
#include "support/HostText.h"
#include "web/HttpUrl.h"

TEST(HostText, NamesAndAddressesOfBothFamiliesOnly) {
    struct Case {
        const char *host;
        bool bHost;
    } cases[] = {
        {"", true},
        {"gate-1.example_x.org", true},
        {"10.1.2.3", true},
        {"::1", true},
        {"2001:db8::7", true},
        {"::ffff:10.1.2.3", true},
        {"[::1]", false},  // brackets only where a port follows
        {"::1%eth0", false},  // a scope would be "%25" in a URL: not taken
        {"1:2:3", false},
        {":::", false},
        {"h/p", false},
        {"h?q", false},
        {"h#f", false},
        {"u@h", false},
        {"h h", false},
        {"h:80", false},
        {"h\r\nX: 1", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsHostText(c.host), c.bHost) << c.host;
        // No URL is built around a text that is no host.
        if (!c.bHost) {
            EXPECT_EQ(HttpServerUrl(false, c.host, 80), "") << c.host;
        }
    }
    // An address before a zero byte is not the whole text: what follows it would reach a URL.
    const std::string cut("::\0ey=]/x", 9);
    EXPECT_FALSE(IsHostText(cut));
    EXPECT_EQ(HttpServerUrl(false, cut, 80), "");
    SHttpUrl parts;
    EXPECT_FALSE(SplitHttpUrl("http://[" + cut + "]:80/", parts));
}

TEST(HostText, IPv6AddressesInBracketsBeforeAPort) {
    struct Case {
        const char *host;
        uint16_t port;
        const char *hostPort, *url;
    } cases[] = {
        {"10.1.2.3", 80, "10.1.2.3:80", "http://10.1.2.3:80"},
        {"gate", 7000, "gate:7000", "http://gate:7000"},
        {"::1", 7000, "[::1]:7000", "http://[::1]:7000"},
        {"2001:db8::7", 0, "[2001:db8::7]:0", "http://[2001:db8::7]:0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HostPortText(c.host, c.port), c.hostPort);
        EXPECT_EQ(HttpServerUrl(false, c.host, c.port), c.url);
        // What is written is read back as it was.
        SHttpUrl parts;
        ASSERT_TRUE(SplitHttpUrl(std::string(c.url) + "/p", parts)) << c.url;
        EXPECT_EQ(parts.strHost, c.host);
        EXPECT_EQ(parts.nPort, c.port);
        std::string host;
        uint16_t port = 0;
        if (c.port != 0) {
            ASSERT_TRUE(SplitHostPort(JoinHostPort(c.host, c.port), host, port)) << c.hostPort;
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(ToolsHostPort, BracketsAroundIPv6AddressesOnly) {
    struct Case {
        const char *text;
        bool bSplit;
        const char *host;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:7000", true, "127.0.0.1", 7000},
        {"gate.example:1", true, "gate.example", 1},
        {"[::1]:7000", true, "::1", 7000},
        {"[2001:db8::7]:65535", true, "2001:db8::7", 65535},
        {"::1:7000", false, "", 0},  // read two ways without brackets
        {"[::1]", false, "", 0},
        {"[h]:80", false, "", 0},
        {"[]:80", false, "", 0},
        {"[::1:80", false, "", 0},
        {"::1]:80", false, "", 0},
        {"[[::1]]:80", false, "", 0},
        {"h:0", false, "", 0},
        {":80", false, "", 0},
    };
    for (const Case &c : cases) {
        std::string host = "kept";
        uint16_t port = 9;
        EXPECT_EQ(SplitHostPort(c.text, host, port), c.bSplit) << c.text;
        EXPECT_EQ(host, c.bSplit ? c.host : "kept") << c.text;
        EXPECT_EQ(port, c.bSplit ? c.port : 9) << c.text;
        EXPECT_EQ(CheckHostPort(c.text).empty(), c.bSplit) << c.text;
    }
}

namespace {

std::vector<std::string> Resolved(const char *host, int &err) {
    std::vector<plat::SocketAddress> addresses;
    err = plat::ResolveHost(host, 7000, addresses);
    std::vector<std::string> texts;
    for (const plat::SocketAddress &address : addresses) {
        EXPECT_EQ(plat::IsIPv6(address), plat::AddressText(address).find(':') != std::string::npos);
        texts.push_back(plat::AddressText(address));
    }
    return texts;
}

}  // namespace

TEST(ResolveHost, LiteralsNamesAndTestNames) {
    int err = -1;
    EXPECT_EQ(Resolved("10.1.2.3", err), std::vector<std::string>{"10.1.2.3"});
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Resolved("::1", err), std::vector<std::string>{"::1"});
    EXPECT_EQ(Resolved("2001:DB8:0::7", err), std::vector<std::string>{"2001:db8::7"});
    const std::vector<std::string> local = Resolved("localhost", err);
    EXPECT_EQ(err, 0);
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());

    // A test name resolves to what the test gave, in its order, and to nothing once removed.
    plat::SetHostAddressesForTests("both.invalid", {"::1", "127.0.0.1"});
    EXPECT_EQ(Resolved("both.invalid", err), (std::vector<std::string>{"::1", "127.0.0.1"}));
    plat::SetHostAddressesForTests("both.invalid", {});

    for (const char *unknown : {"no-such-host.invalid", "both.invalid", ""}) {
        EXPECT_TRUE(Resolved(unknown, err).empty()) << unknown;
        EXPECT_NE(err, 0) << unknown;
        EXPECT_FALSE(plat::ResolveErrorText(err).empty()) << unknown;
    }
}
