/*
 * Sets up what one benchmark runs against: a simulator on its own port, optionally a TLS front
 * before it, and the library initialised and logged in through them. The session constructor
 * builds these in that order and the destructor takes them down in reverse, so the library never
 * outlives its peer. Ready() stays false when a step fails.
 */
#include "BenchSession.h"

#include "TlsFront.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>

#include "support/Json.h"

namespace {

const char kUser[] = "bench";
const char kPassword[] = "bench-password";

}  // namespace

const char kBlockingLastGps[] =
    R"({"key":"getlastgps","param":{"block":1,"timeout":5,"didl":["d1"]}})";

int32_t RunCommand(const std::string &command, uint32_t *pulRet, char *pOutBuf, uint32_t size) {
    return TARVO_JsonCommand(command.c_str(), pulRet, pOutBuf, size, nullptr);
}

// Tells threads apart by the name the kernel keeps for each: one starting with "sim-" is skipped,
// any other id is returned. Empty when the task directory cannot be opened.
std::vector<int> NonSimulatorThreads() {
    std::vector<int> ids;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return ids;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.compare(0, 4, "sim-") != 0) ids.push_back(atoi(entry->d_name));
    }
    closedir(tasks);
    return ids;
}

SBenchSimulator::SBenchSimulator() {
    // Frames are not kept during a benchmark; FrameOf turns recording on for a single command.
    gateway.SetRecording(false);
    login.AddUser(kUser, kPassword);
    login.Attach(gateway);
    services.Attach();
    bStarted = gateway.Start();
    Json::Value gps(Json::objectValue);
    gps["lat"] = 47.5;
    gps["lng"] = 8.5;
    services.Gps().AddPosition("d1", gps);
}

CBenchSession::CBenchSession(TARVO_CALLBACK callback, uintptr_t userData,
                             const CBenchCertificates *pTls) {
    if (!m_sim.bStarted) return;
    uint16_t port = m_sim.gateway.Port();
    if (pTls) {
        m_pFront.reset(new CTlsFront(pTls->Server(), port));
        port = m_pFront->Port();
        // Port 0 means the front has no listener, so the library is not even initialised.
        if (!port) return;
    }
    // Taken once the simulator and front are up, so that the difference after the login leaves out
    // their threads and the benchmark's own.
    const std::vector<int> before = NonSimulatorThreads();
    Json::Value command = SimLoginCommand(port, kUser, kPassword,
                                          reinterpret_cast<uintptr_t>(callback), userData);
    command["param"]["block"] = 1;
    if (pTls) {
        command["param"]["tls"] = 1;
        command["param"]["tlscafile"] = pTls->CaFile();
    }
    // A failed "init" skips the login.
    m_bReady = RunCommand(R"({"key":"init"})") == RC_OK &&
               RunCommand(WriteCompactJson(command)) == RC_OK;
    for (int tid : NonSimulatorThreads())
        if (std::find(before.begin(), before.end(), tid) == before.end()) m_threads.push_back(tid);
}

CBenchSession::~CBenchSession() {
    RunCommand(R"({"key":"uninit"})");
    m_pFront.reset();
    m_sim.gateway.Stop();
}

std::string CBenchSession::FrameOf(const std::string &command) {
    m_sim.gateway.ClearFrames();
    m_sim.gateway.SetRecording(true);
    char out[4096];
    RunCommand(command, nullptr, out, sizeof out);
    m_sim.gateway.WaitForFrames(1, 5000);
    m_sim.gateway.SetRecording(false);
    const std::vector<SimFrame> frames = m_sim.gateway.Frames();
    // Searched from the newest frame back.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)  // a keep-alive may come between
        if (it->Text().find("\"cmanm\"") == std::string::npos) return it->raw;
    return std::string();
}
