/*
 * Forks a child that runs the simulated gateway and web server, and drives it over two pipes, one
 * for commands and one for answers. The child first sends its two ports, then reads one command
 * byte at a time, carries it out and echoes it. A request from the parent waits for that echo, so
 * a drop or a push has been made before the soak goes on. The quit command or a closed command
 * pipe ends the child's loop.
 */
#include "SoakPeer.h"

#include <sys/wait.h>
#include <unistd.h>

#include "gateway/SimAlarmService.h"
#include "gateway/SimGateway.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"
#include "web/SimKeyService.h"
#include "web/SimQueryServices.h"
#include "web/SimWebServer.h"

namespace {

// One byte a command; the peer answers each with one byte once it is done.
const char kDrop = 'd', kRelogin600 = '6', kReloginOk = '0', kPush = 'p', kLarge = 'l',
           kQuit = 'q';
const int kAlarmsPerPush = 5;
const size_t kLargeNoticeBytes = 24u * 1024u * 1024u;

bool ReadByte(int fd, char &byte) { return read(fd, &byte, 1) == 1; }
// A short write counts as a failure; the messages here are a few bytes, which a pipe takes whole.
bool WriteBytes(int fd, const void *data, size_t size) {
    return write(fd, data, size) == ssize_t(size);
}

// Pushed only, not held: the peer's memory stays flat too.
void PushAlarms(CSimServices &services, int &serial) {
    for (int i = 0; i < kAlarmsPerPush; ++i) {
        Json::Value record(Json::objectValue);
        // The serial lives in RunPeer, so the ids go on from push to push: soak-1 to soak-5, then
        // soak-6 to soak-10.
        record["alarmid"] = "soak-" + std::to_string(++serial);
        record["devid"] = "BUS-101";
        record["alarmtype"] = 1;
        record["y"] = 1;
        services.Responder().Push(SimAlarmPush(record));
    }
}

// The peer process: runs the commands until told to quit or the soak goes away.
int RunPeer(int commands, int answers, const std::string &user, const std::string &password,
            const std::string &webKey) {
    CSimGateway gateway;
    gateway.SetRecording(false);
    CSimLoginService login;
    login.AddUser(user, password);
    login.Attach(gateway);
    CSimServices services(gateway);
    services.Attach();
    CSimWebServer web;
    CSimKeyService keys(web);
    keys.AddKey(webKey);
    CSimQueryServices queries(web, keys);
    const uint16_t ports[2] = {gateway.Start() ? gateway.Port() : uint16_t(0),
                               web.Start() ? web.Port() : uint16_t(0)};
    // Sent even when a start failed: a port of 0 tells the parent, which is waiting in Start for
    // both.
    if (!WriteBytes(answers, ports, sizeof ports) || !ports[0] || !ports[1]) return 1;
    int serial = 0;
    for (char command; ReadByte(commands, command) && command != kQuit;) {
        if (command == kDrop) gateway.CloseConnections();
        if (command == kRelogin600) login.SetReloginCode(600);
        if (command == kReloginOk) login.SetReloginCode(0);
        if (command == kPush) PushAlarms(services, serial);
        if (command == kLarge) {
            Json::Value notice(Json::objectValue);
            notice["text"] = std::string(kLargeNoticeBytes, 'x');
            services.PushNotice(notice);
        }
        if (!WriteBytes(answers, &command, 1)) break;
    }
    gateway.Stop();
    web.Stop();
    return 0;
}

}  // namespace

bool CSoakPeer::Start(const std::string &user, const std::string &password,
                      const std::string &webKey) {
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0) return false;
    if (pipe(fromPeer) != 0) return false;
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
        close(toPeer[1]);
        close(fromPeer[0]);
        // _exit leaves without running the parent's exit handlers and without flushing stdio
        // buffers copied by the fork.
        _exit(RunPeer(toPeer[0], fromPeer[1], user, password, webKey));
    }
    // With the child's ends closed here, the read below meets end of file, not an endless wait, if
    // the child dies before sending its ports.
    close(toPeer[0]);
    close(fromPeer[1]);
    m_nToPeer = toPeer[1];
    m_nFromPeer = fromPeer[0];
    uint16_t ports[2] = {0, 0};
    if (read(m_nFromPeer, ports, sizeof ports) != ssize_t(sizeof ports)) return false;
    m_nPort = ports[0];
    m_nWebPort = ports[1];
    return m_nPort && m_nWebPort;
}

CSoakPeer::~CSoakPeer() {
    // No child was forked, so there is nothing to stop or wait for.
    if (m_pid <= 0) return;
    WriteBytes(m_nToPeer, &kQuit, 1);
    close(m_nToPeer);
    close(m_nFromPeer);
    waitpid(m_pid, nullptr, 0);
}

void CSoakPeer::Ask(char command) {
    char done = 0;
    if (WriteBytes(m_nToPeer, &command, 1)) ReadByte(m_nFromPeer, done);
}

void CSoakPeer::DropConnections() { Ask(kDrop); }
void CSoakPeer::SetFullLoginOnReconnect(bool bFull) { Ask(bFull ? kRelogin600 : kReloginOk); }
void CSoakPeer::PushAlarms() { Ask(kPush); }
void CSoakPeer::PushLargeNotice() { Ask(kLarge); }
