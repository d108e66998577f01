#include "handlers/SessionRequests.h"

#include "handlers/HandlerRequests.h"
#include "handlers/LoginHandler.h"
#include "handlers/OffLineAlmHandler.h"
#include "handlers/RequestParams.h"
#include "handlers/StreamHandlers.h"
#include "support/Log.h"
#include "support/RequestOptions.h"
#include "support/Serial.h"

namespace {

struct SSessionRequestRow {
    HandlerMaker pfnMake;
    // Sweep passes the answer may take when the command gives no "timeout".
    uint32_t nTimeout;
};

// By ESessionRequest.
const SSessionRequestRow kSessionRequests[] = {
    {&MakeHandler<CLoginHandler>, 10},      {&MakeHandler<CAlmRecvMsg>, 30},
    {&MakeHandler<COffLineAlmHandler>, 8},  {&MakeHandler<CRecvDevOLHandler>, 30},
    {&MakeHandler<CRecvGpsHandler>, 30},    {&MakeHandler<CRecvPushHandler>, 30},
};
// Stops the build when a request is added without a row. It checks the count only, so the rows
// must be kept in enum order by hand.
static_assert(sizeof kSessionRequests / sizeof *kSessionRequests == SESSION_PUSH + 1);

}  // namespace

uint32_t OpenSessionHandler(CHandlerRegistry &registry, ESessionRequest request,
                            const Json::Value &command, uint32_t &sn) {
    const SSessionRequestRow &row = kSessionRequests[request];
    SRequestDefaults defaults;
    defaults.nTimeout = row.nTimeout;
    sn = GetNewSN();
    CBusyGuard hold;
    CIfHandler *pHandler = row.pfnMake(registry, sn, hold);
    if (!pHandler) return 0;
    pHandler->ApplyOptions(ReadRequestOptions(command, defaults));
    return pHandler->GetHandle();
}
