// Code pages, the debug channel, the executable, the local application data folder and file
// appends.
#include "platform/Backend.h"
#include "platform/win32/Windows.h"

#include <cstdio>
#include <shlobj.h>
#include <vector>

namespace plat {
namespace {

// Through UTF-16, with no flags: what has no counterpart is replaced as the system does.
std::string Convert(const char *text, UINT from, UINT to) {
    if (!text || !*text) return std::string();
    const int wide = MultiByteToWideChar(from, 0, text, -1, nullptr, 0);
    if (wide <= 0) return std::string();
    std::vector<wchar_t> utf16(size_t(wide) + 1, L'\0');
    MultiByteToWideChar(from, 0, text, -1, utf16.data(), wide);
    const int bytes = WideCharToMultiByte(to, 0, utf16.data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::vector<char> target(size_t(bytes) + 1, '\0');
    WideCharToMultiByte(to, 0, utf16.data(), -1, target.data(), bytes, nullptr, nullptr);
    return std::string(target.data());
}

}  // namespace

std::string Utf8ToLocal(const char *text) { return Convert(text, CP_UTF8, CP_ACP); }
std::string LocalToUtf8(const char *text) { return Convert(text, CP_ACP, CP_UTF8); }

// A debugger, or a program that reads the system's debug output buffer.
bool DebugChannelListening() {
    if (IsDebuggerPresent()) return true;
    HANDLE reader = OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY");
    if (!reader) return false;
    CloseHandle(reader);
    return true;
}

void DebugChannelWrite(const char *line) { OutputDebugStringA(line); }

std::string ExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// The short (8.3) form of the local application data folder.
std::string SystemStateFolder() {
    char longPath[MAX_PATH] = {0};
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, longPath) !=
        S_OK)
        return std::string();
    const DWORD size = GetShortPathNameA(longPath, nullptr, 0);
    if (size == 0) return std::string();
    std::vector<char> shortPath(size + 1, '\0');
    if (GetShortPathNameA(longPath, shortPath.data(), size) == 0) return std::string();
    return std::string(shortPath.data());
}

char PathSeparator() { return '\\'; }

bool PathExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(const std::string &path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

// Text mode, as log readers on Windows expect: each newline is written as CR LF.
bool FileAppend(const std::string &path, const char *part1, const char *part2) {
    FILE *file = fopen(path.c_str(), "a");
    if (!file) return false;
    const bool ok = (!part1 || fputs(part1, file) >= 0) && (!part2 || fputs(part2, file) >= 0);
    const DWORD err = GetLastError();
    const bool closed = fclose(file) == 0;
    SetLastError(err);
    return ok && closed;
}

int LastErrorCode() { return int(GetLastError()); }

}  // namespace plat
