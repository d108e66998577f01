#include "handlers/WebQueryBounds.h"

#include <algorithm>

#include "support/Thread.h"

namespace {

// Longest span kept: tick differences stay far from wrapping.
const uint64_t kLongestSpanMs = INT32_MAX;

}  // namespace

void CWebQueryBounds::Set(const SRequestOptions &options, uint32_t sessionLimit,
                          uint32_t startTick, uint32_t seconds) {
    m_nAnswerLimit = options.nAnswerLimit ? options.nAnswerLimit : sessionLimit;
    m_dwStart = startTick;
    m_dwSpanMs = uint32_t(std::min(uint64_t(std::max(seconds, 1u)) * 1000, kLongestSpanMs));
}

SWebBounds CWebQueryBounds::Next() const {
    const uint32_t spent = GetTick() - m_dwStart;
    SWebBounds bounds;
    bounds.nAnswerLimit = m_nAnswerLimit;
    bounds.dwDeadline = spent < m_dwSpanMs ? m_dwSpanMs - spent : 1;
    return bounds;
}
