// Percent-encoding of URLs and of the values that go into them.
#pragma once

#include <string>

// The whole URL, after conversion to UTF-8: bytes from 0x80 up, spaces and control characters
// become %XX; everything else (reserved characters included) is kept, so a URL that is already
// built keeps its structure.
std::string UrlEncode(const std::string &text);

// One value for a path segment or a query parameter, after conversion to UTF-8: every byte but
// letters, digits and - . _ ~ becomes %XX, so the value cannot add a parameter, a path segment
// or a fragment. The result is plain ASCII, which UrlEncode leaves as it is.
std::string UrlEncodeComponent(const std::string &text);
