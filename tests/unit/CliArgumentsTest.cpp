// tarvo-cli's command line: options, subcommands and the commands they build, bad arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/JsonView.h"

namespace {

// What one run of the parser left behind. The status is -1 when the arguments are good and the
// options are to be used, 0 when help was asked for, and 2 when an argument is bad.
struct SParse {
    int status;
    SCliOptions options;
    std::string out, err;
};

// Runs the parser as main would. The vector is taken by value because the program's name has to be
// put in front, where argv[0] is expected. The strings themselves are not copied here, so they
// must live until the call returns.
SParse Parse(std::vector<const char *> args) {
    args.insert(args.begin(), "tarvo-cli");
    SParse parse;
    std::ostringstream out, err;
    // The parser is told where the arguments end by the count alone: no null pointer follows the
    // last one, as it would in main's argv.
    parse.status = ParseArguments(int(args.size()), args.data(), parse.options, out, err);
    parse.out = out.str();
    parse.err = err.str();
    return parse;
}

// Makes a command comparable as text. A null value stands for a job without a stop command and is
// written as "null", the word the expected tables use.
std::string Text(const Json::Value &command) {
    return command.isNull() ? "null" : CompactJson(command);
}

}  // namespace

TEST(CliArguments, LoginAndRunOptions) {
    // The last two arguments belong to no option. Both are taken as JSON commands, the second
    // although it begins with a space.
    SParse parse = Parse({"--server", "127.0.0.1:7000", "--user", "op", "--password", "pw",
                          "--balance", "--login-timeout", "3", "--debug", "--buffer", "4096",
                          "--for", "5", R"({"key":"isconnect"})", R"( {"key":"getresult"})"});
    ASSERT_EQ(parse.status, -1) << parse.err;
    const SCliOptions &options = parse.options;
    EXPECT_TRUE(options.login.bEnabled);
    EXPECT_EQ(options.login.strHost, "127.0.0.1");
    EXPECT_EQ(options.login.nPort, 7000);
    EXPECT_EQ(options.login.strUser, "op");
    EXPECT_EQ(options.login.strPassword, "pw");
    EXPECT_TRUE(options.login.bPasswordGiven);
    EXPECT_TRUE(options.login.bBalance);
    // The flag tells a timeout that was given from one that was not, so nTimeout need not have a
    // special value for that.
    EXPECT_TRUE(options.login.bTimeoutGiven);
    EXPECT_EQ(options.login.nTimeout, 3);
    EXPECT_TRUE(options.bDebug);
    EXPECT_EQ(options.nBufferSize, 4096u);
    EXPECT_EQ(options.nForSeconds, 5);
    // The commands are kept exactly as typed, leading space included, and in the order of the
    // command line.
    EXPECT_EQ(options.vecCommands,
              (std::vector<std::string>{R"({"key":"isconnect"})", R"( {"key":"getresult"})"}));
    // Jobs come only from subcommands; a JSON command does not make one.
    EXPECT_TRUE(options.vecJobs.empty());
}

TEST(CliArguments, TlsOptionsReachTheLoginCommand) {
    // The file has to exist: a path that leads nowhere is refused while parsing, as
    // BadArgumentsExplained shows.
    const std::string caFile = ::testing::TempDir() + "cli-arguments-ca.pem";
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before the parser looks for it. One line of a certificate is enough, so its contents
    // are not checked at this stage.
    std::ofstream(caFile) << "-----BEGIN CERTIFICATE-----\n";
    SParse parse = Parse({"--server", "gw.example:7000", "--user", "op", "--password", "pw",
                          "--tls", "--web-tls", "--tls-ca-file", caFile.c_str(), "--tls-name",
                          "gateway.example"});
    ASSERT_EQ(parse.status, -1) << parse.err;
    // Goes on from the options to the command built from them, so that an option which is parsed
    // but not passed on is noticed. The two switches arrive as the number 1, not as true.
    const Json::Value param = LoginCommand(parse.options.login)["param"];
    EXPECT_EQ(param["tls"], 1);
    EXPECT_EQ(param["webtls"], 1);
    EXPECT_EQ(param["tlscafile"], caFile);
    EXPECT_EQ(param["tlsname"], "gateway.example");

    // Without them the login stays plain: none of the members is sent.
    SParse plain = Parse({"--server", "gw.example:7000", "--user", "op", "--password", "pw"});
    ASSERT_EQ(plain.status, -1) << plain.err;
    const Json::Value plainParam = LoginCommand(plain.options.login)["param"];
    for (const char *member : {"tls", "webtls", "tlscafile", "tlsname"})
        EXPECT_FALSE(plainParam.isMember(member)) << member;
    std::remove(caFile.c_str());
}

// Only the program's name is passed. That is no error: the status is still -1.
TEST(CliArguments, DefaultsWithoutOptions) {
    SParse parse = Parse({});
    ASSERT_EQ(parse.status, -1);
    EXPECT_FALSE(parse.options.login.bEnabled);
    EXPECT_FALSE(parse.options.login.bPasswordGiven);
    EXPECT_FALSE(parse.options.login.bTimeoutGiven);
    EXPECT_FALSE(parse.options.bDebug);
    EXPECT_EQ(parse.options.nBufferSize, kDefaultBufferSize);
    // -1 means that no duration was given. It cannot be mistaken for a caller's value, since
    // "--for -1" is refused.
    EXPECT_EQ(parse.options.nForSeconds, -1);
    EXPECT_TRUE(parse.options.vecCommands.empty());
}

// A subcommand's word opens a job, and the options after it belong to that job until the next
// word. An option of the program may stand in between: "--server h:1" follows the options of gps
// and enables the login without ending up in the gps command. Repeated and comma-separated devices
// are gathered into one list, so "1,2" and then "3" give ["1","2","3"].
TEST(CliArguments, SubcommandsBuildTheirCommandsInOrder) {
    SParse parse = Parse({"alarms",
                          "--type",
                          "1",
                          "--id",
                          "5",
                          "--starttime",
                          "2024-05-01",
                          "--grade",
                          "2",
                          "push",
                          "gps",
                          "--device",
                          "1,2",
                          "--device",
                          "3",
                          "--area",
                          R"({"x":1})",
                          "--server",
                          "h:1",
                          "online",
                          "lastgps",
                          "--device",
                          "9",
                          "--group",
                          "4",
                          "--timeout",
                          "7",
                          "--set",
                          "extra=1",
                          "--set",
                          "note=two words",
                          "calendar",
                          "--device",
                          "BUS-101",
                          "--filetype",
                          "2",
                          "--querytime",
                          "2024-05",
                          "devonline",
                          "--device",
                          "8",
                          "devtree",
                          "--svrip",
                          "10.0.0.5",
                          "--svrport",
                          "8080",
                          "--web-user",
                          "viewer",
                          "recmonth",
                          "--terid",
                          "BUS-101",
                          "--month",
                          "2024-02",
                          "untreated",
                          "--device",
                          "BUS-101,TRK-201",
                          "--atype",
                          "3",
                          "deal",
                          "--alarm",
                          "A-17,A-18",
                          "--alarmtype",
                          "3,4",
                          "--dealtype",
                          "2",
                          "--note",
                          "driver called back",
                          "--device",
                          "BUS-101",
                          "status"});
    ASSERT_EQ(parse.status, -1) << parse.err;
    EXPECT_TRUE(parse.options.login.bEnabled);
    // A reference into parse, which therefore has to outlive the loop below.
    const std::vector<SJob> &jobs = parse.options.vecJobs;
    // Commands are compared as text, so the members must be listed in the sorted order in which
    // JsonCpp writes them. The types count as well: "--type 1" gives the number 1 but "--id 5" the
    // string "5", and "--set extra=1" gives a number where "note=two words" gives a string. The
    // month 2024-02 becomes the span from the 1st to the 29th, 2024 being a leap year.
    struct Expected {
        // Where the start command has "block", the stop command repeats its parameters and adds a
        // "timeout" of 5. The pair of "online" has empty parameters.
        const char *name, *start, *stop;
        // True in the rows that have a stop command, false in those where it is "null".
        bool follows;
    } expected[] = {
        {"alarms",
         R"({"key":"startrecvalmandquery","param":{"block":1,"grade":2,"id":"5","starttime":"2024-05-01","type":1}})",
         R"({"key":"stoprecvalm","param":{"block":1,"grade":2,"id":"5","starttime":"2024-05-01","timeout":5,"type":1}})",
         true},
        {"push", R"({"key":"startpushalm","param":{"block":1}})",
         R"({"key":"stoppushalm","param":{"block":1,"timeout":5}})", true},
        {"gps", R"({"key":"dyngpssub","param":{"area":{"x":1},"block":1,"didl":["1","2","3"]}})",
         R"({"key":"dyngpsunsub","param":{"area":{"x":1},"block":1,"didl":["1","2","3"],"timeout":5}})",
         true},
        {"online", R"({"key":"recvdevonline","param":{}})", R"({"key":"stopdevonline","param":{}})",
         true},
        {"lastgps",
         R"({"key":"getlastgps","param":{"block":1,"didl":["9"],"extra":1,"gid":"4","note":"two words","timeout":7}})",
         "null", false},
        {"calendar",
         R"({"key":"getcalendar","param":{"block":1,"devid":"BUS-101","filetype":2,"querytime":"2024-05"}})", "null",
         false},
        {"devonline", R"({"key":"getdevonline","param":{"block":1,"didl":["8"]}})", "null", false},
        {"devtree",
         R"({"key":"getdevsitetree","param":{"block":1,"svrip":"10.0.0.5","svrport":8080,"user":"viewer"}})",
         "null", false},
        {"recmonth",
         R"({"key":"query_recmonth","param":{"block":1,"endtime":"2024-02-29 23:59:59","starttime":"2024-02-01 00:00:00","terid":"BUS-101"}})",
         "null", false},
        {"untreated",
         R"({"key":"queryalm","param":{"atype":3,"block":1,"idlist":["BUS-101","TRK-201"]}})",
         "null", false},
        {"deal",
         R"({"key":"dealalarm","param":{"alarmdes":"driver called back","alarmidl":["A-17","A-18"],"alarmtype":[3,4],"block":1,"dealtype":2,"didl":["BUS-101"]}})",
         "null", false},
        {"status", R"({"key":"getsessionstate","param":{}})", "null", false},
    };
    // Asserted, because the loop uses one index for both lists and would run past the end of the
    // expected rows if there were more jobs.
    ASSERT_EQ(jobs.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].strName, expected[i].name);
        EXPECT_EQ(Text(jobs[i].jStart), expected[i].start);
        EXPECT_EQ(Text(jobs[i].jStop), expected[i].stop);
        EXPECT_EQ(jobs[i].bFollows, expected[i].follows) << expected[i].name;
    }
}

// "--no-offline" changes the command itself, from "startrecvalmandquery" to "startrecvalm".
// "--set" has the last word over what the subcommand fills in: "block" is 0 here instead of the
// usual 1.
TEST(CliArguments, AlarmsWithoutStoredAlarms) {
    SParse parse = Parse({"alarms", "--no-offline", "--set", "block=0"});
    ASSERT_EQ(parse.status, -1) << parse.err;
    // Must hold before the first job is read on the next line.
    ASSERT_EQ(parse.options.vecJobs.size(), 1u);
    EXPECT_EQ(Text(parse.options.vecJobs[0].jStart),
              R"({"key":"startrecvalm","param":{"block":0}})");
}

// The rows sit at the edges of what is accepted: port 65536 is one above the largest, "8x" has a
// character left over after its number, 99999999999 does not fit in 32 bits, "=1" has a value but
// no name, and "2024-5" lacks the second digit of its month. An option at the very end without its
// value, as in "lastgps --device", is an error too.
TEST(CliArguments, BadArgumentsExplained) {
    struct Case {
        std::vector<const char *> args;
        // Only a part of the message, so that the wording around it can change. It names the
        // option or the form that was expected.
        const char *message;
    } cases[] = {
        {{"--server", "nohost"}, "expected HOST:PORT"},
        {{"--server", ":80"}, "expected HOST:PORT"},
        {{"--server", "h:0"}, "expected HOST:PORT"},
        {{"--server", "h:65536"}, "expected HOST:PORT"},
        {{"--server", "h:8x"}, "expected HOST:PORT"},
        {{"--password", "pw", "--password-file", "f"}, "excludes"},
        {{"--json", "--quiet"}, "excludes"},
        {{"--profile", "../x"}, "a profile name"},
        {{"--profile", ".hidden"}, "a profile name"},
        {{"--buffer", "0"}, "--buffer"},
        {{"--for", "-1"}, "--for"},
        {{"--login-timeout", "0"}, "--login-timeout"},
        {{"--tls-ca-file", "/no/such/ca.pem"}, "--tls-ca-file"},
        {{"getlastgps"}, "\"getlastgps\" is neither a JSON command nor a subcommand"},
        {{"lastgps", "--device"}, "--device"},
        {{"alarms", "--type", "abc"}, "--type"},
        {{"alarms", "--type", "99999999999"}, "--type"},
        {{"gps", "--set", "novalue"}, "expected NAME=VALUE"},
        {{"gps", "--set", "=1"}, "expected NAME=VALUE"},
        {{"recmonth", "--month", "2024-13"}, "expected a month as YYYY-MM"},
        {{"recmonth", "--month", "2024-5"}, "expected a month as YYYY-MM"},
        {{"--nosuch"}, "--nosuch"},
    };
    for (const Case &c : cases) {
        SParse parse = Parse(c.args);
        // The first argument serves as the label of a failure, so a row must have at least one.
        EXPECT_EQ(parse.status, 2) << c.args[0];
        EXPECT_NE(parse.err.find(c.message), std::string::npos) << parse.err;
        // Whatever the mistake, the message also points the user to the help.
        EXPECT_NE(parse.err.find("--help"), std::string::npos) << parse.err;
    }
}

// Help is a success and not an error: the status is 0 and the text goes to the output stream,
// where the messages about bad arguments go to the error stream.
TEST(CliArguments, HelpForTheProgramAndEachSubcommand) {
    SParse program = Parse({"--help"});
    EXPECT_EQ(program.status, 0);
    for (const char *text : {"--server", "--tls", "--web-tls", "--tls-ca-file", "--tls-name",
                             "alarms", "push", "gps", "online", "lastgps", "calendar",
                             "devonline", "devtree", "recmonth", "untreated", "status",
                             "Exit status"})
        EXPECT_NE(program.out.find(text), std::string::npos) << text;
    // After a subcommand's word the same option asks for the help of that subcommand, which lists
    // its own options.
    SParse alarms = Parse({"alarms", "--help"});
    EXPECT_EQ(alarms.status, 0);
    EXPECT_NE(alarms.out.find("--no-offline"), std::string::npos) << alarms.out;
}
