// The state folder, which tests may point elsewhere.
#include <mutex>

#include "platform/Backend.h"

namespace plat {
namespace {

std::mutex g_overrideLock;
std::string g_override;

}  // namespace

std::string UserStateFolder() {
    {
        std::lock_guard<std::mutex> guard(g_overrideLock);
        if (!g_override.empty()) return g_override;
    }
    return SystemStateFolder();
}

void SetUserStateFolderForTests(const std::string &folder) {
    std::lock_guard<std::mutex> guard(g_overrideLock);
    g_override = folder;
}

}  // namespace plat
