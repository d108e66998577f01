// What tarvo-cli shows: result names, callbacks, alarm records, debug lines, masked secrets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CallbackFormat.h"
#include "cli/CommandBuilder.h"
#include "cli/DeviceTree.h"
#include "cli/JsonView.h"
#include "cli/Printer.h"
#include "cli/ResultCodes.h"
#include "cli/Secrets.h"
#include "tarvo/TarvoLib.h"

namespace {

// The first four values are hour, minute, second and millisecond, which the callback header prints
// padded as 09:05:07.042. The date and the offset of -150 minutes follow, and no text expected in
// this file shows them.
const SClockTime kTime = {9, 5, 7, 42, 2024, 5, 1, -150};

// Passes size() + 1 so that the count includes the terminating zero. The formatter has to drop
// that zero, or it would turn up in the printed text.
std::string Callback(int32_t kind, const std::string &data) {
    return FormatCallback(kTime, kind, data.c_str(), int32_t(data.size() + 1));
}

// EXPECT_TRUE records a parse failure but does not stop the test, so the caller still gets a value
// back, and a later comparison may fail as well. Look at the first failure.
Json::Value Parsed(const std::string &text) {
    Json::Value value;
    EXPECT_TRUE(ParseJsonText(text, value)) << text;
    return value;
}

}  // namespace

TEST(CliResultCodes, EveryLibraryCodeHasItsNameAndMeaning) {
    struct Case {
        int32_t code;
        const char *name;
    } cases[] = {
        {RC_OK, "RC_OK"},
        {RC_NO_MEMORY, "RC_NO_MEMORY"},
        {RC_LOGIN_REJECTED, "RC_LOGIN_REJECTED"},
        {RC_FAILED, "RC_FAILED"},
        {RC_BAD_COMMAND, "RC_BAD_COMMAND"},
        {RC_NO_RESULT, "RC_NO_RESULT"},
        {RC_BAD_HANDLE, "RC_BAD_HANDLE"},
        {RC_BUFFER_SMALL, "RC_BUFFER_SMALL"},
        {RC_NOT_INIT, "RC_NOT_INIT"},
        {RC_NOT_CONNECTED, "RC_NOT_CONNECTED"},
        {RC_CONNECTING, "RC_CONNECTING"},
        {RC_TIMEOUT, "RC_TIMEOUT"},
        {RC_PARSE_ERROR, "RC_PARSE_ERROR"},
        {RC_REQUEST_FAILED, "RC_REQUEST_FAILED"},
        {RC_BAD_RESPONSE, "RC_BAD_RESPONSE"},
        {RC_IN_CALLBACK, "RC_IN_CALLBACK"},
    };
    // ResultCodeName gives the bare name, and DescribeResult puts the number before it and a
    // meaning after it. ASSERT_NE ends the test at the first code without a name.
    for (const Case &c : cases) {
        ASSERT_NE(ResultCodeName(c.code), nullptr) << c.code;
        EXPECT_STREQ(ResultCodeName(c.code), c.name);
        const std::string prefix = std::to_string(c.code) + " " + c.name + ": ";
        const std::string text = DescribeResult(c.code);
        // rfind with position 0 can match at the start alone, so this is a "starts with" check and
        // a prefix further along does not count.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        // The meaning has to be longer than ten characters. A code that was given a name but no
        // explanation fails here.
        EXPECT_GT(text.size(), prefix.size() + 10) << text;
    }
    // One line is compared in full, which pins the number 206 as well as the wording. A renumbered
    // code would pass the loop above, since that builds its prefix from the constant.
    EXPECT_EQ(DescribeResult(RC_TIMEOUT), "206 RC_TIMEOUT: timed out: no answer came in time");
}

TEST(CliResultCodes, OtherValuesAreThePlatformsOwnErrorcode) {
    // A null name is how a caller tells a library code from any other number. The samples include
    // a small value, a large one and a negative one, and DescribeResult must still give a sentence
    // for each.
    for (int32_t code : {4, 25, 600, -1}) {
        EXPECT_EQ(ResultCodeName(code), nullptr);
        EXPECT_EQ(DescribeResult(code),
                  std::to_string(code) + ": the platform answered with this errorcode");
    }
}

TEST(CliCallbackFormat, HeaderNamesTheKindAtItsTime) {
    struct Case {
        int32_t kind;
        const char *header;
    } cases[] = {
        {1, "09:05:07.042 callback 1 connection broken\n"},
        {2, "09:05:07.042 callback 2 connected\n"},
        {4, "09:05:07.042 callback 4 login accepted\n"},
        {100, "09:05:07.042 callback 100 callback thread started\n"},
        {101, "09:05:07.042 callback 101 callback thread ending\n"},
        {55, "09:05:07.042 callback 55 unknown kind\n"},
    };
    // Null data of size 0 gives the header line alone, with no empty data line below it. Kind 55
    // has no name, yet it is still printed with its number.
    for (const Case &c : cases) EXPECT_EQ(FormatCallback(kTime, c.kind, nullptr, 0), c.header);
    EXPECT_STREQ(CallbackKindName(3), "login refused or timed out");
    EXPECT_STREQ(CallbackKindName(6), "alarm notice");
    EXPECT_STREQ(CallbackKindName(10), "result");
    EXPECT_STREQ(CallbackKindName(11), "device online");
    EXPECT_STREQ(CallbackKindName(12), "operator notice");
}

TEST(CliCallbackFormat, JsonDataIndentedUnderTheHeader) {
    // The data ends in a newline and Callback adds the counted zero. Neither leaves a blank line
    // at the end, and each line of the indented JSON is moved two more spaces to the right.
    EXPECT_EQ(Callback(10, "{\"key\":\"getlastgps\",\"response\":{\"errorcode\":0}}\n"),
              "09:05:07.042 callback 10 result\n"
              "  {\n"
              "    \"key\" : \"getlastgps\",\n"
              "    \"response\" : \n"
              "    {\n"
              "      \"errorcode\" : 0\n"
              "    }\n"
              "  }\n");
    // Data that is not JSON is shown as it came; only the given bytes count.
    const char bytes[] = "plain text and more";
    // The size of 10 ends just after "plain text" and there is no zero within it. The formatter
    // must go by the count, because reading on to the zero would show " and more".
    EXPECT_EQ(FormatCallback(kTime, 12, bytes, 10),
              "09:05:07.042 callback 12 operator notice\n"
              "  plain text\n");
}

TEST(CliCallbackFormat, AlarmRecordsReadAtAGlance) {
    // The three entries cover a full record, a sparse one and a plain number. The alarm type may
    // be a number or a string. Members without a place on the summary line, even a misspelt one
    // such as "cmdype", are listed below it in name order so that nothing is lost.
    const std::string records =
        "[{\"alarmid\":\"A-17\",\"alarmtype\":3,\"devid\":\"1001\",\"time\":\"2024-05-01 "
        "10:00:00\",\"gps\":{\"lat\":22.5},\"cmdype\":1,\"y\":2},"
        "{\"devid\":\"1002\",\"alarmtype\":\"9\"},7]\n";
    EXPECT_EQ(Callback(5, records),
              "09:05:07.042 callback 5 alarm records\n"
              "  3 records\n"
              "  #1  2024-05-01 10:00:00  device 1001  type 3  id A-17\n"
              "      cmdype: 1\n"
              "      gps: {\"lat\":22.5}\n"
              "      y: 2\n"
              "  #2  -  device 1002  type 9  id -\n"
              "  #3  not a record: 7\n");
    // A single object counts as one record without an array around it. A null member prints as
    // "-", the same mark that stands for a missing time, type or id.
    EXPECT_EQ(Callback(7, "{\"devid\":\"5\",\"alarm\":null}"),
              "09:05:07.042 callback 7 alarm records, class 0\n"
              "  1 record\n"
              "  #1  -  device 5  type -  id -\n"
              "      alarm: -\n");
    // Anything but records stays plain JSON.
    EXPECT_EQ(Callback(5, "42"), "09:05:07.042 callback 5 alarm records\n  42\n");
}

TEST(CliCallbackFormat, SecretsInCallbackDataAreMasked) {
    // The login key arrives under the ordinary name "data", so masking it depends on the "key"
    // beside the response. The names "password" and "pass" are masked inside a nested object too.
    // Both texts are joined so that one search covers them.
    const std::string shown =
        Callback(10,
                 "{\"key\":\"getloginkey\",\"response\":{\"data\":\"K-secret\",\"errorcode\":0}}") +
        Callback(3, "{\"errorcode\":2,\"user\":{\"password\":\"pw-secret\",\"pass\":\"p2\"}}");
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("p2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"data\" : \"***\""), std::string::npos) << shown;
}

TEST(CliCallbackFormat, DebugLineOnOneLine) {
    // Leading line breaks and carriage returns go, and the text ends in exactly one newline. A
    // newline in the middle stays, as the second case shows. Empty and null input both give a
    // single newline.
    EXPECT_EQ(FormatDebugLine("\nTarvo - JsonCommand:{\"key\":\"init\"}\n"),
              "Tarvo - JsonCommand:{\"key\":\"init\"}\n");
    EXPECT_EQ(FormatDebugLine("\nTarvo - \r\nRun connect thread!\n"),
              "Tarvo - \nRun connect thread!\n");
    EXPECT_EQ(FormatDebugLine("\r\n"), "\n");
    EXPECT_EQ(FormatDebugLine(nullptr), "\n");
}

TEST(CliDeviceTree, GroupsWithTheirDevicesBelowThem) {
    // The input mixes whole entries with odd ones: a group without a name, a device whose gid
    // matches no group, and entries that are not objects.
    const Json::Value result = Parsed(R"({"errorcode":0,"response":null,
        "group":[{"gid":"north","name":"North depot"},{"gid":"south"},7],
        "device":[{"devid":"B-1","name":"bus","gid":"north"},{"devid":"B-2","gid":"north"},
                  {"devid":"C-3","gid":"gone"},"odd"]})");
    // The counts take in the odd entries, hence 3 groups and 4 devices. A group without a name is
    // shown by its gid. C-3 names the group "gone", which is not listed, so it goes under "in no
    // group" with the entry that is not an object.
    EXPECT_EQ(FormatDeviceTree(result),
              "3 groups, 4 devices\n"
              "North depot (north)\n"
              "  B-1  bus\n"
              "  B-2\n"
              "south\n"
              "  no devices\n"
              "not a group: 7\n"
              "in no group\n"
              "  C-3\n"
              "  \"odd\"\n");
    // Failures and the terminal page are shown as they are.
    for (const char *other : {R"({"errorcode":208,"errorsource":"x"})",
                              R"({"errorcode":0,"device":"<terminals/>"})", "[]"})
        EXPECT_EQ(FormatDeviceTree(Parsed(other)), "") << other;
}

TEST(CliPrinter, ControlBytesCannotReachTheTerminal) {
    std::ostringstream out, err;
    CPrinter printer(out, err);
    // Escape, carriage return and delete become visible \x text, while tab and newline pass
    // through because ordinary output needs them.
    printer.Out("a\x1b[2Jb\tc\r\x7f\n");
    // The length 4 is given because the text holds a zero byte. Built from the bare literal, the
    // string would end after "z" and the zero would not be tested.
    printer.Err(std::string("z\0y\n", 4));
    EXPECT_EQ(out.str(), "a\\x1b[2Jb\tc\\x0d\\x7f\n");
    EXPECT_EQ(err.str(), "z\\x00y\n");
}

TEST(CliPrinter, BlocksFromTwoThreadsStayWhole) {
    std::ostringstream out, err;
    CPrinter printer(out, err);
    // Each block is two lines of 300 letters, 602 bytes in all. With two lines, a printer that
    // locks per line instead of per call would be caught when the other thread's line falls
    // between them.
    const std::string first = std::string(300, 'a') + "\n" + std::string(300, 'a') + "\n";
    const std::string second = std::string(300, 'b') + "\n" + std::string(300, 'b') + "\n";
    auto write = [&printer](const std::string &block) {
        for (int i = 0; i < 2000; ++i) printer.Out(block);
    };
    std::thread other(write, second);
    write(first);
    // The join has to come before the text is read, since the thread writes to the stream through
    // a reference to the printer.
    other.join();
    const std::string text = out.str();
    // Checks that no write was lost: 2000 * (602 + 602) = 2408000 bytes.
    ASSERT_EQ(text.size(), 2000 * (first.size() + second.size()));
    // The first letter tells whose block starts here. The whole block must then follow before the
    // position moves on by its length, so a mixed block fails at the place where it was cut.
    for (size_t at = 0; at < text.size();) {
        const std::string &block = text[at] == 'a' ? first : second;
        ASSERT_EQ(text.compare(at, block.size(), block), 0) << "cut at " << at;
        at += block.size();
    }
}

// Secrets are found at any depth, also inside arrays. "key" is a secret within "param", while the
// outer "key" names the command and must stay readable. The returned flag says whether anything
// was replaced.
TEST(CliSecrets, CommandSecretsMasked) {
    struct Case {
        const char *command;
        const char *shown;
        bool masked;
    } cases[] = {
        {R"({"key":"loginserver","param":{"password":"pw","username":"op"}})",
         R"({"key":"loginserver","param":{"password":"***","username":"op"}})", true},
        {R"({"key":"query_recmonth","param":{"key":"web-key","terid":"T"}})",
         R"({"key":"query_recmonth","param":{"key":"***","terid":"T"}})", true},
        {R"({"key":"x","param":{"list":[{"pass":"p"}]}})",
         R"({"key":"x","param":{"list":[{"pass":"***"}]}})", true},
        {R"({"key":"getlastgps","param":{"didl":["1"]}})",
         R"({"key":"getlastgps","param":{"didl":["1"]}})", false},
        {R"([1,{"password":"pw"}])", R"([1,{"password":"***"}])", true},
    };
    for (const Case &c : cases) {
        Json::Value command;
        ASSERT_TRUE(ParseJsonText(c.command, command)) << c.command;
        EXPECT_EQ(MaskCommandSecrets(command), c.masked) << c.command;
        EXPECT_EQ(CompactJson(command), c.shown);
    }
}

TEST(CliSecrets, ResultSecretsMasked) {
    Json::Value key;
    ASSERT_TRUE(ParseJsonText(R"({"data":"K","errorcode":0})", key));
    // Takes its copy before the masking, because MaskResultSecrets changes the value in place. The
    // same "data" is then a secret for one command and plain for the other.
    Json::Value other = key;
    MaskResultSecrets("getloginkey", key);
    MaskResultSecrets("getbalanceinfo", other);
    EXPECT_EQ(CompactJson(key), R"({"data":"***","errorcode":0})");
    EXPECT_EQ(CompactJson(other), R"({"data":"K","errorcode":0})");
}

// The last three lines are cut off and do not parse, so the decision cannot rest on parsed JSON
// alone. An unfinished line without a secret is kept, and one with a secret is refused, because a
// mistyped login would otherwise stay in the history.
TEST(CliSecrets, HistoryKeepsNoSecret) {
    struct Case {
        const char *line;
        bool kept;
    } cases[] = {
        {R"({"key":"getlastgps","param":{"didl":["1"]}})", true},
        {R"({"key":"loginserver","param":{"password":"pw"}})", false},
        {R"({"key":"query_bbmonth","param":{"key":"k"}})", false},
        {R"({"key":"getlastgps","param":{"didl":[)", true},
        {R"({"key":"loginserver","param":{"password":"pw")", false},
        {R"({"key":"query_bbmonth","param":{"key":"k")", false},
    };
    for (const Case &c : cases) EXPECT_EQ(MayKeepInHistory(c.line), c.kept) << c.line;
}

TEST(CliCommands, CommandsThatTakeACallbackGetTheCliOne) {
    // Above INT32_MAX and within 32 bits: a pointer of every width, never taken as signed.
    const uintptr_t callback = uintptr_t(0x87654321u), user = 77;
    struct Case {
        const char *text;
        const char *sent;  // null: sent as given
    } cases[] = {
        {R"({"key":"getlastgps","param":{"didl":["1"]}})",
         R"({"key":"getlastgps","param":{"callback":2271560481,"didl":["1"],"userdata":77}})"},
        {R"({"key":"recvdevonline"})",
         R"({"key":"recvdevonline","param":{"callback":2271560481,"userdata":77}})"},
        {R"({"key":"loginserver","param":null})",
         R"({"key":"loginserver","param":{"callback":2271560481,"userdata":77}})"},
        {R"({"key":"getlastgps","param":{"callback":0}})", nullptr},
        {R"({"key":"getlastgps","param":7})", nullptr},
        {R"({"key":"init"})", nullptr},
        {R"({"key":"getresult","param":{"handle":5}})", nullptr},
        {R"({"key":"closehandle","param":{"handle":5}})", nullptr},
        {R"({"key":"isconnect"})", nullptr},
        {R"({"key":"logoutserver"})", nullptr},
        {R"({"key":"uninit"})", nullptr},
        {R"({"param":{}})", nullptr},
        {R"([{"key":"getlastgps"}])", nullptr},
        {R"({"key":"getlastgps",)", nullptr},
    };
    for (const Case &c : cases) {
        const SPreparedCommand prepared = PrepareCommand(c.text, callback, user);
        // Where "sent" is null the text must come back byte for byte, including input that is not
        // JSON, so that the library itself can judge it.
        EXPECT_EQ(prepared.strText, c.sent ? c.sent : c.text);
        EXPECT_FALSE(prepared.bHasPayload);
    }
    const SPreparedCommand broken = PrepareCommand("{\"key\":\"x\",", callback, user);
    // The text is 11 characters long, so column 12 is the place just after its end, where the
    // parser still expected a member.
    EXPECT_EQ(broken.strEcho.rfind("(not JSON: line 1, column 12: ", 0), 0u) << broken.strEcho;
    EXPECT_EQ(broken.strKey, "");
    // What is shown is the command as given, its secrets masked.
    const SPreparedCommand login = PrepareCommand(
        R"({"key":"loginserver","param":{"password":"pw","svrip":"h"}})", callback, user);
    EXPECT_EQ(login.strKey, "loginserver");
    EXPECT_EQ(login.strEcho, R"({"key":"loginserver","param":{"password":"***","svrip":"h"}})");
    // The text to send keeps the real password and gains the callback. Masking the same value that
    // is sent would make the login fail.
    EXPECT_NE(login.strText.find("\"password\":\"pw\""), std::string::npos);
}

TEST(CliCommands, SendmsgSendsItsPayload) {
    const SPreparedCommand text =
        PrepareCommand(R"({"key":"sendmsg","payload":"raw bytes","param":{"svrid":3}})", 0, 0);
    EXPECT_TRUE(text.bHasPayload);
    // The explicit length keeps the zero in the expected text: nine letters and spaces plus the
    // zero make 10. A string payload is sent without its JSON quotes.
    EXPECT_EQ(text.strPayload, std::string("raw bytes\0", 10));
    const SPreparedCommand json = PrepareCommand(
        R"({"key":"sendmsg","payload":{"module":"m","operation":"o"},"param":{"svrid":3}})", 0, 0);
    // An object payload is sent as compact JSON, here 30 characters plus the terminating zero.
    EXPECT_EQ(json.strPayload, std::string("{\"module\":\"m\",\"operation\":\"o\"}\0", 31));
    EXPECT_FALSE(PrepareCommand(R"({"key":"sendmsg","param":{"svrid":3}})", 0, 0).bHasPayload);
}

TEST(CliCommands, LoginCommandFromTheOptions) {
    SLoginOptions login;
    login.strHost = "127.0.0.1";
    login.nPort = 7001;
    login.strUser = "op";
    login.strPassword = "pw";
    // The default options give "conntype" 0 and no TLS members. Host and port go into separate
    // members, with the port as a number.
    EXPECT_EQ(CompactJson(LoginCommand(login)),
              R"({"key":"loginserver","param":{"conntype":0,"password":"pw",)"
              R"("svrip":"127.0.0.1","svrport":7001,"username":"op"}})");
    // The balance option changes "conntype" from 0 to 1 and leaves the other members as they were.
    login.bBalance = true;
    EXPECT_EQ(CompactJson(LoginCommand(login)),
              R"({"key":"loginserver","param":{"conntype":1,"password":"pw",)"
              R"("svrip":"127.0.0.1","svrport":7001,"username":"op"}})");
}
