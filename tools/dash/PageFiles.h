// The page's files (tools/dash/page), compiled into the program by the build.
#pragma once

#include <cstddef>
#include <string>

struct SPageFile {
    const char *pszName;  // the file's name: "index.html", "dash.js", ...
    const unsigned char *pBytes;
    size_t nSize;
};

extern const SPageFile kPageFiles[];
extern const size_t kPageFileCount;

// The file of that name; null when the page has none.
const SPageFile *FindPageFile(const std::string &name);
