#include "support/Serial.h"

#include "support/Lock.h"

namespace {

// Never destroyed: threads still running while the process ends may ask for an SN.
CLock &SerialLock() {
    static CLock *lock = new CLock;
    return *lock;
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
