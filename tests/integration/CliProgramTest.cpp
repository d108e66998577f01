// The tarvo-cli program run as a user runs it: arguments, standard input, the real library,
// what it prints on stdout and stderr, and its exit status.
#include "common/ProgramRun.h"

namespace {

// Runs the program at TARVO_CLI_PATH with the given arguments and input; the tests then judge it
// by its exit status and by what it wrote to stdout and stderr. The status is 0 for help, 1 when a
// command failed and 2 when the arguments were refused.
SProgramRun RunCli(const std::vector<std::string> &args, const std::string &input = "") {
    return RunProgram(TARVO_CLI_PATH, args, input);
}

}  // namespace

TEST(CliProgram, HelpAndBadArguments) {
    SProgramRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Has(help.out, "Subcommands:")) << help.out;

    SProgramRun bad = RunCli({"--server", "nohost"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty()) << bad.out;
    EXPECT_TRUE(Has(bad.err, "--server: expected HOST:PORT")) << bad.err;
}

TEST(CliProgram, CommandsFromArgumentsWithTheDebugChannel) {
    SProgramRun run = RunCli(
        {"--debug", R"({"key":"nosuchcommand","param":{"password":"pw-secret"}})", R"({"key":)"});
    // The first failure does not stop the second command: both results are looked for below. The
    // second argument is the seven characters {"key": so the missing value is reported at column
    // 8, one past the end.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out,
                    "> {\"key\":\"nosuchcommand\",\"param\":{\"password\":\"***\"}}\n"
                    "result 26 RC_BAD_COMMAND: "))
        << run.out;
    EXPECT_TRUE(Has(run.out,
                    "> (not JSON: line 1, column 8: Syntax error: value, object or array "
                    "expected.)\nresult 207 RC_PARSE_ERROR: "))
        << run.out;
    EXPECT_TRUE(Has(run.err, "Tarvo - JsonCommand:{\"key\":\"nosuchcommand\"")) << run.err;
    EXPECT_TRUE(Has(run.err, "Tarvo - Parse Json error!")) << run.err;
    EXPECT_FALSE(Has(run.out + run.err, "pw-secret"));
}

TEST(CliProgram, CommandsFromStandardInputInOrder) {
    SProgramRun run = RunCli(
        {}, "# one command per line\n{\"key\":\"nosuchcommand\"}\n\n{\"key\":\"second\"}\r\n");
    EXPECT_EQ(run.status, 1);
    const size_t first = run.out.find("> {\"key\":\"nosuchcommand\"}\nresult 26 RC_BAD_COMMAND");
    const size_t second = run.out.find("> {\"key\":\"second\"}\nresult 26 RC_BAD_COMMAND");
    // npos is the largest size_t, so a missing second result would pass the order check below if
    // it were not ruled out first.
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_TRUE(Has(run.err, "commands failed")) << run.err;
}

TEST(CliProgram, SubcommandSendsItsCommand) {
    // The device becomes the string "7" in a list, the timeout a number, and "block" is added
    // without being asked for.
    SProgramRun run = RunCli({"lastgps", "--device", "7", "--timeout", "1"});
    EXPECT_EQ(run.status, 1);  // no session runs
    EXPECT_TRUE(Has(run.out,
                    "> {\"key\":\"getlastgps\",\"param\":{\"block\":1,\"didl\":[\"7\"],"
                    "\"timeout\":1}}\nresult "))
        << run.out;
}
