// tarvo-dash's command line: the login's TLS settings.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "dash/DashOptions.h"

namespace {

int Parse(std::vector<const char *> args, SDashOptions &options, std::string &err) {
    args.insert(args.begin(), {"tarvo-dash", "--server", "gw.example:7000", "--user", "op"});
    std::ostringstream out, errors;
    const int status = ParseDashOptions(int(args.size()), args.data(), options, out, errors);
    err = errors.str();
    return status;
}

}  // namespace

TEST(DashOptions, TlsSettingsOfTheLogin) {
    SDashOptions options;
    std::string err;
    ASSERT_EQ(Parse({"--tls", "--web-tls", "--tls-name", "platform.example"}, options, err), -1)
        << err;
    EXPECT_TRUE(options.tls.bTls);
    EXPECT_TRUE(options.tls.bWebTls);
    EXPECT_EQ(options.tls.strName, "platform.example");
    EXPECT_TRUE(options.tls.strCaFile.empty());

    SDashOptions plain;
    ASSERT_EQ(Parse({}, plain, err), -1) << err;
    EXPECT_FALSE(AnyLoginTls(plain.tls));

    SDashOptions missing;
    EXPECT_EQ(Parse({"--tls-ca-file", "/no/such/ca.pem"}, missing, err), 2);
    EXPECT_NE(err.find("--tls-ca-file"), std::string::npos) << err;
}
