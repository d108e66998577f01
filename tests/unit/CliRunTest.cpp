// A whole tarvo-cli run against a stand-in library: the commands it sends and in what order,
// what it prints, the callbacks from another thread, and its exit status.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliApp.h"
#include "cli/JsonView.h"
#include "tarvo/TarvoLib.h"

namespace {

// What a command does in the stand-in: its result code; it may write through the pointers.
typedef std::function<int32_t(const Json::Value &command, uint32_t *pulRet, char *pOutBuf,
                              uint32_t nOutBufSize, int32_t *pnExtra)>
    FakeAnswer;

// State behind the two fake entry points. FakeJsonCommand appends each command to the list and
// then runs the answer stored under its "key", while FakeSetDebugSink keeps the sink for an answer
// to call. A test sets the answers before Run and reads the list afterwards.
struct SFakeLibrary {
    std::vector<std::string> vecCommands;  // as the library received them
    // Looked up by the command's "key". A command without an entry succeeds with RC_OK and writes
    // nothing, so a test lists just the answers it cares about.
    std::map<std::string, FakeAnswer> mapAnswers;
    TARVO_DEBUG_SINK pfnSink = nullptr;
    void *pSinkContext = nullptr;
};

// The entry points are plain functions without a context argument, so they reach the state through
// this global. The fixture sets it and resets it to null, which means one fixture at a time.
SFakeLibrary *g_pFake = nullptr;

int32_t TARVO_CALL FakeJsonCommand(const char *text, uint32_t *pulRet, char *pOutBuf,
                                   uint32_t nOutBufSize, int32_t *pnExtra) {
    // Recorded before any check, so text that is not JSON also shows up in the list and a test can
    // see that it reached the library.
    g_pFake->vecCommands.push_back(text);
    Json::Value command;
    if (!ParseJsonText(text, command)) return RC_PARSE_ERROR;
    if (!command.isObject()) return RC_BAD_COMMAND;
    const std::string key = command["key"].asString();
    auto answer = g_pFake->mapAnswers.find(key);
    if (answer == g_pFake->mapAnswers.end()) return RC_OK;
    // The answer runs on the caller's thread before the command returns. Callbacks made inside it
    // therefore print ahead of the command's own result.
    return answer->second(command, pulRet, pOutBuf, nOutBufSize, pnExtra);
}

void TARVO_CALL FakeSetDebugSink(TARVO_DEBUG_SINK sink, void *context) {
    g_pFake->pfnSink = sink;
    g_pFake->pSinkContext = context;
}

// A fixed time makes whole lines comparable: 12:00:01.005 on 2024-05-01. The last value is the
// offset in minutes, and 180 is printed as +03:00 in the JSON output.
SClockTime FixedClock() { return SClockTime{12, 0, 1, 5, 2024, 5, 1, 180}; }

// Writes a result text the way the library does: with its terminating zero, if it fits.
int32_t WriteResult(char *buffer, uint32_t size, const std::string &text, int32_t code) {
    // The terminating zero needs room too: "0123456789" takes 11 bytes, so a buffer of 8 gets
    // RC_BUFFER_SMALL in place of the code passed in, and nothing is written.
    if (!buffer || text.size() + 1 > size) return RC_BUFFER_SMALL;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return code;
}

// Calls the callback that a command names, as the library's callback thread would.
void CallBack(const Json::Value &command, int32_t kind, const std::string &data) {
    // The command carries the function pointer as an unsigned number, and this turns it back. Use
    // it just for commands that hold a real callback, since the number is called without a check.
    TARVO_CALLBACK callback =
        reinterpret_cast<TARVO_CALLBACK>(uintptr_t(command["param"]["callback"].asUInt64()));
    const uintptr_t user = uintptr_t(command["param"]["userdata"].asUInt64());
    // Empty data goes over as null with size 0. Other data is counted with its terminating zero.
    callback(user, kind, data.empty() ? nullptr : data.c_str(),
             data.empty() ? 0 : int32_t(data.size() + 1));
}

// Gives "(not JSON)" for text that does not parse and an empty string for JSON that is no object,
// so both kinds of bad input keep their place in a list of keys.
std::string KeyOf(const std::string &text) {
    Json::Value command;
    if (!ParseJsonText(text, command)) return "(not JSON)";
    return command.isObject() ? command["key"].asString() : std::string();
}

class CliRun : public ::testing::Test {
protected:
    // Wires each outside contact of a run to a member of the fixture. The functions capture this,
    // so a test may change a member in mid-run, even from inside an answer, and the run sees it at
    // its next call.
    CliRun() {
        g_pFake = &m_fake;
        m_env.entry = SLibraryEntry{&FakeJsonCommand, &FakeSetDebugSink};
        m_env.pOut = &m_out;
        m_env.pErr = &m_err;
        m_env.readInputLine = [this](std::string &line) {
            return static_cast<bool>(std::getline(m_in, line));
        };
        // Tests start without a terminal, so a run without commands takes its lines from m_in.
        // Those about the prompt or the typed password switch this on themselves.
        m_env.bInteractive = false;
        m_env.pfnClock = &FixedClock;
        m_env.readPromptLine = [this](std::string &line, CPrinter &) {
            // An empty queue acts as the end of the typed input, which lets a run at the prompt
            // finish even without "quit".
            if (m_vecTyped.empty()) return false;
            line = m_vecTyped.front();
            m_vecTyped.pop_front();
            return true;
        };
        m_env.rememberLine = [this](const std::string &line) { m_vecRemembered.push_back(line); };
        m_env.readSecret = [this](std::string &secret) {
            // Counted so that a test can prove that no password was asked for, which the returned
            // text alone would not show.
            ++m_nSecretPrompts;
            secret = "typed-secret";
            return true;
        };
        m_env.waitForStop = [this](int32_t timeoutMs) {
            // Returns at once, so no test really sleeps. A timeout of 0 just asks whether a stop
            // came and is not recorded, and longer waits are kept for the test to compare.
            if (timeoutMs != 0) m_vecWaits.push_back(timeoutMs);
            return m_bStop;
        };
        m_env.readVariable = [this](const char *name, std::string &value) {
            auto found = m_mapVariables.find(name);
            if (found == m_mapVariables.end()) return false;
            value = found->second;
            return true;
        };
        m_env.readFile = [this](const std::string &path, std::string &text, bool &bPrivate,
                                std::string &error) {
            // A path missing from the map acts like a missing file. The second half of an entry
            // says whether the file is private to its owner.
            auto found = m_mapFiles.find(path);
            if (found == m_mapFiles.end()) {
                error = "No such file or directory";
                return false;
            }
            text = found->second.first;
            bPrivate = found->second.second;
            return true;
        };
        m_env.readProfile = [this](const std::string &name, std::string &text, bool &bPrivate,
                                   std::string &error) {
            // Profiles live in the same map as the files under the prefix "profile:", so one table
            // serves both and a profile cannot be taken for a path.
            return m_env.readFile("profile:" + name, text, bPrivate, error);
        };
        m_env.probeServer = [this](const std::string &, uint16_t) { return m_strProbe; };
        // A login is accepted at once, unless a test answers it otherwise.
        m_fake.mapAnswers["loginserver"] = [this](const Json::Value &command, uint32_t *, char *,
                                                  uint32_t, int32_t *) {
            // Both notices arrive before the command returns, so the wait for the login finds its
            // outcome already there and adds nothing to m_vecWaits.
            CallBack(command, 2, "");
            CallBack(command, 4, "{\"clientid\":7}");
            return RC_OK;
        };
    }
    ~CliRun() override { g_pFake = nullptr; }

    // Does what the program's main would do: parses the arguments, then runs. Sent commands,
    // output and waits pile up over several calls in one test, so clear them in between where a
    // check must see one run alone.
    int Run(std::vector<const char *> args, const std::string &input = std::string()) {
        args.insert(args.begin(), "tarvo-cli");
        SCliOptions options;
        std::ostringstream out, err;
        // A result of -1 means that the arguments were accepted and the run may go on. The parser
        // writes to streams of its own, so m_out and m_err hold just what the run printed.
        EXPECT_EQ(ParseArguments(int(args.size()), args.data(), options, out, err), -1)
            << err.str();
        // An earlier run may have read to the end and left the end-of-file flag set. str() does
        // not reset that flag, and without clear() the new input would read as empty.
        m_in.clear();
        m_in.str(input);
        return RunCli(options, m_env);
    }

    std::vector<std::string> SentKeys() const {
        std::vector<std::string> keys;
        for (const std::string &text : m_fake.vecCommands) keys.push_back(KeyOf(text));
        return keys;
    }
    // Returns the first match, or a null value if the command was not sent. After a second run
    // without clearing the list, this would still find the command of the first.
    Json::Value Sent(const std::string &key) const {
        for (const std::string &text : m_fake.vecCommands) {
            Json::Value command;
            if (ParseJsonText(text, command) && command["key"].asString() == key) return command;
        }
        return Json::Value();
    }

    SFakeLibrary m_fake;
    SCliEnvironment m_env;
    std::ostringstream m_out, m_err;
    std::istringstream m_in;
    std::deque<std::string> m_vecTyped;
    std::vector<std::string> m_vecRemembered;
    std::vector<int32_t> m_vecWaits;
    std::map<std::string, std::string> m_mapVariables;
    std::map<std::string, std::pair<std::string, bool>> m_mapFiles;  // text, private
    std::string m_strProbe;
    int m_nSecretPrompts = 0;
    // Stands for Ctrl-C and stays set until a test resets it, so a later run in the same test
    // would stop as well.
    bool m_bStop = false;
};

// Gives the expected lists a short name. They are written in parentheses because the macros would
// otherwise split the braces at their commas.
typedef std::vector<std::string> Keys;

}  // namespace

TEST_F(CliRun, LoginJobsAndTheEndInOrder) {
    // The words after the options are two subcommands, "gps" with its device and "online",
    // followed by one JSON command.
    EXPECT_EQ(Run({"--server", "127.0.0.1:7000", "--user", "op", "--password", "pw-secret", "gps",
                   "--device", "1", "online", R"({"key":"isconnect"})"}),
              0);
    // A JSON command runs where it was given: after the subcommand before it.
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "dyngpssub", "recvdevonline", "isconnect",
                                "stopdevonline", "dyngpsunsub", "logoutserver", "uninit"}));
    const Json::Value login = Sent("loginserver")["param"];
    EXPECT_EQ(login["svrip"].asString(), "127.0.0.1");
    EXPECT_EQ(login["svrport"].asInt(), 7000);
    EXPECT_EQ(login["username"].asString(), "op");
    EXPECT_EQ(login["password"].asString(), "pw-secret");
    EXPECT_FALSE(login.isMember("block"));  // tarvo-cli follows the notices instead
    EXPECT_TRUE(login["callback"].isUInt64());
    EXPECT_NE(login["callback"].asUInt64(), 0u);
    EXPECT_FALSE(Sent("dyngpssub")["param"].isMember("block"));  // polled by its handle
    EXPECT_TRUE(Sent("recvdevonline")["param"]["callback"].isUInt64());
    EXPECT_EQ(m_vecWaits, (std::vector<int32_t>{-1}));  // the jobs follow until Ctrl-C
    EXPECT_EQ(m_nSecretPrompts, 0);
    // Both outputs are searched, since the echo of a command and an error message could each carry
    // the password.
    const std::string shown = m_out.str() + m_err.str();
    EXPECT_EQ(shown.find("pw-secret"), std::string::npos);
    EXPECT_NE(shown.find("> {\"key\":\"loginserver\",\"param\":{\"conntype\":0,"
                         "\"password\":\"***\""),
              std::string::npos)
        << shown;
}

TEST_F(CliRun, RefusedLoginSaysWhyAndSkipsTheCommands) {
    m_fake.mapAnswers["loginserver"] = [](const Json::Value &command, uint32_t *, char *, uint32_t,
                                          int32_t *) {
        CallBack(command, 2, "");
        CallBack(command, 3, "{\"errorcode\":2,\"password\":\"echoed-back\"}");
        return RC_OK;
    };
    // The login command itself returns RC_OK and the refusal comes later as callback 3, so the
    // exit status has to come from the notice and not from the result code.
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", "--password", "pw", "alarms", R"({"key":"isconnect"})"}), kLoginRefusedStatus);
    // Neither "alarms" nor "isconnect" is sent. The session was started all the same, so it still
    // has to be ended with "logoutserver".
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "logoutserver", "uninit"}));
    EXPECT_NE(m_out.str().find("callback 3 login refused or timed out"), std::string::npos);
    EXPECT_NE(m_err.str().find("tarvo-cli: the login was refused: {\"errorcode\":2,"
                               "\"password\":\"***\"}; the other commands do not run"),
              std::string::npos)
        << m_err.str();
    EXPECT_TRUE(m_vecWaits.empty());
}

TEST_F(CliRun, UnreachableServerReportedWithItsReasonWhileTheLibraryStillTries) {
    m_fake.mapAnswers["loginserver"] = [](const Json::Value &, uint32_t *, char *, uint32_t,
                                          int32_t *) { return RC_OK; };  // never connects
    // The failed balance query tells the run that the server gave no answer. The reason in the
    // message does not come from the library but from probeServer.
    m_fake.mapAnswers["getbalanceinfo"] = [](const Json::Value &, uint32_t *, char *, uint32_t,
                                             int32_t *) { return RC_REQUEST_FAILED; };
    m_strProbe = "connection refused";
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", "--balance", "--password", "pw",
                   R"({"key":"isconnect"})"}),
              kNoConnectionStatus);
    // Before giving up, the run asks the library for its state and then queries the balance
    // server. It ends the session in the usual way even though no connection was made.
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "getsessionstate", "getbalanceinfo",
                                "logoutserver", "uninit"}));
    EXPECT_NE(m_err.str().find("tarvo-cli: no connection to the balance server h:1: connection "
                               "refused"),
              std::string::npos)
        << m_err.str();
}

TEST_F(CliRun, StopDuringTheLoginWaitEndsItWith130) {
    m_fake.mapAnswers["loginserver"] = [this](const Json::Value &, uint32_t *, char *, uint32_t,
                                              int32_t *) {
        m_bStop = true;  // Ctrl-C while nothing has answered
        return RC_OK;
    };
    // The stop is raised inside the login call, so the wait that follows sees it at once. "online"
    // is not sent, but the session and the library are still closed.
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", "--password", "pw", "online"}), kInterruptedStatus);
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "logoutserver", "uninit"}));
}

TEST_F(CliRun, PasswordFromTheEnvironmentAFileOrAProfile) {
    // Clears the list first, because Sent returns the first login it finds and would otherwise
    // report the password of an earlier run.
    auto password = [this](std::vector<const char *> args, const std::string &input = "") {
        m_fake.vecCommands.clear();
        args.insert(args.begin(), {"--user", "op"});
        EXPECT_EQ(Run(args, input), 0) << m_err.str();
        return Sent("loginserver")["param"]["password"].asString();
    };
    m_mapVariables["TARVO_PASSWORD"] = "env-secret";
    EXPECT_EQ(password({"--server", "h:1"}), "env-secret");
    m_mapFiles["/run/pw"] = {"file-secret\nsecond line\n", true};
    // The variable is still set here, so this also shows that --password-file goes before it. The
    // first line of the file is the password, without its newline, and the rest is ignored.
    EXPECT_EQ(password({"--server", "h:1", "--password-file", "/run/pw"}), "file-secret");
    EXPECT_EQ(password({"--server", "h:1", "--password-file", "-"},
                       "stdin-secret\n{\"key\":\"isconnect\"}\n"),
              "stdin-secret");
    EXPECT_EQ(SentKeys().back(), "uninit");
    // The list is init, loginserver, isconnect, logoutserver, uninit, so index 2 is the first
    // command after the login. The password line itself must not turn up as a command.
    EXPECT_EQ(SentKeys()[2], "isconnect");  // the lines after the password are commands

    // With the variable gone, the password can come from the profile alone.
    m_mapVariables.clear();
    // Marked private, because a profile that holds a password is refused when others may read it.
    m_mapFiles["profile:depot"] = {
        R"({"server":"10.0.0.5:7000","user":"ignored","balance":true,"password":"profile-secret"})",
        true};
    EXPECT_EQ(password({"--profile", "depot"}), "profile-secret");
    const Json::Value login = Sent("loginserver")["param"];
    EXPECT_EQ(login["svrip"].asString(), "10.0.0.5");
    EXPECT_EQ(login["svrport"].asInt(), 7000);
    EXPECT_EQ(login["username"].asString(), "op");  // the command line wins
    EXPECT_EQ(login["conntype"].asInt(), 1);
    EXPECT_EQ(password({"--profile", "depot", "--no-balance"}), "profile-secret");
    EXPECT_EQ(Sent("loginserver")["param"]["conntype"].asInt(), 0);  // the command line wins
    EXPECT_EQ(m_nSecretPrompts, 0);

    // This profile may be readable by others because it holds no password. That one comes from the
    // variable set below.
    m_mapFiles["profile:secure"] = {
        R"({"server":"gw.example:7000","user":"op","tls":true,"webtls":true,)"
        R"("tlscafile":"/etc/tarvo/ca.pem","tlsname":"profile.example"})",
        false};
    m_mapVariables["TARVO_PASSWORD"] = "env-secret";
    EXPECT_EQ(password({"--profile", "secure", "--tls-name", "line.example"}), "env-secret");
    const Json::Value secure = Sent("loginserver")["param"];
    // The profile's true and the library's 1 are different JSON types, so the command must carry a
    // number here.
    EXPECT_EQ(secure["tls"], 1);
    EXPECT_EQ(secure["webtls"], 1);
    EXPECT_EQ(secure["tlscafile"], "/etc/tarvo/ca.pem");
    EXPECT_EQ(secure["tlsname"], "line.example");  // the command line wins
    m_mapVariables.clear();
    const std::string shown = m_out.str() + m_err.str();
    // The output streams were not cleared between the runs, so this search covers each password
    // used above.
    for (const char *secret : {"env-secret", "file-secret", "stdin-secret", "profile-secret"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
}

TEST_F(CliRun, SecretsInFilesOthersMayReadAreRefused) {
    m_mapFiles["/tmp/pw"] = {"file-secret\n", false};
    m_mapFiles["profile:open"] = {R"({"server":"h:1","password":"profile-secret"})", false};
    m_mapFiles["profile:nopass"] = {R"({"server":"h:1","user":"op"})", false};
    m_mapFiles["profile:broken"] = {R"({"server":"h:1",)", true};
    m_mapFiles["profile:typo"] = {R"({"server":"h:1","usr":"op","balanse":true})", true};
    m_mapFiles["profile:tlstext"] = {R"({"server":"h:1","user":"op","tls":"yes"})", true};
    // Each case holds the arguments and a part of the expected message. The profile with the
    // misspelt members shows that they are reported by name, in sorted order, instead of being
    // ignored. "--tls" alone counts as asking for a login, so a server is missing.
    const struct {
        std::vector<const char *> args;
        const char *pszError;
    } cases[] = {
        {{"--server", "h:1", "--user", "op", "--password-file", "/tmp/pw"},
         "password file /tmp/pw: others may read it (chmod 600 it)"},
        {{"--server", "h:1", "--user", "op", "--password-file", "/nosuch"},
         "password file /nosuch: No such file or directory"},
        {{"--profile", "open"}, "profile open: it holds a password but others may read it"},
        {{"--profile", "broken"}, "profile broken: not JSON: line 1"},
        {{"--profile", "typo"}, "profile typo: unknown members \"balanse\", \"usr\" (a profile"},
        {{"--profile", "missing"}, "profile missing: No such file"},
        {{"--profile", "tlstext"}, "profile tlstext: \"tls\" is not true or false"},
        {{"--user", "op"}, "a login needs a server"},
        {{"--tls"}, "a login needs a server"},
        {{"--server", "h:1", "--password", "pw"}, "a login needs a user: --user NAME"},
        {{"--profile", "nopass"}, "no password: give it in TARVO_PASSWORD"},
    };
    for (const auto &c : cases) {
        m_fake.vecCommands.clear();
        // Empties the error text, so that a message from the case before cannot satisfy this one.
        m_err.str("");
        EXPECT_EQ(Run(c.args), kUsageStatus) << c.pszError;
        // Not even "init" was sent: the options and the password are settled before the library is
        // touched.
        EXPECT_TRUE(m_fake.vecCommands.empty()) << c.pszError;  // nothing reached the library
        EXPECT_NE(m_err.str().find(c.pszError), std::string::npos) << m_err.str();
        EXPECT_EQ(m_err.str().find("-secret"), std::string::npos) << m_err.str();
    }
}

TEST_F(CliRun, JsonOutputIsOneObjectPerLineInOrder) {
    m_fake.mapAnswers["getlastgps"] = [](const Json::Value &command, uint32_t *handle, char *buffer,
                                         uint32_t size, int32_t *) {
        *handle = 3;
        // Called within the command, so the line for callback 10 must come before the line with
        // the result of "getlastgps".
        CallBack(command, 10, "{\"key\":\"getlastgps\",\"response\":{\"errorcode\":0}}");
        return WriteResult(buffer, size, "{\"errorcode\":0}\n", RC_OK);
    };
    EXPECT_EQ(Run({"--json", "--server", "h:1", "--user", "op", "--password", "pw-secret",
                   R"({"key":"getlastgps"})", "{not json"}),
              1);
    std::istringstream lines(m_out.str());
    std::string line;
    std::vector<std::string> seen;
    while (std::getline(lines, line)) {
        Json::Value value;
        // The whole line has to be one JSON value. ASSERT ends the test here, because the members
        // read below need an object.
        ASSERT_TRUE(ParseWholeJson(line, value)) << line;
        ASSERT_TRUE(value.isObject()) << line;
        EXPECT_EQ(value["time"], "2024-05-01T12:00:01.005+03:00") << line;
        if (value["type"] == "callback") {
            seen.push_back("callback " + std::to_string(value["callback"].asInt()));
        } else if (value["type"] == "login") {
            seen.push_back("login " + value["outcome"].asString());
        } else {
            EXPECT_EQ(value["type"], "result") << line;
            const Json::Value &command = value["command"];
            ASSERT_TRUE(command.isObject()) << line;
            // A command that could not be parsed has no "key". Its entry carries an "error" text
            // instead, and that text takes its place in the list.
            seen.push_back(command["key"].isString() ? command["key"].asString()
                                                     : command["error"].asString());
        }
    }
    // An ASSERT, since the checks below index up to 9. The ten entries are six commands, three
    // callbacks and the outcome of the login.
    ASSERT_EQ(seen.size(), 10u) << m_out.str();
    EXPECT_EQ(seen[0], "init");
    EXPECT_EQ(seen[1], "callback 2");
    EXPECT_EQ(seen[2], "callback 4");
    EXPECT_EQ(seen[3], "loginserver");
    EXPECT_EQ(seen[4], "login accepted");
    EXPECT_EQ(seen[5], "callback 10");
    EXPECT_EQ(seen[6], "getlastgps");
    EXPECT_EQ(seen[7].rfind("not JSON: line 1, column 2: ", 0), 0u) << seen[7];
    EXPECT_EQ(seen[8], "logoutserver");
    EXPECT_EQ(seen[9], "uninit");
    EXPECT_EQ(m_out.str().find("pw-secret"), std::string::npos);
    // The six commands are init, loginserver, getlastgps, the broken one, logoutserver and uninit.
    // Those that the program sends by itself count as well.
    EXPECT_NE(m_err.str().find("1 of 6 commands failed"), std::string::npos) << m_err.str();
}

TEST_F(CliRun, QuietPrintsOnlyFailures) {
    m_fake.mapAnswers["dealalarm"] = [](const Json::Value &, uint32_t *, char *, uint32_t,
                                        int32_t *) { return RC_NOT_CONNECTED; };
    EXPECT_EQ(Run({"--quiet", R"({"key":"isconnect"})", R"({"key":"dealalarm"})"}), 1);
    // The output must start with the failed command, so neither "init" nor "isconnect" printed a
    // line before it. The echo is shown with the failure to say which command it belongs to.
    EXPECT_EQ(m_out.str().rfind("> {\"key\":\"dealalarm\"}\nresult 204 RC_NOT_CONNECTED", 0), 0u)
        << m_out.str();
    EXPECT_EQ(m_out.str().find("isconnect"), std::string::npos);
}

TEST_F(CliRun, PasswordAskedForOnlyAtATerminal) {
    m_env.bInteractive = true;
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", R"({"key":"isconnect"})"}), 0);
    // One prompt, although a command was given on the command line: what counts is the terminal,
    // not where the commands come from.
    EXPECT_EQ(m_nSecretPrompts, 1);
    EXPECT_EQ(Sent("loginserver")["param"]["password"].asString(), "typed-secret");
    EXPECT_EQ((m_out.str() + m_err.str()).find("typed-secret"), std::string::npos);

    m_fake.vecCommands.clear();
    m_env.bInteractive = false;  // no terminal and no password: no login with an empty one
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", R"({"key":"isconnect"})"}), 2);
    // The count is still 1 from the run before, so this run did not ask.
    EXPECT_EQ(m_nSecretPrompts, 1);
    EXPECT_TRUE(m_fake.vecCommands.empty());
    EXPECT_NE(m_err.str().find("tarvo-cli: no password: "), std::string::npos) << m_err.str();

    m_env.bInteractive = true;
    // Returning false means that the input ended without a password. The run must give up with
    // status 2 instead of logging in with an empty one.
    m_env.readSecret = [](std::string &) { return false; };
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", R"({"key":"isconnect"})"}), 2);
    EXPECT_TRUE(m_fake.vecCommands.empty());
    EXPECT_NE(m_err.str().find("no password was read"), std::string::npos);
}

TEST_F(CliRun, ResultsPrintedWithNamesHandleExtraAndOutput) {
    m_fake.mapAnswers["getlastgps"] = [](const Json::Value &, uint32_t *handle, char *buffer,
                                         uint32_t size, int32_t *extra) {
        *handle = 77;
        *extra = 5;
        return WriteResult(buffer, size,
                           "{\"data\":[{\"devid\":\"1\",\"lat\":22.5}],\"errorcode\":0}\n", RC_OK);
    };
    m_fake.mapAnswers["dealalarm"] = [](const Json::Value &, uint32_t *, char *, uint32_t,
                                        int32_t *) { return RC_NOT_CONNECTED; };
    m_fake.mapAnswers["queryalmsub"] = [](const Json::Value &, uint32_t *, char *buffer,
                                          uint32_t size, int32_t *) {
        // The code 1234 is not one of the library's and the text is not JSON. The output must be
        // shown even though the command failed, since it may hold the reason.
        return WriteResult(buffer, size, "not json", 1234);
    };
    EXPECT_EQ(Run({R"({"key":"getlastgps","param":{"didl":["1"]}})", R"({"key":"dealalarm"})",
                   R"({"key":"queryalmsub"})"}),
              1);
    const std::string out = m_out.str();
    EXPECT_NE(out.find("> {\"key\":\"getlastgps\",\"param\":{\"didl\":[\"1\"]}}\n"
                       "result 0 RC_OK: success: the command was carried out or its request queued\n"
                       "handle 77, extra 5\n"
                       "output:\n"
                       "  {\n"
                       "    \"data\" : \n"
                       "    [\n"
                       "      {\n"
                       "        \"devid\" : \"1\",\n"
                       "        \"lat\" : 22.5\n"
                       "      }\n"
                       "    ],\n"
                       "    \"errorcode\" : 0\n"
                       "  }\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("result 204 RC_NOT_CONNECTED: not connected"), std::string::npos);
    // Handle and extra print as 0 because this answer left them alone. The 77 and 5 of the first
    // command must not carry over.
    EXPECT_NE(out.find("result 1234: the platform answered with this errorcode\n"
                       "handle 0, extra 0\n"
                       "output:\n"
                       "  not json\n"),
              std::string::npos)
        << out;
    // Five commands: the three given plus "init" and "uninit". The codes 204 and 1234 are the two
    // failures.
    EXPECT_NE(m_err.str().find("2 of 5 commands failed"), std::string::npos) << m_err.str();
}

// Blank lines and lines starting with "#" are skipped, and spaces and the carriage return around a
// command are removed. One bad line does not end the run, so the later ones still go out.
TEST_F(CliRun, CommandsFromStandardInput) {
    EXPECT_EQ(Run({},
                  "\n# a comment\n  {\"key\":\"isconnect\"}\r\n\n{\"key\":\"getresult\","
                  "\"param\":{\"handle\":1}}\n{not json\nnot a subcommand\n"
                  "online\ndevonline --device BUS-101\n[1]\n"),
              1);
    // Subcommand lines as at the prompt; the streams they started stopped at the end.
    EXPECT_EQ(SentKeys(), (Keys{"init", "isconnect", "getresult", "(not JSON)", "recvdevonline",
                                "getdevonline", "", "stopdevonline", "uninit"}));
    EXPECT_EQ(m_fake.vecCommands[1], "{\"key\":\"isconnect\"}");
    EXPECT_EQ(Sent("getdevonline")["param"]["didl"][0], "BUS-101");
    EXPECT_NE(m_out.str().find("> (not JSON: line 1, column 2: "), std::string::npos)
        << m_out.str();
    EXPECT_NE(m_err.str().find("tarvo-cli: \"not\" is neither a JSON command nor a subcommand"),
              std::string::npos)
        << m_err.str();
    // The ten are init, the seven input lines that are neither blank nor a comment, stopdevonline
    // and uninit. The broken JSON, the unknown word and "[1]" failed.
    EXPECT_NE(m_err.str().find("3 of 10 commands failed"), std::string::npos) << m_err.str();
    // With commands from the input, its end also ends the run, so the "online" stream is not
    // followed any further.
    EXPECT_TRUE(m_vecWaits.empty());
}

TEST_F(CliRun, StopEndsTheInputAndTheFollowing) {
    m_fake.mapAnswers["isconnect"] = [this](const Json::Value &, uint32_t *, char *, uint32_t,
                                            int32_t *) {
        m_bStop = true;  // Ctrl-C while the command runs
        return RC_OK;
    };
    // The second line is not sent and the three seconds of --for are not waited. No login was
    // made, so "uninit" alone closes the run.
    EXPECT_EQ(Run({"--for", "3"}, "{\"key\":\"isconnect\"}\n{\"key\":\"getlastgps\"}\n"),
              kInterruptedStatus);
    EXPECT_EQ(SentKeys(), (Keys{"init", "isconnect", "uninit"}));
}

// A command that waits goes by handle and its result is polled, so that Ctrl-C can end the wait.
TEST_F(CliRun, WaitingCommandPolledByItsHandleAndEndedByAStop) {
    // Counts the calls of "getresult": the first two say that there is no result yet and the third
    // delivers it.
    int polls = 0;
    m_fake.mapAnswers["getlastgps"] = [](const Json::Value &, uint32_t *pulRet, char *, uint32_t,
                                         int32_t *) {
        *pulRet = 77;
        return RC_OK;
    };
    m_fake.mapAnswers["getresult"] = [&polls](const Json::Value &command, uint32_t *, char *out,
                                              uint32_t size, int32_t *pnExtra) -> int32_t {
        EXPECT_EQ(command["param"]["handle"].asUInt(), 77u);
        if (++polls < 3) return RC_NO_RESULT;
        *pnExtra = 4;
        return WriteResult(out, size, "{\"d\":[{\"devid\":\"BUS-101\"}]}", RC_OK);
    };
    EXPECT_EQ(Run({R"({"key":"getlastgps","param":{"didl":["BUS-101"],"block":1,"timeout":2}})"}),
              0);
    // One "getresult" goes out per poll, and the handle is closed after the answer. The handle 77
    // from "getlastgps" has to come back in each of them.
    EXPECT_EQ(SentKeys(),
              (Keys{"init", "getlastgps", "getresult", "getresult", "getresult", "closehandle",
                    "uninit"}));
    const Json::Value sent = Sent("getlastgps")["param"];
    // "block" is taken out, as the library would otherwise hold the thread and a stop could not be
    // noticed. The timeout is still passed on.
    EXPECT_FALSE(sent.isMember("block"));
    EXPECT_EQ(sent["userdata"].asUInt64(), 0u);  // its delivery is dropped: getresult reads it
    EXPECT_EQ(sent["timeout"].asInt(), 2);
    // The result shown is that of the last "getresult", whose extra was 4, and not that of the
    // command that started the wait.
    EXPECT_NE(m_out.str().find("handle 0, extra 4\noutput:\n"), std::string::npos)
        << m_out.str();
    EXPECT_NE(m_out.str().find("\"BUS-101\""), std::string::npos);

    // Ctrl-C while nothing has answered: the handle is let go, the session ended, 130.
    m_fake.vecCommands.clear();
    polls = -1000;
    m_fake.mapAnswers["getresult"] = [this](const Json::Value &, uint32_t *, char *, uint32_t,
                                            int32_t *) {
        // The stop comes during the first poll, so a single "getresult" is expected, and
        // "isconnect" after it is not sent.
        m_bStop = true;
        return RC_NO_RESULT;
    };
    EXPECT_EQ(Run({"--server", "h:1", "--user", "op", "--password", "pw", "lastgps", "--device", "BUS-101",
                   R"({"key":"isconnect"})"}),
              kInterruptedStatus);
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "getlastgps", "getresult", "closehandle",
                                "logoutserver", "uninit"}));
    EXPECT_NE(m_err.str().find("tarvo-cli: stopped while getlastgps waited for its answer"),
              std::string::npos)
        << m_err.str();

    // A command that names its own callback, and the login, keep the library's own wait.
    m_fake.vecCommands.clear();
    // The stop from the run before is still set and would end this one as well.
    m_bStop = false;
    // The command's own callback has to get the answer, so it goes out unchanged with its "block"
    // and without polling. The fake does not call the number 5.
    EXPECT_EQ(Run({R"({"key":"getlastgps","param":{"block":1,"callback":5}})"}), 0);
    EXPECT_EQ(SentKeys(), (Keys{"init", "getlastgps", "uninit"}));
    EXPECT_EQ(Sent("getlastgps")["param"]["block"].asInt(), 1);
}

TEST_F(CliRun, FollowsForTheGivenSeconds) {
    EXPECT_EQ(Run({"--for", "3", R"({"key":"isconnect"})"}), 0);
    // Seconds become milliseconds: 3 gives 3000. The wait takes place even though no stream was
    // started.
    EXPECT_EQ(m_vecWaits, (std::vector<int32_t>{3000}));
    m_vecWaits.clear();
    EXPECT_EQ(Run({"--for", "0", "online"}), 0);
    // With 0 seconds no real wait is made, even for a stream that would otherwise be followed
    // until Ctrl-C.
    EXPECT_TRUE(m_vecWaits.empty());
}

TEST_F(CliRun, PromptLinesAndTheirHistory) {
    m_env.bInteractive = true;
    // The lines cover spaces around a command, an empty line, a word for the prompt itself, a
    // login with a password, and one line after "quit".
    m_vecTyped = {"  {\"key\":\"isconnect\"}  ",
                  "",
                  "help",
                  "{\"key\":\"loginserver\",\"param\":{\"password\":\"pw-secret\"}}",
                  "quit",
                  "{\"key\":\"getlastgps\"}"};
    EXPECT_EQ(Run({}), 0);
    // The typed login started a session, so the end of the run sends "logoutserver" as it would
    // for a login from the options.
    EXPECT_EQ(SentKeys(), (Keys{"init", "isconnect", "loginserver", "logoutserver", "uninit"}));
    // The line is remembered without its outer spaces. The login is left out because it holds a
    // password.
    EXPECT_EQ(m_vecRemembered, (std::vector<std::string>{"{\"key\":\"isconnect\"}"}));
    EXPECT_EQ(m_vecTyped.size(), 1u);  // nothing read after "quit"
    EXPECT_EQ(m_nSecretPrompts, 0);
    EXPECT_EQ((m_out.str() + m_err.str()).find("pw-secret"), std::string::npos);
}

TEST_F(CliRun, CallbacksFromALibraryThreadPrintWhole) {
    std::thread library;
    m_fake.mapAnswers["loginserver"] = [&library](const Json::Value &command, uint32_t *, char *,
                                                  uint32_t, int32_t *) {
        CallBack(command, 4, "{}");
        // The command is captured by value, because the reference is no longer valid once the
        // login call has returned, while the thread goes on using it.
        library = std::thread([command] {
            CallBack(command, 100, "");
            for (int i = 0; i < 50; ++i)
                CallBack(command, 5, "[{\"devid\":\"" + std::to_string(i) + "\",\"alarmtype\":3}]");
        });
        return RC_OK;
    };
    m_fake.mapAnswers["logoutserver"] = [&library](const Json::Value &, uint32_t *, char *,
                                                   uint32_t, int32_t *) {
        // Without this join the std::thread would still be joinable when it is destroyed, which
        // ends the whole process.
        library.join();  // the session's threads end before "logoutserver" returns
        return RC_OK;
    };
    std::vector<const char *> args = {"--server", "h:1", "--user", "op", "--password", "pw"};
    // Keeps the main thread printing its own results while the callbacks come in, so that the two
    // compete for the output.
    for (int i = 0; i < 20; ++i) args.push_back(R"({"key":"isconnect"})");
    EXPECT_EQ(Run(args), 0);

    const std::string out = m_out.str();
    EXPECT_NE(out.find("12:00:01.005 callback 100 callback thread started\n"), std::string::npos);
    for (int i = 0; i < 50; ++i) {
        // The header and both record lines are searched as one text, so a line from the main
        // thread between them makes the search fail. The text after the number keeps device 1 from
        // matching device 10.
        const std::string block =
            "12:00:01.005 callback 5 alarm records\n  1 record\n  #1  -  device " +
            std::to_string(i) + "  type 3  id -\n";
        EXPECT_NE(out.find(block), std::string::npos) << block;
    }
}

TEST_F(CliRun, CallbackWithOtherUserDataIgnored) {
    m_fake.mapAnswers["isconnect"] = [](const Json::Value &, uint32_t *, char *, uint32_t,
                                        int32_t *) { return RC_OK; };
    m_fake.mapAnswers["getlastgps"] = [](const Json::Value &command, uint32_t *, char *, uint32_t,
                                         int32_t *) {
        Json::Value forged = command;
        // Just the user value differs from the one that the command was given. The callback must
        // compare it and drop the call, while the second call with the right value is printed.
        forged["param"]["userdata"] = Json::UInt64(12345);
        CallBack(forged, 4, "{}");
        CallBack(command, 2, "");
        return RC_OK;
    };
    EXPECT_EQ(Run({R"({"key":"getlastgps"})"}), 0);
    EXPECT_EQ(m_out.str().find("callback 4"), std::string::npos);
    EXPECT_NE(m_out.str().find("callback 2 connected"), std::string::npos);
}

TEST_F(CliRun, DebugChannelOnTheErrorOutput) {
    m_fake.mapAnswers["init"] = [this](const Json::Value &, uint32_t *, char *, uint32_t,
                                       int32_t *) {
        // Called from "init", so the sink has to be installed before the first command. It is null
        // in the second run, which has no --debug.
        if (m_fake.pfnSink)
            m_fake.pfnSink(m_fake.pSinkContext, "\nTarvo - JsonCommand:{\"key\":\"init\"}\n");
        return RC_OK;
    };
    EXPECT_EQ(Run({"--debug"}, ""), 0);
    EXPECT_NE(m_err.str().find("Tarvo - JsonCommand:{\"key\":\"init\"}\n"), std::string::npos);
    // The sink's context belongs to the run, so a sink left in place could be called after that
    // run has ended.
    EXPECT_EQ(m_fake.pfnSink, nullptr);  // removed at the end of the run

    m_err.str("");
    EXPECT_EQ(Run({}, ""), 0);
    EXPECT_EQ(m_err.str().find("Tarvo - "), std::string::npos);
}

TEST_F(CliRun, WebKeyNeverShown) {
    m_fake.mapAnswers["getloginkey"] = [](const Json::Value &, uint32_t *handle, char *buffer,
                                          uint32_t size, int32_t *) {
        *handle = 9;
        return WriteResult(buffer, size, "{\"data\":\"K-secret\",\"errorcode\":0}\n", RC_OK);
    };
    m_fake.mapAnswers["getresult"] = [](const Json::Value &, uint32_t *, char *buffer,
                                        uint32_t size, int32_t *) {
        return WriteResult(buffer, size, "{\"data\":\"K-secret\",\"errorcode\":0}\n", RC_OK);
    };
    // The second command is a plain "getresult" that says nothing about a key. The run has to
    // remember that handle 9 came from "getloginkey" to mask this answer as well.
    EXPECT_EQ(Run({R"({"key":"getloginkey"})", R"({"key":"getresult","param":{"handle":9}})"}), 0);
    EXPECT_EQ(m_out.str().find("K-secret"), std::string::npos) << m_out.str();
    EXPECT_NE(m_out.str().find("\"data\" : \"***\""), std::string::npos);
}

TEST_F(CliRun, SendmsgBuffer) {
    std::string seen;
    m_fake.mapAnswers["sendmsg"] = [&seen](const Json::Value &command, uint32_t *pulRet,
                                           char *buffer, uint32_t size, int32_t *) -> int32_t {
        // For "sendmsg" the buffer carries the payload in, and its size is the payload's length.
        // The second command overwrites this, so the check below sees the plain text.
        seen.assign(buffer, size);
        // A user value of 0 marks the command whose "block" was replaced by polling. It needs a
        // handle for "getresult", while the other one returns without.
        if (command["param"]["userdata"] == 0) *pulRet = 9;  // the waiting one, polled
        return RC_OK;
    };
    m_fake.mapAnswers["getresult"] = [](const Json::Value &, uint32_t *, char *buffer,
                                        uint32_t size, int32_t *) {
        return WriteResult(buffer, size, "{\"ok\":1}", RC_OK);
    };
    EXPECT_EQ(Run({R"({"key":"sendmsg","payload":{"module":"m"},"param":{"block":1,"svrid":3}})",
                   R"({"key":"sendmsg","payload":"sent as is","param":{"svrid":3}})"}),
              0);
    // Ten characters and the terminating zero make 11, with no JSON quotes around them.
    EXPECT_EQ(seen, std::string("sent as is\0", 11));
    const std::string out = m_out.str();
    EXPECT_NE(out.find("output:\n  {\n    \"ok\" : 1\n  }\n"), std::string::npos) << out;
    // The second command left the buffer as it was, so its own payload must not be printed as an
    // answer. The echo of the command does not match, since a quote follows the text there.
    EXPECT_EQ(out.find("sent as is\n"), std::string::npos) << out;  // the unanswered bytes
}

TEST_F(CliRun, OutputBufferOfTheGivenSize) {
    uint32_t seenSize = 0;
    m_fake.mapAnswers["isconnect"] = [&seenSize](const Json::Value &, uint32_t *, char *buffer,
                                                 uint32_t size, int32_t *) {
        seenSize = size;
        return WriteResult(buffer, size, "0123456789", RC_OK);
    };
    // The text needs 11 bytes with its zero and the buffer has 8, so the command fails and the
    // exit status is 1.
    EXPECT_EQ(Run({"--buffer", "8", R"({"key":"isconnect"})"}), 1);
    // The library must be told the exact size asked for. A larger number than the real buffer
    // would let it write past the end.
    EXPECT_EQ(seenSize, 8u);
    EXPECT_NE(m_out.str().find("result 202 RC_BUFFER_SMALL: "), std::string::npos);
}

TEST_F(CliRun, SessionStoppedAtTheEndOnlyWhileItRuns) {
    EXPECT_EQ(Run({R"({"key":"loginserver","param":{}})", R"({"key":"logoutserver"})"}), 0);
    // The given "logoutserver" succeeded, so the end of the run does not send a second one.
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "logoutserver", "uninit"}));

    m_fake.vecCommands.clear();
    m_fake.mapAnswers["uninit"] = [](const Json::Value &, uint32_t *, char *, uint32_t, int32_t *) {
        // A failed "uninit" must not count as the end of the session, so the run still sends
        // "logoutserver" and tries "uninit" again.
        return RC_NOT_INIT;
    };
    EXPECT_EQ(Run({R"({"key":"loginserver","param":{}})", R"({"key":"uninit"})"}), 1);
    EXPECT_EQ(SentKeys(), (Keys{"init", "loginserver", "uninit", "logoutserver", "uninit"}));
}
