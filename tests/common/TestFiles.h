// The tests' seam for files and folders: a fresh state folder for the library's log files,
// reading files back as text, listing a folder. Works alike on POSIX and Windows.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Platform.h"

// Makes a new folder below the tests' state folder (XDG_STATE_HOME as ctest sets it, else the
// temporary folder); the test removes it (RemoveFolder).
inline std::filesystem::path MakeFreshFolder(const std::string &prefix) {
    namespace fs = std::filesystem;
    const char *tests = getenv("XDG_STATE_HOME");
    const fs::path base = tests ? fs::path(tests) : fs::temp_directory_path();
    std::random_device random;
    fs::path folder;
    do {
        folder = (base / (prefix + std::to_string(random()))).make_preferred();
    } while (!fs::create_directory(folder));
    return folder;
}

// A fresh folder (MakeFreshFolder) where the library puts its log folder from now on. Call it
// before the first log line of the process: the log folder is fixed by then.
inline std::string UseFreshStateFolder(const std::string &prefix) {
    const std::filesystem::path folder = MakeFreshFolder(prefix);
#ifdef _WIN32
    plat::SetUserStateFolderForTests(folder.string());
#else
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
#endif
    return folder.string();
}

inline std::string PathIn(const std::string &folder, const std::string &name) {
    return folder + plat::PathSeparator() + name;
}

// The file's text with line ends as the program wrote them ("\n"); empty when unreadable.
inline std::string ReadTextFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

inline void RemoveFolder(const std::string &folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
