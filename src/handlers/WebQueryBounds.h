// How far the web requests of one query handler may go: each answer at most the query's
// "webanswerlimit" bytes (else the session's), and all of them ended by the handler's time-out
// counted from its start, when its caller has had its 206 and nobody waits for them any more.
#pragma once

#include <cstdint>

#include "support/RequestOptions.h"
#include "web/WebRequestOption.h"

class CWebQueryBounds {
public:
    // The limit of `options`, else `sessionLimit`; the deadline `seconds` (at least one) after
    // `startTick`.
    void Set(const SRequestOptions &options, uint32_t sessionLimit, uint32_t startTick,
             uint32_t seconds);
    // The bounds of the next request: the limit and the time left, at least a millisecond, so
    // that a request begun after the deadline ends at once.
    SWebBounds Next() const;

private:
    uint32_t m_nAnswerLimit = WEB_ANSWER_LIMIT_DEFAULT;
    uint32_t m_dwStart = 0;
    uint32_t m_dwSpanMs = 0;
};
