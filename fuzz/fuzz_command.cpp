// The command entry: any text, with any output buffer and handle, before "init" and after it.
// Every call returns one of the library's result codes, writes nothing outside the buffer it
// was given, and no secret member of "param" reaches the debug channel.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzSetup.h"
#include "commands/CommandTable.h"
#include "support/Json.h"
#include "tarvo/TarvoLib.h"

namespace {

// The commands of the table that run: none of them reaches a server at an address the input
// names, so the fuzzer stays off the network; "init" and "uninit" are the harness's own.
// Names the table does not know all run.
const char *const kRunnable[] = {
    "isconnect",       "logoutserver", "sendmsg",       "addalmsub",   "delalmsub",
    "dealalarm",       "queryalmsub",  "startrecvalm",  "startrecvalmandquery",
    "stoprecvalm",     "stoppushalm",  "startpushalm",  "queryofflinealm",
    "dyngpssub",       "dyngpsunsub",  "closehandle",   "getresult",   "getcalendar",
    "getlastgps",      "recvdevonline", "stopdevonline", "getdevonline"};
// The web queries run too when "param" names no server ("svrip"): the address then comes from
// the session's service table, which stays empty as the harness never logs in, so each
// request fails at once and goes nowhere.
const char *const kWebQueries[] = {
    "queryalm",         "historyalmquery",  "getalmdealreason", "GetClientStrategy",
    "getdevsitetree",   "getbalanceinfo",   "getloginkey",      "query_bbrecexist",
    "query_bbrecmonth", "query_bbexist",    "query_recexist",   "query_bbmonth",
    "query_recmonth",   "query_recfile",    "query_bbdetail",   "query_bbcasedetail",
    "query_bbeventtime"};

template <size_t N>
bool Names(const char *const (&names)[N], const std::string &name) {
    return std::find_if(std::begin(names), std::end(names),
                        [&](const char *listed) { return name == listed; }) != std::end(names);
}

const int32_t kResultCodes[] = {
    RC_OK,         RC_NO_MEMORY,     RC_LOGIN_REJECTED, RC_FAILED,        RC_BAD_COMMAND,
    RC_NO_RESULT,  RC_BAD_HANDLE,    RC_BUFFER_SMALL,   RC_NOT_INIT,      RC_NOT_CONNECTED,
    RC_CONNECTING, RC_TIMEOUT,       RC_PARSE_ERROR,    RC_REQUEST_FAILED, RC_BAD_RESPONSE,
    RC_IN_CALLBACK};

// Lines also come from the sweep thread.
std::mutex g_linesLock;
std::vector<std::string> g_lines;

void KeepLine(void *, const char *line) {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.emplace_back(line);
}

std::vector<std::string> TakeLines() {
    std::lock_guard<std::mutex> guard(g_linesLock);
    std::vector<std::string> lines;
    lines.swap(g_lines);
    return lines;
}

bool Runnable(const Json::Value &command) {
    const Json::Value &key = MemberOf(command, "key");
    if (!key.isString()) return true;
    const std::string name = key.asString();
    if (!FindCommand(name) || Names(kRunnable, name)) return true;
    return Names(kWebQueries, name) && !FindMember(ParamOf(command), "svrip");
}

bool IsSecretName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name == "password" || name == "pass" || name == "key";
}

// The secret texts of "param" that the check can judge: long enough, written once in a text
// without escapes, so that nowhere else may it show.
std::vector<std::string> JudgedSecrets(const std::string &text, const Json::Value &command) {
    std::vector<std::string> secrets;
    const Json::Value &param = MemberOf(command, "param");
    if (!param.isObject() || text.find('\\') != std::string::npos) return secrets;
    for (const std::string &name : param.getMemberNames()) {
        if (!IsSecretName(name) || !param[name].isString()) continue;
        const std::string value = param[name].asString();
        const size_t first = text.find(value);
        if (value.size() >= 6 && first != std::string::npos &&
            text.find(value, first + 1) == std::string::npos)
            secrets.push_back(value);
    }
    return secrets;
}

void RunOnce(const std::string &text, const std::vector<std::string> &secrets, size_t outSize,
             bool bHandle, uint32_t handle, bool bExtra) {
    // Exactly the size given: ASan sees any byte written past it.
    std::unique_ptr<char[]> out(outSize ? new char[outSize]() : nullptr);
    uint32_t ret = handle;
    int32_t extra = 0;
    TakeLines();
    const int32_t rc = TARVO_JsonCommand(text.c_str(), bHandle ? &ret : nullptr, out.get(),
                                         uint32_t(outSize), bExtra ? &extra : nullptr);
    FUZZ_CHECK(std::find(std::begin(kResultCodes), std::end(kResultCodes), rc) !=
               std::end(kResultCodes));
    if (rc == RC_OK && outSize && out[0]) FUZZ_CHECK(memchr(out.get(), 0, outSize) != nullptr);
    for (const std::string &line : TakeLines())
        for (const std::string &secret : secrets)
            FUZZ_CHECK(line.find(secret) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    TARVO_SetDebugSink(&KeepLine, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t outSize = input.ConsumeIntegralInRange<size_t>(0, 2048);
    const bool bHandle = input.ConsumeBool();
    const uint32_t handle = input.ConsumeIntegral<uint32_t>();
    const bool bExtra = input.ConsumeBool();
    // The entry reads up to the first zero, and so does the judge.
    const std::string text = input.ConsumeRemainingBytesAsString().c_str();

    Json::Value command;
    if (ParseJson(text, command) && !Runnable(command)) return -1;  // kept out of the corpus
    const std::vector<std::string> secrets = JudgedSecrets(text, command);

    RunOnce(text, secrets, outSize, bHandle, handle, bExtra);
    FUZZ_CHECK(TARVO_JsonCommand("{\"key\":\"init\"}", nullptr, nullptr, 0, nullptr) == RC_OK);
    RunOnce(text, secrets, outSize, bHandle, handle, bExtra);
    FUZZ_CHECK(TARVO_JsonCommand("{\"key\":\"uninit\"}", nullptr, nullptr, 0, nullptr) == RC_OK);
    return 0;
}
