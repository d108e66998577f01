// Serial numbers of gateway requests: 1, 2, ... 4294967295, then 1 again; never 0.
#pragma once

#include <cstdint>

uint32_t GetNewSN();
// Sets the counter so that the next SN follows `last` (tests reach the wrap with it).
void SetLastSN(uint32_t last);
