#include "support/Serial.h"

#include "support/Lock.h"

namespace {

CLock &SerialLock() {
    static CLock lock;
    return lock;
}

uint32_t g_nLastSN = 0;

}  // namespace

uint32_t GetNewSN() {
    CAutoLock guard(&SerialLock());
    if (++g_nLastSN == 0) ++g_nLastSN;
    return g_nLastSN;
}

void SetLastSN(uint32_t last) {
    CAutoLock guard(&SerialLock());
    g_nLastSN = last;
}
