// The GPS and storage-calendar commands without a gateway: their requests, their texts and
// entry checks.
#include <gtest/gtest.h>

#include "api/LibraryObjects.h"
#include "commands/DeviceRequests.h"
#include "common/CommandTestKit.h"
#include "handlers/RequestParams.h"
#include "support/Json.h"

namespace {

// One row of the request table: the request kind with the caller's param and sdk type as input,
// then the expected module and the expected "parameter" object, both objects written as JSON text.
struct SRequestCase {
    const SRequestKind *pKind;
    const char *pszModule;
    const char *pszParam;
    int32_t nSdkType;
    const char *pszParameter;
};

}  // namespace

// The built parameter holds the members a command knows, with null for those the caller left out.
// The user id comes from the session argument: a caller's "userid":"x" still gives "op". An sdk
// type of 1 adds "sdktype" to the GPS subscription but not to the unsubscription, and with 0 the
// subscription has none.
TEST(DeviceRequests, ParameterOfEachCommand) {
    const SRequestCase cases[] = {
        {&g_GpsSubRequest, "alarmpub", R"({"didl":["d1"],"userid":"x"})", 0,
         R"({"didl":["d1"],"gidl":null,"area":null,"userid":"op"})"},
        {&g_GpsSubRequest, "alarmpub", R"({"area":{"r":5}})", 1,
         R"({"area":{"r":5},"gidl":null,"didl":null,"sdktype":1,"userid":"op"})"},
        {&g_GpsUnsubRequest, "alarmpub", R"({"didl":["d1"]})", 1,
         R"({"didl":["d1"],"userid":"op"})"},
        {&g_LastGpsRequest, "ap", R"({"gid":"g"})", 0,
         R"({"gid":"g","didl":null,"userid":"op"})"},
        {&g_CalendarRequest, "storm", R"({"devid":"d1","querytime":"2026-12"})", 0,
         R"({"devid":"d1","querytime":"2026-12","filetype":null,"streamtype":null,
             "calendartype":null,"userid":"op"})"},
    };
    for (const SRequestCase &row : cases) {
        SCOPED_TRACE(row.pszParam);
        const Json::Value message = BuildRequest(*row.pKind, JsonOf(row.pszParam), "op",
                                                 row.nSdkType);
        EXPECT_EQ(message["module"], row.pszModule);
        EXPECT_EQ(message["operation"], row.pKind->pszOperation);
        // Compared as JSON values, so the order of the members in the table text does not matter.
        EXPECT_EQ(message["parameter"], JsonOf(row.pszParameter));
    }
}

// The request text is written around the parameter alone: byte for byte the whole message
// written as a value.
TEST(DeviceRequests, RequestTextIsTheMessageAsWritten) {
    const char *params[] = {
        R"({})",
        R"({"didl":["d1","d2"],"block":1,"timeout":5})",
        R"({"gid":"quote \" back \\ slash \n tab \t ctl \u0001","x":-1.5e300})",
        R"({"didl":["\u00e9\u4e2d\ud83d\ude00"],"nested":{"a":[null,true,false,{}]}})",
        R"({"zz":18446744073709551615,"aa":-9223372036854775808,"userid":"given"})",
    };
    for (const SRequestKind *kind : {&g_LastGpsRequest, &g_CalendarRequest, &g_GpsSubRequest}) {
        for (const char *param : params) {
            SCOPED_TRACE(param);
            const Json::Value parameter =
                BuildRequest(*kind, JsonOf(param), "op\u00e9", 1)["parameter"];
            EXPECT_EQ(GatewayMessageText(kind->pszModule, kind->pszOperation, parameter),
                      WriteCompactJson(
                          GatewayMessage(kind->pszModule, kind->pszOperation, parameter)));
        }
    }
}

// The checks run in order: first that the library is initialised, then that there is a connection.
// The first loop therefore has to come before the Initialised object.
TEST(GpsCommands, EntryChecks) {
    for (const char *key : {"dyngpssub", "dyngpsunsub", "getlastgps", "getcalendar"})
        EXPECT_EQ(Command(key), RC_NOT_INIT) << key;
    Initialised library;
    for (const char *key : {"dyngpssub", "dyngpsunsub", "getlastgps", "getcalendar"}) {
        uint32_t handle = 0;
        EXPECT_EQ(Command(key, R"({"block":1})", &handle), RC_NOT_CONNECTED) << key;
        // Even a blocking request refused at entry leaves the caller's handle at 0.
        EXPECT_EQ(handle, 0u) << key;
    }
    // Nothing is stored by a subscription that never passed the check.
    EXPECT_TRUE(GetTarvo().Registrations().GetGpsSub().isNull());
    // The refusal comes before any handler is registered, so nothing is left to time out later.
    EXPECT_EQ(GetHandlerRegistry().LiveCount(), 0u);
}
