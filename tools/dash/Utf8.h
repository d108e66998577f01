// Whether bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
#pragma once

#include <string>

bool IsValidUtf8(const std::string &text);
