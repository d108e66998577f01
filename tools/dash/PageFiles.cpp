/*
 * Finds a compiled-in page file by exact name, searching linearly.
 */
#include "dash/PageFiles.h"

const SPageFile *FindPageFile(const std::string &name) {
    for (size_t i = 0; i < kPageFileCount; ++i)
        if (name == kPageFiles[i].pszName) return &kPageFiles[i];
    return nullptr;
}
