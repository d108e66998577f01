// The work of a query handler's own thread, run so that the handler always gets one outcome:
// an exception (a failed allocation included) is logged and, unless an answer came already,
// answered with a failure, so no caller is left waiting for its time-out.
#pragma once

#include "handlers/IfHandler.h"
#include "support/Thread.h"

// {"errorcode":3,"errorcause":...} for a handler whose query ended by an exception.
void AnswerFailedQuery(CIfHandler &handler);

template <class Work>
void RunQueryWork(CIfHandler &handler, const char *pszThread, Work &&work) noexcept {
    if (RunThreadWork(pszThread, work) || handler.IsAnswered()) return;
    RunThreadWork(pszThread, [&handler] { AnswerFailedQuery(handler); });
}
