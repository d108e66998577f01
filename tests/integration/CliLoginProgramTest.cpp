// tarvo-cli's login as a user meets it, the program against the simulator on loopback: the
// password from the environment or a file and never shown, no login without a password, a
// refused connection named at once, Ctrl-C during the wait, and --json read line by line.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "common/Eventually.h"
#include "common/HandlerTestKit.h"
#include "common/IPv6Loopback.h"
#include "common/ProgramRun.h"
#include "gateway/SimGateway.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimWebPlan.h"
#include "web/SimWebServer.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"

namespace {

// Runs the command-line program as a separate process against simulators living in the test's own
// process, and judges it by exit status, by its two output streams and by what the simulators saw.
// The fixture starts the gateway and Cli() makes one complete run against it; the Ctrl-C test
// forks by itself, since it needs the process id while the program still runs. The --json tests
// pass the output through ContractLines(), which holds each line against the table in
// JsonContract(), and Entry() then shortens lines to labels whose order can be compared.
const char kPassword[] = "pw-of-the-test";

// A port on which nothing listens: bound once to find it, then closed.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind() picks a free port; getsockname() then writes the chosen
    // one back into the same struct.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), size), 0);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    // The socket never listened, so once it is closed a connect to this port is refused for as
    // long as no other process takes it.
    close(fd);
    // The port is in network byte order in the struct and is turned into the host's order for use
    // in text and tables.
    return ntohs(address.sin_port);
}

class CliLoginProgram : public ::testing::Test {
protected:
    // The handlers and the user are in place before Start(), so the first connection already meets
    // them. The port is read after Start(). A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        m_login.Attach(m_gateway);
        m_services.Attach();
        m_login.AddUser("ops", kPassword);
        ASSERT_TRUE(m_gateway.Start());
        m_strServer = "127.0.0.1:" + std::to_string(m_gateway.Port());
    }
    void TearDown() override { m_gateway.Stop(); }

    // Blocks until the program has ended, so whatever must happen during the run needs a thread of
    // its own. The environment is one "NAME=value" text; a test that leaves it out hands over no
    // password that way.
    SProgramRun Cli(const std::vector<std::string> &args, const std::string &input = "",
                    const std::string &environment = "") {
        return RunProgram(TARVO_CLI_PATH, args, input, environment);
    }

    CSimGateway m_gateway;
    CSimLoginService m_login;
    // Built from m_gateway, so it must stay declared after it: members are constructed in order of
    // declaration and destroyed in reverse.
    CSimServices m_services{m_gateway};
    std::string m_strServer;
};

}  // namespace

TEST_F(CliLoginProgram, PasswordFromTheEnvironmentOrAFileIsUsedAndNeverShown) {
    const std::string environment = std::string("TARVO_PASSWORD=") + kPassword;
    SProgramRun run =
        Cli({"--debug", "--server", m_strServer, "--user", "ops", R"({"key":"isconnect"})"}, "",
            environment);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "callback 4 login accepted")) << run.out;
    EXPECT_FALSE(Has(run.out + run.err, kPassword));

    // A writable array and not a pointer to a literal, because mkdtemp() replaces the XXXXXX in
    // place.
    char folder[] = "/tmp/tarvo-cli-password-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/password";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before its mode is set and the program reads it.
    std::ofstream(file) << kPassword << "\n";
    chmod(file.c_str(), 0600);
    run = Cli({"--debug", "--server", m_strServer, "--user", "ops", "--password-file", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Has(run.out + run.err, kPassword));
    // With "-" the first line of standard input is the password and the lines after it are
    // commands, so the echoed output must show the command but not the line before it.
    run = Cli({"--server", m_strServer, "--user", "ops", "--password-file", "-"},
              std::string(kPassword) + "\n{\"key\":\"isconnect\"}\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "> {\"key\":\"isconnect\"}\nresult 0 RC_OK")) << run.out;
    EXPECT_FALSE(Has(run.out + run.err, kPassword));

    // The same file that was accepted with mode 0600 is now readable by group and others, and is
    // refused as a usage error, status 2.
    chmod(file.c_str(), 0644);
    run = Cli({"--server", m_strServer, "--user", "ops", "--password-file", file});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.err, "others may read it")) << run.err;
    unlink(file.c_str());
    rmdir(folder);
    // One login each for the environment, the file and standard input. The run with the readable
    // file adds none, so it was turned away before any login.
    EXPECT_EQ(m_login.FullLogins(), 3u);
}

TEST_F(CliLoginProgram, WithoutATerminalOrAPasswordThereIsNoLogin) {
    const SProgramRun run = Cli({"--server", m_strServer, "--user", "ops"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.err, "tarvo-cli: no password: give it in TARVO_PASSWORD")) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // No connection at all: the missing password is noticed before the program contacts the
    // gateway.
    EXPECT_EQ(m_gateway.Connections(), 0u);
}

// Scripts tell the ways a run ends apart by its status alone.
TEST_F(CliLoginProgram, EachWayToEndHasItsExitStatus) {
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    // The last row differs from the first only in its password, so its 4 comes from the gateway's
    // refusal, while 3 stands for a gateway that was never reached. Both usage rows carry a valid
    // password, so their 2 comes from the arguments alone.
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *password;
        int status;
    } cases[] = {
        {"success", {"--server", m_strServer, "--user", "ops", "status"}, kPassword, 0},
        {"a command failed",
         {"--server", m_strServer, "--user", "ops", R"({"key":"nosuchcommand"})"},
         kPassword,
         1},
        {"usage: no user", {"--server", m_strServer, "status"}, kPassword, 2},
        {"usage: unknown option", {"--nosuchoption"}, kPassword, 2},
        {"no connection", {"--server", closed, "--user", "ops", "status"}, kPassword, 3},
        {"login refused", {"--server", m_strServer, "--user", "ops", "status"}, "wrong", 4},
    };
    for (const auto &c : cases) {
        const SProgramRun run = Cli(c.args, "", std::string("TARVO_PASSWORD=") + c.password);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    }
}

// Each way a login cannot come through, named with its peer and what happened, as soon as the
// facts show it (the login itself would wait 22 s).
TEST_F(CliLoginProgram, FailedLoginNamesItsPeerAndReasonAtOnce) {
    CSimWebServer web;
    ASSERT_TRUE(web.Start());
    CSimBalanceService balance(web, m_gateway.Port());
    CSimKeyService keys(web);
    keys.AddUser("ops", kPassword);
    const std::string closedPort = std::to_string(ClosedPort());
    const std::string closed = "127.0.0.1:" + closedPort;
    const std::string webServer = "127.0.0.1:" + std::to_string(web.Port());
    Json::Value deadGatewayTable = SimServiceTable("127.0.0.1", web.Port(), ClosedPort());
    // Each call of ClosedPort() may give a different number, so the gateway's entry is overwritten
    // with the port in closedPort; the expected message names exactly that one.
    deadGatewayTable["clientgate"]["port"] = std::stoi(closedPort);
    const struct {
        const char *name;
        std::vector<std::string> args;
        // An empty plan leaves the balance path answering with its table, as the row with the dead
        // gateway needs; only the stall and error rows change it.
        SSimWebPlan plan;
        bool bDeadGatewayTable;
        std::string message;
        // The stalled row is given 3 where the others have 2, because the program first has to
        // wait out the 1 s that its message names.
        int seconds;  // at most
    } cases[] = {
        {"refused", {"--server", closed}, {}, false,
         "no connection to the gateway " + closed + ": error=111 (Connection refused)", 2},
        {"unknown host", {"--server", "nosuchhost.invalid:7000"}, {}, false,
         "no connection to the gateway nosuchhost.invalid:7000: resolver error", 2},
        {"a web server as the gateway", {"--server", webServer}, {}, false,
         "the gateway " + webServer + " does not speak the gateway's protocol", 2},
        {"balance refused", {"--balance", "--server", closed}, {}, false,
         "no connection to the balance server " + closed + ": connection refused", 2},
        {"a gateway as the balance server", {"--balance", "--server", m_strServer}, {}, false,
         "the balance server " + m_strServer + " takes connections but gave no HTTP answer", 2},
        {"balance stalls", {"--balance", "--server", webServer}, {SIM_WEB_NONE, 0, 0}, false,
         "the balance server " + webServer + " did not answer within 1 s", 3},
        {"balance error 5", {"--balance", "--server", webServer}, {SIM_WEB_ERROR, 0, 5}, false,
         "the balance server " + webServer + " answered with error 5", 2},
        {"dead gateway in the table", {"--balance", "--server", webServer}, {}, true,
         "no connection to the gateway " + closed +
             " (from the balance server's table): error=111 (Connection refused)",
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The web server outlives the cases, so plan and table are set anew each time; otherwise
        // the stall of one row would carry over into the next.
        web.Plans().Set(kSimBalancePath, c.plan);
        balance.SetTable(c.bDeadGatewayTable
                             ? deadGatewayTable
                             : SimServiceTable("127.0.0.1", web.Port(), m_gateway.Port()));
        // The login may take 20 s, far above the 2 or 3 s a row allows, so a run within its limit
        // ended because the cause was recognised and not because the time ran out.
        std::vector<std::string> args = {"--user", "ops", "--login-timeout", "20"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(R"({"key":"isconnect"})");
        const auto start = std::chrono::steady_clock::now();
        const SProgramRun run = Cli(args, "", std::string("TARVO_PASSWORD=") + kPassword);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.status, 3);
        EXPECT_TRUE(Has(run.err, "tarvo-cli: " + c.message)) << run.err;
        // The command given after the options must not run once the login has failed, so its name
        // may not turn up in the output.
        EXPECT_FALSE(Has(run.out, "isconnect")) << run.out;
        EXPECT_LT(spent, std::chrono::seconds(c.seconds));
        std::cout << "[ named    ] " << c.name << " in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()
                  << " ms\n";
    }
    web.Plans().Stop();
    // This server belongs to the test and not to the fixture, so TearDown() does not stop it.
    web.Stop();
}

// Ctrl-C during each kind of wait: the program logs out, lets the library go and ends with 130
// within half a second of the signal.
TEST_F(CliLoginProgram, CtrlCEndsEveryWaitAt130AtOnce) {
    // Position requests get no answer, which keeps the blocking command waiting until the signal
    // comes.
    m_services.Responder().SetPlan("ap", "qlgps", SSimAnswerPlan{SIM_ANSWER_NONE, 0, 0});
    const struct {
        const char *name;
        bool bAnswerLogin;
        std::vector<std::string> args;
        // Tells when the program is inside the wait under test. An unanswered login is 1 frame;
        // for the other two rows the login is the first frame and the request that waits is the
        // second.
        size_t framesBeforeSignal;  // the login, and then the request that waits
    } cases[] = {
        {"the login", false, {"--login-timeout", "100", "online"}, 1},
        {"a blocking command", true, {"lastgps", "--device", "BUS-101"}, 2},
        {"a stream", true, {"online"}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Left unanswered for the first row only, so that its signal arrives during the login
        // itself; the timeout of 100 there keeps the wait from ending by itself first.
        m_login.SetAnswering(c.bAnswerLogin);
        // Frames of the case before would otherwise count towards framesBeforeSignal, and the
        // signal could be sent before the program had got to its wait.
        m_gateway.ClearFrames();
        std::vector<std::string> args = {TARVO_CLI_PATH, "--server", m_strServer, "--user", "ops"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // The pointers lead into the strings of args, so args must stay alive and unchanged until
        // execv() has run. The array is built before the fork and closed by the null pointer
        // execv() needs.
        for (std::string &arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child only redirects its streams, sets its own copy of the environment and becomes
        // the program; the test process keeps its environment as it was.
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            setenv("TARVO_PASSWORD", kPassword, 1);
            // ThreadSanitizer's own second before a program exits is not the program's.
            const char *tsan = getenv("TSAN_OPTIONS");
            setenv("TSAN_OPTIONS",
                   (std::string(tsan ? tsan : "") + " atexit_sleep_ms=0").c_str(), 1);
            execv(TARVO_CLI_PATH, argv.data());
            // Reached only if execv() fails. _exit() leaves at once, without running the exit
            // handlers or flushing the buffers copied from the test process.
            _exit(127);
        }
        ASSERT_TRUE(m_gateway.WaitForFrames(c.framesBeforeSignal));
        const auto signalled = std::chrono::steady_clock::now();
        kill(child, SIGINT);
        int status = 0;
        pid_t ended = 0;
        // With WNOHANG, waitpid() gives 0 while the child runs and its process id once it has
        // ended, so the polling stops at the first value that is not 0 and status is filled by
        // that same call.
        EXPECT_TRUE(Eventually([&] { return (ended = waitpid(child, &status, WNOHANG)) != 0; }));
        const auto spent = std::chrono::steady_clock::now() - signalled;
        // Still running after the whole wait: the child is killed and reaped so that none is left
        // behind. It then died by a signal, so the WIFEXITED check below fails the case.
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        // The program has to catch the signal and exit with 130 by itself. Were it simply killed
        // by SIGINT, a shell would also report 128 + 2 = 130, but WIFEXITED would be false here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_LT(spent, std::chrono::milliseconds(500));
        EXPECT_TRUE(m_gateway.WaitForOpenConnections(0));  // logged out: the library let go
    }
}

namespace {

// The --json contract: each kind of line with exactly its members, each of its type.
typedef bool (*MemberCheck)(const Json::Value &value);
bool IsText(const Json::Value &value) { return value.isString(); }
// Holds for whole numbers in the range of an int; text, null and true or false do not pass.
bool IsInt(const Json::Value &value) { return value.isInt(); }
bool IsUInt(const Json::Value &value) { return value.isUInt(); }
bool IsBool(const Json::Value &value) { return value.isBool(); }
// Accepts every value, yet the member must still be there, because ContractLines() asks isMember()
// as well.
bool IsAny(const Json::Value &) { return true; }
// Null is allowed but absence is not: a line without a name still has to carry the member.
bool IsTextOrNull(const Json::Value &value) { return value.isString() || value.isNull(); }
bool IsObjectOrNull(const Json::Value &value) { return value.isObject() || value.isNull(); }
// "key" must be present even when it is null, as for a command that could not be parsed; "error"
// may be left out but has to be text if given. Reading a missing member of a const value gives
// null, hence the isMember() question first.
bool IsCommand(const Json::Value &value) {
    return value.isObject() && value.isMember("key") && IsTextOrNull(value["key"]) &&
           (!value.isMember("error") || value["error"].isString());
}
// ISO 8601 with milliseconds and the zone: 2024-05-01T09:05:07.042+03:00.
bool IsIsoTime(const Json::Value &value) {
    if (!value.isString()) return false;
    const std::string text = value.asString();
    // A 'd' stands for one digit, '+' for either sign of the zone, and any other character for
    // itself. Only the form is checked, so month 99 would pass, while a time ending in "Z" fails
    // on its length.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
    // Equal lengths let the loop below use one index for both texts.
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        // The cast matters because isdigit() is undefined for negative values, which a plain char
        // can hold for bytes outside ASCII.
        const bool ok = shape[i] == 'd'   ? isdigit(static_cast<unsigned char>(text[i])) != 0
                        : shape[i] == '+' ? text[i] == '+' || text[i] == '-'
                                          : text[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}
bool IsOutcome(const Json::Value &value) {
    return value == "accepted" || value == "refused" || value == "noconnection" ||
           value == "interrupted";
}

// The table is built at the first call and shared afterwards. A member added to the program's
// output has to be added here too, since ContractLines() also compares the number of members.
const std::map<std::string, std::map<std::string, MemberCheck>> &JsonContract() {
    static const std::map<std::string, std::map<std::string, MemberCheck>> contract = {
        {"result",
         {{"type", IsText}, {"time", IsIsoTime}, {"command", IsCommand}, {"result", IsInt},
          {"name", IsTextOrNull}, {"handle", IsUInt}, {"extra", IsInt}, {"output", IsAny}}},
        {"callback",
         {{"type", IsText}, {"time", IsIsoTime}, {"callback", IsInt}, {"name", IsText},
          {"data", IsAny}}},
        {"login",
         {{"type", IsText}, {"time", IsIsoTime}, {"server", IsText}, {"balance", IsBool},
          {"user", IsText}, {"outcome", IsOutcome}, {"status", IsInt}, {"message", IsText},
          {"answer", IsObjectOrNull}}},
    };
    return contract;
}

// Every line of the output read against the contract; the lines, parsed.
std::vector<Json::Value> ContractLines(const std::string &out, std::set<std::string> &kinds) {
    // Kinds found are added to the caller's set, which is not cleared, so one set can collect them
    // over several runs.
    std::vector<Json::Value> parsed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        Json::Value value;
        // EXPECT and not ASSERT, because a fatal check can only be used in a function that returns
        // void.
        EXPECT_TRUE(ParseJson(line, value) && value.isObject()) << line;
        const auto kind = JsonContract().find(value["type"].asString());
        if (kind == JsonContract().end()) {
            ADD_FAILURE() << "a line of no kind: " << line;
            continue;
        }
        kinds.insert(kind->first);
        // The count and the loop together mean "exactly these members": a missing one fails
        // isMember(), an additional one fails the count. A "callback" line, for example, must have
        // 5.
        EXPECT_EQ(value.size(), kind->second.size()) << line;
        for (const auto &member : kind->second)
            EXPECT_TRUE(value.isMember(member.first) && member.second(value[member.first]))
                << member.first << " in " << line;
        parsed.push_back(value);
    }
    return parsed;
}

// Turns a line into a short label for comparing order: callbacks by their name, logins by their
// outcome, results by the key of their command, or "no key" where that is null.
std::string Entry(const Json::Value &line) {
    if (line["type"] == "callback") return "callback " + line["name"].asString();
    if (line["type"] == "login") return "login " + line["outcome"].asString();
    const Json::Value &key = line["command"]["key"];
    return key.isString() ? key.asString() : "no key";
}

}  // namespace

TEST_F(CliLoginProgram, JsonOutputKeepsItsContractOnEveryLine) {
    m_services.Gps().AddPosition("BUS-101", JsonOf(R"({"lat":59.4,"lng":24.7})"));
    std::set<std::string> kinds;
    // Two of the three commands are faulty: "{broken" is not JSON, and the last is valid JSON
    // without a key. Both get the label "no key", but only the first carries an "error".
    SProgramRun run = Cli({"--json", "--server", m_strServer, "--user", "ops", "lastgps",
                           "--device", "BUS-101", "{broken", R"({"param":{}})"},
                          "", std::string("TARVO_PASSWORD=") + kPassword);
    // The login and the position request succeed, yet the failed commands alone make the status 1.
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> order;
    for (const Json::Value &line : ContractLines(run.out, kinds)) {
        order.push_back(Entry(line));
        if (order.back() == "getlastgps") {
            EXPECT_EQ(line["name"], "RC_OK");
            EXPECT_EQ(line["output"]["d"][0]["devid"], "BUS-101") << line;
        }
        if (order.back() == "login accepted") {
            EXPECT_EQ(line["status"], 0);
            EXPECT_EQ(line["server"], m_strServer);
            EXPECT_TRUE(line["answer"].isObject()) << line;
        }
        if (order.back() == "no key" && line["command"].isMember("error")) {
            EXPECT_TRUE(Has(line["command"]["error"].asString(), "not JSON: line 1")) << line;
        }
    }
    // Results in the order run; callbacks in the order posted, on their own thread.
    std::vector<std::string> results, callbacks;
    // rfind() from position 0 can only match at the very start, so this is a test for the prefix.
    // The word appears twice in "callback callback thread started" because Entry() puts its own in
    // front of the callback's name.
    for (const std::string &entry : order)
        (entry.rfind("callback ", 0) == 0 ? callbacks : results).push_back(entry);
    EXPECT_EQ(results, (std::vector<std::string>{"init", "loginserver", "login accepted",
                                                 "getlastgps", "no key", "no key", "logoutserver",
                                                 "uninit"}))
        << run.out;
    EXPECT_EQ(callbacks, (std::vector<std::string>{"callback callback thread started",
                                                   "callback connected", "callback login accepted",
                                                   "callback callback thread ending"}))
        << run.out;
    // Gives an entry's place in the whole output, or order.size() if it is absent; the two list
    // comparisons above have already checked that the entries exist.
    const auto at = [&order](const std::string &entry) {
        return std::find(order.begin(), order.end(), entry) - order.begin();
    };
    EXPECT_LT(at("callback login accepted"), at("login accepted"));  // the login came first
    // The logout's result line comes after the callback thread's last notice, so the two groups
    // are ordered against each other here and not just within themselves.
    EXPECT_LT(at("callback callback thread ending"), at("logoutserver"));
    EXPECT_FALSE(Has(run.out + run.err, kPassword));

    // The login's real outcome when it fails, whatever the "loginserver" call returned.
    const struct {
        std::vector<std::string> args;
        const char *outcome;
        int status;
    } failures[] = {
        {{"--server", m_strServer}, "refused", 4},
        {{"--server", "127.0.0.1:" + std::to_string(ClosedPort())}, "noconnection", 3},
    };
    for (const auto &f : failures) {
        std::vector<std::string> args = {"--json", "--user", "ops"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        run = Cli(args, "", "TARVO_PASSWORD=wrong");
        EXPECT_EQ(run.status, f.status) << run.err;
        // Stays null if no login line is printed, and the comparisons of outcome and status below
        // then fail.
        Json::Value login;
        for (const Json::Value &line : ContractLines(run.out, kinds))
            if (line["type"] == "login") login = line;
        EXPECT_EQ(login["outcome"], f.outcome) << run.out;
        // The line carries the same number as the program's exit status, so a script may read
        // either.
        EXPECT_EQ(login["status"], f.status) << run.out;
        EXPECT_TRUE(Has(run.err, login["message"].asString())) << run.err;
        EXPECT_FALSE(Has(run.out, "wrong"));
    }
    // The set was filled by the successful run and both failing ones together.
    EXPECT_EQ(kinds.size(), JsonContract().size());  // every kind of line was seen
}

TEST_F(CliLoginProgram, StatusShowsTheSessionAsIndentedJsonOrOneLine) {
    const std::vector<std::string> login = {"--server", m_strServer, "--user", "ops"};
    const struct {
        bool bLogin, bJson;
        const char *state, *loginStatus;
    } cases[] = {
        {false, false, "idle", "none"},
        {false, true, "idle", "none"},
        {true, false, "connected", "loggedin"},
        {true, true, "connected", "loggedin"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.bLogin ? login : std::vector<std::string>();
        if (c.bJson) args.push_back("--json");
        args.push_back("status");
        // The password is handed over in all four cases, so without server and user it must not
        // bring about a login by itself.
        const SProgramRun run = Cli(args, "", std::string("TARVO_PASSWORD=") + kPassword);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(Has(run.out + run.err, kPassword));
        if (!c.bJson) {
            EXPECT_TRUE(Has(run.out, "> {\"key\":\"getsessionstate\",\"param\":{}}\nresult 0 "
                                     "RC_OK"))
                << run.out;
            // The line break, the four spaces and the " : " belong to the expected text: they show
            // that the output is indented and not written on one line.
            EXPECT_TRUE(Has(run.out, std::string("\n    \"statename\" : \"") + c.state + "\""))
                << run.out;
            EXPECT_TRUE(
                Has(run.out, std::string("\n    \"loginstatusname\" : \"") + c.loginStatus + "\""))
                << run.out;
            continue;
        }
        Json::Value status;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            Json::Value value;
            ASSERT_TRUE(ParseJson(line, value)) << line;
            // Login and callback lines have no "command" member, so its type is asked before its
            // key is read.
            if (value["command"].isObject() && value["command"]["key"] == "getsessionstate")
                status = value;
        }
        EXPECT_EQ(status["name"], "RC_OK") << run.out;
        EXPECT_EQ(status["output"]["statename"], c.state) << run.out;
        EXPECT_EQ(status["output"]["loginstatusname"], c.loginStatus) << run.out;
        // A logged-in session shows the id the simulator gave out last; an idle one shows 0.
        EXPECT_EQ(status["output"]["clientid"].asUInt(), c.bLogin ? m_login.LastClientId() : 0u);
    }
}

// Subcommands on standard input as at the prompt, and --count that ends the following by
// itself once that many events came.
TEST_F(CliLoginProgram, SubcommandsOnStandardInputAndFollowingForACount) {
    m_services.Gps().AddPosition("BUS-101", JsonOf(R"({"lat":59.4,"lng":24.7})"));
    // Cli() blocks until the program ends, so the status changes have to come from a second
    // thread. It waits until the user is registered for them, because the program must be
    // following before they are sent.
    std::thread pusher([this] {
        if (!Eventually([this] { return m_services.Online().IsRegistered("ops"); })) return;
        // Sends statuses 0, 1 and 0, three changes for a --count of 2, so the count can be reached
        // with one to spare.
        for (int i = 0; i < 3; ++i) m_services.Online().SetStatus("BUS-101", i % 2);
    });
    const SProgramRun run = Cli({"--json", "--server", m_strServer, "--user", "ops", "--count", "2"},
                                "lastgps --device BUS-101\nonline\n",
                                std::string("TARVO_PASSWORD=") + kPassword);
    pusher.join();
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> kinds;
    std::vector<std::string> keys;
    size_t online = 0;
    for (const Json::Value &line : ContractLines(run.out, kinds)) {
        if (line["type"] == "result") keys.push_back(line["command"]["key"].asString());
        if (line["type"] == "callback" && line["callback"] == 11) ++online;
        if (line["command"]["key"] == "getlastgps") {
            EXPECT_EQ(line["output"]["d"][0]["devid"], "BUS-101") << line;
        }
    }
    // Nobody typed "stopdevonline": the program issues it by itself when the count is reached,
    // before it logs out.
    EXPECT_EQ(keys, (std::vector<std::string>{"init", "loginserver", "getlastgps",
                                              "recvdevonline", "stopdevonline", "logoutserver",
                                              "uninit"}))
        << run.out;
    // At least 2 and not exactly 2, as the third change may still arrive before the following has
    // stopped.
    EXPECT_GE(online, 2u) << run.out;
    EXPECT_TRUE(Has(run.err, "or 2 events")) << run.err;
}

// Needs no simulator and so no fixture. Both numbers are compared with the same constant, so a
// program that loads a library of another version fails here.
TEST(CliVersion, NamesTheCliAndTheLoadedLibrary) {
    const SProgramRun run = RunProgram(TARVO_CLI_PATH, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("tarvo-cli ") + TARVO_VERSION_STRING + ", TarvoLib " +
                           TARVO_VERSION_STRING + "\n");
}

TEST_F(CliLoginProgram, IPv6ServerInBracketsIsReached) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << kNoIPv6Loopback;
    // A gateway of its own, started on the IPv6 loopback, since the fixture's is reached at
    // 127.0.0.1. It must be stopped here, because TearDown() only knows the other one.
    CSimGateway gateway;
    CSimLoginService login;
    login.Attach(gateway);
    login.AddUser("ops", kPassword);
    ASSERT_TRUE(gateway.Start(0, sim::ELoopback::V6));
    // The brackets keep the colons of the address apart from the one before the port, and the
    // login line has to show the server in the same form.
    const std::string server = "[::1]:" + std::to_string(gateway.Port());
    SProgramRun run = Cli({"--json", "--server", server, "--user", "ops", R"({"key":"isconnect"})"},
                          "", std::string("TARVO_PASSWORD=") + kPassword);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "\"server\":\"" + server + "\"")) << run.out;
    gateway.Stop();
}
