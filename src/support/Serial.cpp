#include "support/Serial.h"

#include "support/LastObjects.h"
#include "support/Lock.h"

namespace {

struct SSerialLock : CLastObject {
    CLock lock{ELockRank::SerialNumbers};
};

CLock &SerialLock() {
    static SSerialLock *serial = KeepUntilUnload(new SSerialLock);
    return serial->lock;
}

uint32_t g_nLastSN = 0;

}  // namespace

uint32_t GetNewSN() {
    CAutoLock guard(&SerialLock());
    // After 4294967295 the first increment wraps to 0 and the second gives 1.
    if (++g_nLastSN == 0) ++g_nLastSN;
    return g_nLastSN;
}

void SetLastSN(uint32_t last) {
    CAutoLock guard(&SerialLock());
    g_nLastSN = last;
}
