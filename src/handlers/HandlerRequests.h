// The two ways a gateway command runs its request through a handler of the registry.
#pragma once

#include <cstdint>
#include <functional>

#include <json/json.h>

#include "handlers/CreateHandler.h"
#include "support/RequestOptions.h"

// Sends the request with the SN it is given; returns the send's result code.
typedef std::function<int32_t(uint32_t sn)> RequestSender;

// Takes a handler that its creator holds out of the registry and deletes it; one that another
// call found meanwhile is left to the sweep, which deletes it once that call has left.
void DiscardHandler(CIfHandler *pHandler, CBusyGuard &hold);

// Without waiting: a new handler with a new SN takes the options (callback, user data, key,
// time-out), its handle goes out through pulRet, then the request is sent. The result is the
// send's; 1 when no handler could be made. A failed send takes the handler out again and gives
// pulRet its old value back.
int32_t SendRequest(CHandlerRegistry &registry, const SRequestOptions &options,
                    uint32_t *pulRet, HandlerMaker make, const RequestSender &send);

// Waiting `wait` seconds for the answer on the caller's thread. A live handler named by
// pulRet is waited on again (it keeps its own SN); otherwise a new one is made and its handle
// stored there. Its callback delivery is off and its time-out is wait + 30. A failed send
// takes a new handler out again and gives pulRet its old value back. The result is WaitResult's
// (the answer's "errorcode", 202 or 206), the send's when it failed, 1 when no handler could be
// made. A handler made without pulRet is gone when the call returns; otherwise it stays, closed,
// for "getresult" until the sweep retires it.
int32_t SendBlockingRequest(CHandlerRegistry &registry, int32_t wait, uint32_t *pulRet,
                            char *pOutBuf, uint32_t nOutBufSize, int32_t *pnExtra,
                            HandlerMaker make, const RequestSender &send);
