// Names and meanings of the library's result codes, for people reading tarvo-cli's output.
#pragma once

#include <cstdint>
#include <string>

// "RC_OK", "RC_TIMEOUT", ...; null for a value the library does not define, which is then the
// "errorcode" of the platform's own answer, passed through.
const char *ResultCodeName(int32_t code);

// One line: the code, its name and what it means.
std::string DescribeResult(int32_t code);
