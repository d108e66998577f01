// The tarvo-cli program run as a user runs it: arguments, standard input, the real library,
// what it prints on stdout and stderr, and its exit status.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SProgramRun {
    int status = -1;
    std::string out, err;
};

std::string Quoted(const std::string &arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs tarvo-cli with the arguments and `input` on its standard input.
SProgramRun RunProgram(const std::vector<std::string> &args, const std::string &input = "") {
    char folder[] = "/tmp/tarvo-cli-test-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::ofstream(dir + "/in", std::ios::binary) << input;
    std::string command = Quoted(TARVO_CLI_PATH);
    for (const std::string &arg : args) command += " " + Quoted(arg);
    command += " <" + dir + "/in >" + dir + "/out 2>" + dir + "/err";
    SProgramRun run;
    const int raw = system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir + "/out");
    run.err = ReadFile(dir + "/err");
    for (const char *name : {"/in", "/out", "/err"}) unlink((dir + name).c_str());
    rmdir(folder);
    return run;
}

bool Has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(CliProgram, HelpAndBadArguments) {
    SProgramRun help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Has(help.out, "Subcommands:")) << help.out;

    SProgramRun bad = RunProgram({"--server", "nohost"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty()) << bad.out;
    EXPECT_TRUE(Has(bad.err, "--server: expected HOST:PORT")) << bad.err;
}

TEST(CliProgram, CommandsFromArgumentsWithTheDebugChannel) {
    SProgramRun run = RunProgram(
        {"--debug", R"({"key":"nosuchcommand","param":{"password":"pw-secret"}})", R"({"key":)"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out,
                    "> {\"key\":\"nosuchcommand\",\"param\":{\"password\":\"***\"}}\n"
                    "result 26 RC_BAD_COMMAND: "))
        << run.out;
    EXPECT_TRUE(Has(run.out, "> (not JSON)\nresult 207 RC_PARSE_ERROR: ")) << run.out;
    EXPECT_TRUE(Has(run.err, "Tarvo - JsonCommand:{\"key\":\"nosuchcommand\"")) << run.err;
    EXPECT_TRUE(Has(run.err, "Tarvo - Parse Json error!")) << run.err;
    EXPECT_FALSE(Has(run.out + run.err, "pw-secret"));
}

TEST(CliProgram, CommandsFromStandardInputInOrder) {
    SProgramRun run = RunProgram(
        {}, "# one command per line\n{\"key\":\"nosuchcommand\"}\n\n{\"key\":\"second\"}\r\n");
    EXPECT_EQ(run.status, 1);
    const size_t first = run.out.find("> {\"key\":\"nosuchcommand\"}\nresult 26 RC_BAD_COMMAND");
    const size_t second = run.out.find("> {\"key\":\"second\"}\nresult 26 RC_BAD_COMMAND");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_TRUE(Has(run.err, "commands failed")) << run.err;
}

TEST(CliProgram, SubcommandSendsItsCommand) {
    SProgramRun run = RunProgram({"lastgps", "--device", "7", "--timeout", "1"});
    EXPECT_EQ(run.status, 1);  // no session runs
    EXPECT_TRUE(Has(run.out,
                    "> {\"key\":\"getlastgps\",\"param\":{\"block\":1,\"didl\":[\"7\"],"
                    "\"timeout\":1}}\nresult "))
        << run.out;
}
