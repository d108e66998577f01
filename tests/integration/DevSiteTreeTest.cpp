// "getdevsitetree" against the simulator's organisation tree: both modes, the address and
// credential rules, what the server receives, disturbed answers, and closing while a query is
// in flight.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "common/SessionOptionsKit.h"
#include "common/WebClosedPort.h"
#include "common/WebSimFixture.h"
#include "handlers/HandlerRegistry.h"
#include "web/SimOrgTreeService.h"
#include "web/SimWebPlan.h"

namespace {

// Runs "getdevsitetree" against a simulated web side and compares the result with what the tree
// service holds and with the requests that were received. In normal mode the query asks "/key" for
// a key, then fetches groups and devices with it; in platform mode it makes a single request for a
// page of text. Most tests build a "param" and run it blocking. Plans set for a path stay in force
// until they are set again, and recorded requests pile up, so a test with several runs remembers
// where its own begin.
SSimFleet SmallFleet() {
    SSimFleet fleet;
    fleet.vecUsers = {"alice"};
    // The "south" group is empty and CAR-3 belongs to no group, so both cases are part of the
    // lists that the tests compare.
    fleet.vecGroups = {{"north", "North depot", {"BUS-1", "BUS-2"}}, {"south", "South", {}}};
    fleet.vecDevices = {{"BUS-1", "bus one", 1, {}}, {"BUS-2", "bus two", 0, {}},
                        {"CAR-3", "loose car", 1, {}}};
    return fleet;
}

// Leaves the delay at its default; a test that wants a late answer sets nDelayMs on the returned
// plan.
SSimWebPlan PlanOf(ESimWebMode mode, int errorCode = 0) {
    SSimWebPlan plan;
    plan.mode = mode;
    plan.nErrorCode = errorCode;
    return plan;
}

class DevSiteTreeTest : public WebSimFixture {
protected:
    void SetUp() override {
        // The base goes first because the tree service is built on its web side and dereferences
        // its m_pKeys.
        WebSimFixture::SetUp();
        m_pTree.reset(new CSimOrgTreeService(m_web, *m_pKeys));
        m_pTree->SetFleet(SmallFleet());
    }

    // "param" naming the simulator's web side and the fixture's user; `extra` adds or replaces.
    Json::Value Param(const Json::Value &extra = Json::Value(Json::objectValue)) {
        Json::Value param(Json::objectValue);
        param["svrip"] = "127.0.0.1";
        param["svrport"] = m_web.Port();
        param["user"] = kUser;
        param["pass"] = kPassword;
        // Copied last so that `extra` wins: {"platmode":1,"pass":"wrong"} adds the mode and
        // replaces the fixture's password.
        for (const std::string &name : extra.getMemberNames()) param[name] = extra[name];
        return param;
    }

    static std::string Command(const Json::Value &param) {
        Json::Value command(Json::objectValue);
        command["key"] = "getdevsitetree";
        command["param"] = param;
        return WriteCompactJson(command);
    }

    // Runs the command waiting for its result; the result text parsed into `result`.
    int32_t Blocking(Json::Value param, Json::Value &result, int32_t *pnExtra = nullptr) {
        // `param` is a copy, so "block" does not get into the caller's object, which can be used
        // for a call by handle afterwards.
        param["block"] = 1;
        char out[8192] = "";
        const int32_t code = RunCommand(Command(param), out, sizeof out, pnExtra);
        result = JsonOf(out);
        return code;
    }

    // The requests the web side received from index `first` on.
    std::vector<SSimWebRequest> RequestsFrom(size_t first) {
        std::vector<SSimWebRequest> all = m_web.Requests();
        // The start is held to the size, as an iterator past the end would be undefined. With five
        // requests and `first` 3 the last two are returned, with `first` 5 none.
        return std::vector<SSimWebRequest>(all.begin() + std::min(first, all.size()), all.end());
    }

    std::unique_ptr<CSimOrgTreeService> m_pTree;
};

}  // namespace

TEST_F(DevSiteTreeTest, NormalModeLogsInThenFetchesGroupsAndDevicesWithTheKey) {
    Json::Value result;
    int32_t extra = 0;
    ASSERT_EQ(Blocking(Param(), result, &extra), RC_OK);
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(result["errorcode"], 0);
    EXPECT_EQ(result["group"], m_pTree->Groups());
    EXPECT_EQ(result["device"], m_pTree->Devices());
    // isMember has to be asked first: operator[] on a non-const value adds a missing member as
    // null, so the second half alone would pass without any "response".
    EXPECT_TRUE(result.isMember("response") && result["response"].isNull());

    const std::vector<SSimWebRequest> requests = m_web.Requests();
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(m_pKeys->Keys().size(), 1u);
    // The key is made up during the run, so it is read back from the key service. There is just
    // one, which both list requests must carry.
    const std::string key = m_pKeys->Keys()[0];
    const std::vector<std::pair<std::string, std::multimap<std::string, std::string>>> expected = {
        {"/key", {{"username", kUser}, {"password", kPassword}}},
        {"/center/group", {{"key", key}}},
        {"/center/device", {{"key", key}}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].strMethod, "GET");
        EXPECT_EQ(requests[i].strPath, expected[i].first);
        // The whole parameter set is compared, so an additional or repeated parameter fails as
        // well, such as the user name sent along with the key.
        EXPECT_EQ(requests[i].params, expected[i].second);
    }
}

// The group list's code goes before the device list's: 5 and 7 together give 5, and 7 comes
// through only when the groups were answered normally.
TEST_F(DevSiteTreeTest, ServiceCodesOfTheTwoListsGroupFirst) {
    struct Case {
        SSimWebPlan group, device;
        int32_t code;
    } cases[] = {
        {PlanOf(SIM_WEB_ERROR, 5), PlanOf(SIM_WEB_NOW), 5},
        {PlanOf(SIM_WEB_NOW), PlanOf(SIM_WEB_ERROR, 7), 7},
        {PlanOf(SIM_WEB_ERROR, 5), PlanOf(SIM_WEB_ERROR, 7), 5},
    };
    for (const Case &c : cases) {
        // Both paths are set in every round, so no plan is left over from the row before.
        m_web.Plans().Set(kSimGroupPath, c.group);
        m_web.Plans().Set(kSimDevicePath, c.device);
        Json::Value result;
        EXPECT_EQ(Blocking(Param(), result), c.code);
        EXPECT_EQ(result["errorcode"], c.code);
        // A list the service did not send comes back null, the other one as sent.
        EXPECT_EQ(result["group"], c.group.mode == SIM_WEB_NOW ? m_pTree->Groups() : Json::Value());
        EXPECT_EQ(result["device"],
                  c.device.mode == SIM_WEB_NOW ? m_pTree->Devices() : Json::Value());
    }
}

TEST_F(DevSiteTreeTest, RefusedLoginIsTheServicesAnswerAndAUserWithoutPassSendsNoPassword) {
    // Bob's password is empty while the session holds another user's. If that one were filled in
    // for the missing "pass", the request would show it in its "password" parameter.
    m_pKeys->AddUser("bob", "");
    // "user" without "pass": the session's password is not sent along.
    SetCredentials(GetTarvo(), kUser, kPassword);
    Json::Value param = Param();
    param["user"] = "bob";
    param.removeMember("pass");
    Json::Value result;
    ASSERT_EQ(Blocking(param, result), RC_OK);
    ASSERT_EQ(m_web.Requests().size(), 3u);
    EXPECT_EQ(m_web.Requests()[0].Param("password"), "");

    // Emptied so that the message looked for below can only come from the refused login.
    m_capture.Clear();
    param["pass"] = "wrong";
    const size_t first = m_web.Requests().size();
    EXPECT_EQ(Blocking(param, result), SIM_KEY_BAD_CREDENTIALS);
    EXPECT_EQ(result["errorcode"], SIM_KEY_BAD_CREDENTIALS);
    EXPECT_EQ(result["errorcause"], "wrong user name or password");
    EXPECT_TRUE(m_capture.Contains("GetDevSite - login failed!"));
    // After the refusal only the login request has been made; neither list is asked for without a
    // key.
    EXPECT_EQ(RequestsFrom(first).size(), 1u);
}

TEST_F(DevSiteTreeTest, PlatformModePageLongerThan139CharactersIsTheDeviceList) {
    Json::Value result;
    ASSERT_EQ(Blocking(Param(JsonOf(R"({"platmode":1})")), result), RC_OK);
    EXPECT_EQ(result["device"], m_pTree->TerminalPage(kUser, kPassword));
    ASSERT_EQ(m_web.Requests().size(), 1u);
    const SSimWebRequest request = m_web.Requests()[0];
    EXPECT_EQ(request.strMethod, "GET");
    EXPECT_EQ(request.strPath, kSimTerminalPath);
    const std::multimap<std::string, std::string> params = {{"username", kUser},
                                                            {"userpassword", kPassword}};
    EXPECT_EQ(request.params, params);

    // Length alone decides here: 139 times "x" gives code 3, while 140 times "x" is returned as
    // the device list although it lists nothing.
    struct Case {
        size_t length;
        int32_t code;
    } cases[] = {{139, 3}, {140, 0}};
    for (const Case &c : cases) {
        SSimWebAnswer page;
        page.strContentType = "text/plain";
        page.strBody = std::string(c.length, 'x');
        m_web.SetAnswer("GET", kSimTerminalPath, page);
        EXPECT_EQ(Blocking(Param(JsonOf(R"({"platmode":1})")), result), c.code) << c.length;
        // On success the page text is handed on unchanged. On failure the whole object is
        // compared, so a "device" member left in it would fail too.
        if (c.code == 0)
            EXPECT_EQ(result["device"], page.strBody);
        else
            EXPECT_EQ(result, JsonOf(R"({"errorcode":3,"errorcause":"get device failed!",
                                          "response":null})"));
    }
}

TEST_F(DevSiteTreeTest, PlatformModeRefusalFailureAndChunkedPage) {
    Json::Value result;
    // The service's refusal is a short page.
    EXPECT_EQ(Blocking(Param(JsonOf(R"({"platmode":1,"pass":"wrong"})")), result), 3);
    EXPECT_EQ(result["errorcause"], "get device failed!");

    // A page that arrives in chunks must be put together before its length is judged and its text
    // returned.
    m_web.Plans().Set(kSimTerminalPath, PlanOf(SIM_WEB_CHUNKED));
    EXPECT_EQ(Blocking(Param(JsonOf(R"({"platmode":1})")), result), RC_OK);
    EXPECT_EQ(result["device"], m_pTree->TerminalPage(kUser, kPassword));

    // Only the port differs from the calls above, so the failure comes from the connection and
    // gives 208 instead of the 3 of a short page.
    WebClosedPort closed;
    Json::Value param = Param(JsonOf(R"({"platmode":1})"));
    param["svrport"] = closed.Port();
    EXPECT_EQ(Blocking(param, result), RC_REQUEST_FAILED);
    EXPECT_EQ(result, JsonOf(R"({"errorcode":208,"errorcause":"get failed!","response":null})"));
}

TEST_F(DevSiteTreeTest, AddressIsTheGivenPairElseTheDataServiceOfTheTable) {
    // Taken before the failing command, to show that a query without an address leaves no handler
    // behind.
    const size_t live = GetHandlerRegistry().LiveCount();
    Json::Value result;
    // No table yet, and only half an address given.
    EXPECT_EQ(Blocking(JsonOf(R"({"svrip":"127.0.0.1"})"), result), RC_FAILED);
    EXPECT_TRUE(m_capture.Contains("Can't get addrdata address information!"));
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), live);
    // A host that would bring its own path or query along is refused.
    for (const char *host : {"127.0.0.1/center/device?key=x#", "127.0.0.1:1", "", "a b"}) {
        // Pasted into a URL as it stands, the first host would turn the real path into a fragment
        // behind its "#", and the second would bring its own port.
        Json::Value param = Param();
        param["svrip"] = host;
        EXPECT_EQ(Blocking(param, result), RC_BAD_COMMAND) << host;
    }
    EXPECT_TRUE(m_web.Requests().empty());

    // Logged in through the balance server: its "addrdata" entry and the login's credentials.
    ASSERT_EQ(Run(DiscoveringLogin(1)), RC_OK);
    // Taken after the login, so that requests the login itself may have made are not counted.
    const size_t first = m_web.Requests().size();
    // An address without a port is half a pair and is ignored as a whole. The three requests
    // reaching the simulator show that the table's entry was used and not the given host.
    ASSERT_EQ(Blocking(JsonOf(R"({"svrip":"10.255.255.1"})"), result), RC_OK);
    EXPECT_EQ(result["device"], m_pTree->Devices());
    const std::vector<SSimWebRequest> requests = RequestsFrom(first);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Param("username"), kUser);
    EXPECT_EQ(requests[0].Param("password"), kPassword);
}

TEST_F(DevSiteTreeTest, ValuesAreEncodedSoTheyCannotAddParametersOrChangeThePath) {
    // The simulator must decode exactly these values again. A bare "&" would start a second
    // parameter, a bare "#" would cut off the rest, and "%41" would come back as "A" if its
    // percent sign were not encoded itself.
    const std::string user = "a&password=x#/../center?device% ü+";
    const std::string password = "p&key=1?#/ %41";
    m_pKeys->AddUser(user, password);
    for (int platmode : {0, 1}) {
        Json::Value param = Param();
        param["user"] = user;
        param["pass"] = password;
        param["platmode"] = platmode;
        const size_t first = m_web.Requests().size();
        Json::Value result;
        EXPECT_EQ(Blocking(param, result), RC_OK) << platmode;
        // The first request carries the credentials in both modes; in normal mode the list
        // requests follow it.
        const std::vector<SSimWebRequest> requests = RequestsFrom(first);
        ASSERT_FALSE(requests.empty());
        const std::multimap<std::string, std::string> expected = {
            {"username", user}, {platmode ? "userpassword" : "password", password}};
        EXPECT_EQ(requests[0].strPath, platmode ? kSimTerminalPath : "/key");
        EXPECT_EQ(requests[0].params, expected);
    }
}

TEST_F(DevSiteTreeTest, ResultByCallbackAndByHandleButNotByCallbackWhenBlocking) {
    LogIn();  // callbacks run on the session's callback thread
    Json::Value param = Param();
    // JSON has no pointers, so the callback's address travels as a 64-bit number, and "userdata"
    // beside it names this test's recorder.
    param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback));
    param["userdata"] = Json::UInt64(m_recorder.UserData());
    Json::Value result;
    ASSERT_EQ(Blocking(param, result), RC_OK);
    uint32_t handle = 0;
    ASSERT_EQ(RunCommand(Command(param), nullptr, 0, nullptr, &handle), RC_OK);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(m_recorder.WaitFor(CB_RESULT));
    // Callbacks come in order: a delivery of the blocking call would have come first.
    size_t deliveries = 0;
    for (const SessionRecorder::Call &call : m_recorder.Calls()) deliveries += call.kind == CB_RESULT;
    EXPECT_EQ(deliveries, 1u);
    const Json::Value delivered = LastData(CB_RESULT);
    EXPECT_EQ(delivered["key"], "getdevsitetree");
    EXPECT_EQ(delivered["response"]["device"], m_pTree->Devices());

    char out[8192] = "";
    int32_t extra = 0;
    // The delivery by callback does not use the result up: it can still be fetched by handle until
    // the handle is closed.
    EXPECT_EQ(RunCommand(HandleCommand("getresult", handle), out, sizeof out, &extra), RC_OK);
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(JsonOf(out)["group"], m_pTree->Groups());
    EXPECT_EQ(RunCommand(HandleCommand("closehandle", handle)), RC_OK);
}

TEST_F(DevSiteTreeTest, BrokenOrLateAnswersAndABlockingWaitThatRunsOut) {
    Json::Value result;
    m_web.Plans().Set("/key", PlanOf(SIM_WEB_BROKEN));
    EXPECT_EQ(Blocking(Param(), result), RC_PARSE_ERROR);
    // The body of a broken login answer may hold the key: it is not handed on.
    EXPECT_EQ(result["errorcontent"], "***");

    SSimWebPlan late = PlanOf(SIM_WEB_LATE);
    late.nDelayMs = 300;
    m_web.Plans().Set("/key", late);
    EXPECT_EQ(Blocking(Param(), result), RC_OK);
    EXPECT_EQ(result["device"], m_pTree->Devices());

    // Nobody answers: the wait ends, and the close behind it stops the query thread.
    TimeScale faster(20);
    m_web.Plans().Set("/center/device", PlanOf(SIM_WEB_NONE));
    // The count must have grown after the timeout, which proves that the query got past the login
    // and was held at the device list when the wait ran out.
    const size_t holds = m_web.Plans().Holds();
    EXPECT_EQ(Blocking(Param(JsonOf(R"({"timeout":2})")), result), RC_TIMEOUT);
    EXPECT_GT(m_web.Plans().Holds(), holds);
    m_web.Plans().Set("/center/device", PlanOf(SIM_WEB_NOW));
}

TEST_F(DevSiteTreeTest, CloseHandleAndUninitWhileAQueryStalls) {
    LogIn();  // so that a result, were one delivered, would be heard
    // These are the first requests of the two modes, so the normal query stalls at its login and
    // the platform query at its page.
    for (const char *path : {"/key", kSimTerminalPath})
        m_web.Plans().Set(path, PlanOf(SIM_WEB_NONE));
    Json::Value param = Param();
    param["callback"] = Json::UInt64(reinterpret_cast<uintptr_t>(&SessionRecorder::Callback));
    param["userdata"] = Json::UInt64(m_recorder.UserData());
    uint32_t closed = 0, stopped = 0;
    ASSERT_EQ(RunCommand(Command(param), nullptr, 0, nullptr, &closed), RC_OK);
    param["platmode"] = 1;
    ASSERT_EQ(RunCommand(Command(param), nullptr, 0, nullptr, &stopped), RC_OK);
    // Both requests must be held before anything is closed. Otherwise the close could come before
    // a query had sent its request, and stopping one in mid-request would go untested.
    ASSERT_TRUE(Eventually([&] { return m_web.Plans().Holds() >= 2; }));

    // Close waits for the query thread: once retired, the handler may go at once.
    EXPECT_EQ(RunCommand(HandleCommand("closehandle", closed)), RC_OK);
    // Ends as soon as no retired handler is left. The limit of 100 steps turns one that cannot be
    // deleted into a failed check instead of an endless loop.
    for (int step = 0; step < 100 && GetHandlerRegistry().RetiredCount(); ++step)
        GetHandlerRegistry().RunDeletionStep();
    EXPECT_EQ(GetHandlerRegistry().RetiredCount(), 0u);
    // "uninit" deletes the other one, its thread ended first.
    EXPECT_EQ(RunCommand("{\"key\":\"uninit\"}"), RC_OK);
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
    // The library is started again so that the test does not leave it shut down.
    EXPECT_EQ(RunCommand("{\"key\":\"init\"}"), RC_OK);
    for (const char *path : {"/key", kSimTerminalPath})
        m_web.Plans().Set(path, PlanOf(SIM_WEB_NOW));
    // Nothing was delivered for a closed query.
    for (const SessionRecorder::Call &call : m_recorder.Calls()) EXPECT_NE(call.kind, CB_RESULT);
}

TEST_F(DevSiteTreeTest, PasswordAndKeyAreInNoLogLineAndNoErrorText) {
    const std::string password = "S3cret-of-the-tree";
    // The fixture's user gets a password distinctive enough that finding it in a log or result can
    // hardly be chance.
    m_pKeys->AddUser(kUser, password);
    Json::Value param = Param();
    param["pass"] = password;
    Json::Value result;
    std::string results;
    for (int platmode : {0, 1}) {
        param["platmode"] = platmode;
        ASSERT_EQ(Blocking(param, result), RC_OK);
    }
    // Failures put URLs and answers into error objects and log lines.
    param["platmode"] = 0;
    m_web.Plans().Set("/key", PlanOf(SIM_WEB_BROKEN));
    Blocking(param, result);
    results += WriteCompactJson(result);
    // The login has to work again, so that the query reaches the broken device list with a real
    // key in its URL.
    m_web.Plans().Set("/key", PlanOf(SIM_WEB_NOW));
    m_web.Plans().Set("/center/device", PlanOf(SIM_WEB_BROKEN));
    Blocking(param, result);
    results += WriteCompactJson(result);
    // Nothing answers on this port, so both modes fail at their first request, whose URL carries
    // the password.
    WebClosedPort closedPort;
    param["svrport"] = closedPort.Port();
    for (int platmode : {0, 1}) {
        param["platmode"] = platmode;
        Blocking(param, result);
        results += WriteCompactJson(result);
    }
    const std::string logged = EverythingLogged();
    // These two checks give the searches below their worth: the URLs of both modes were logged, so
    // a missing password means it was left out of them and not that nothing was written.
    ASSERT_NE(logged.find("/key?username="), std::string::npos);
    ASSERT_NE(logged.find("GetTerminalInfo?username="), std::string::npos);
    EXPECT_EQ(logged.find(password), std::string::npos);
    EXPECT_EQ(results.find(password), std::string::npos);
    // With no key given out, the loop below would pass without checking anything.
    ASSERT_FALSE(m_pKeys->Keys().empty());
    for (const std::string &key : m_pKeys->Keys()) {
        EXPECT_EQ(logged.find(key), std::string::npos);
        EXPECT_EQ(results.find(key), std::string::npos);
    }
}
