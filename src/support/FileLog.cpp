#include <cstdio>

#include "platform/Platform.h"
#include "support/LastObjects.h"
#include "support/Lock.h"
#include "support/Log.h"

namespace {

// The executable's base name: after the last separator, cut at the last ".".
std::string ExecutableBaseName() {
    std::string path = plat::ExecutablePath();
    size_t slash = path.find_last_of(plat::PathSeparator());
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

struct Logger : CLastObject {
    CLock lock{ELockRank::FileLog};
    std::string folder;

    Logger() {
        folder = plat::UserStateFolder() + plat::PathSeparator() + ExecutableBaseName();
        // A failure shows later, when the file opens fail and say so.
        if (!plat::PathExists(folder)) plat::MakeDirectory(folder);
    }
};

// Created by the first WriteLog; safe when the first two calls race.
Logger &TheLogger() {
    static Logger *logger = KeepUntilUnload(new Logger);
    return *logger;
}

const char *LevelFileName(int level) {
    switch (level) {
    case LOG_ERROR: return "TarvoLog_ERROR.txt";
    case LOG_WARN: return "TarvoLog_WARN.txt";
    case LOG_INFO: return "TarvoLog_INFO.txt";
    case LOG_DEBUG: return "TarvoLog_DEBUG.txt";
    default: return "TarvoLog_UNKNOW.txt";
    }
}

}  // namespace

std::string GetLogFolder() { return TheLogger().folder; }

void WriteLog(int level, const char *text) {
    if (!text) return;
    Logger &logger = TheLogger();
    std::string file = logger.folder + plat::PathSeparator() + LevelFileName(level);

    CAutoLock guard(&logger.lock);
    plat::LocalTime now = plat::NowLocal();
    char prefix[80];
    snprintf(prefix, sizeof prefix, "[%d-%d-%d %d:%d:%d] ", now.year, now.month, now.day,
             now.hour, now.minute, now.second);
    if (!plat::FileAppend(file, prefix, text))
        DebugLog("Open file failed!", file, " err=", plat::LastErrorCode());
}

void LogBoth(int level, const std::string &text) {
    DebugLog(text);
    WriteLog(level, (text + "\n").c_str());
}
