// Reading a few members of a JSON text without parsing it: enough to decide where a message
// goes before anything of it is built.
#pragma once

#include <cstddef>
#include <string_view>

// The texts of the members `names[i]` of the object that the text holds, into `values[i]`
// (empty when a member is absent), looking only at the object's own members. True only when
// a JSON reader that parses the text (with comments allowed, trailing bytes ignored) reads
// these members the same way, or fails to parse it; false when that cannot be told without
// parsing: a comment, an escape in a name or in one of these texts, such a member twice or
// of another type, or a text that is not an object. The values point into the text; at most
// 64 names.
bool ScanTopLevelTexts(const char *begin, const char *end, const char *const *names,
                       std::string_view *values, size_t count);
