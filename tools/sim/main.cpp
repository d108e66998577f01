// tarvo-sim: the platform simulator on loopback: the gateway with its services, and the web
// side with the balance server and the web services. Prints where they listen and every frame
// the gateway receives (a login's password masked); takes control lines ("help" lists them)
// from --script, then from stdin, until "quit", or runs on after stdin ends until it is
// interrupted. Users are added with the "user" and "keyuser" lines, or are the users of a
// fleet (--fleet) given their passwords with "fleet account" (stdin or a script keeps
// passwords off the command line).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "SimControl.h"
#include "common/StopSignals.h"
#include "fleet/SimFleet.h"
#include "fleet/SimFleetControl.h"
#include "gateway/SimGateway.h"
#include "gateway/SimGatewayControl.h"
#include "gateway/SimLoginControl.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimServiceControl.h"
#include "gateway/SimServices.h"
#include "web/SimBalanceService.h"
#include "web/SimKeyService.h"
#include "web/SimOrgTreeService.h"
#include "web/SimQueryServices.h"
#include "web/SimWebControl.h"
#include "web/SimWebServer.h"

namespace {

std::mutex g_outputLock;
// How long a stop waits for a running control line before the process ends without taking
// the simulator apart.
const auto kStopWait = std::chrono::seconds(2);

// Lets control lines run until the simulator stops; the stop waits for the line that runs.
class CControlGate {
public:
    // False once stopped: the line must not run.
    bool Enter() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_bStopped) return false;
        m_bRunning = true;
        return true;
    }
    void Leave() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bRunning = false;
        m_idle.notify_all();
    }
    // No line runs from now on; false when one still runs after `wait`.
    bool Close(std::chrono::seconds wait) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bStopped = true;
        // A system-clock deadline: its wait is one that ThreadSanitizer follows.
        return m_idle.wait_until(lock, std::chrono::system_clock::now() + wait,
                                 [this] { return !m_bRunning; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_bRunning = false;
    bool m_bStopped = false;
};

CControlGate g_controlGate;

void Print(const std::string &line) {
    std::lock_guard<std::mutex> guard(g_outputLock);
    std::cout << line << std::endl;
}

void PrintFrame(const SimFrame &frame) {
    char id[16];
    snprintf(id, sizeof id, "%08x", frame.id);
    std::string text = CSimLoginService::Shown(frame.Text());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    Print("frame conn=" + std::to_string(frame.connection) + " sn=" + std::to_string(frame.sn) +
          " svrid=" + id + " " + text);
}

// What the control lines drive.
void AddControlLines(CSimControl &control, CSimGateway &gateway, CSimLoginService &login,
                     CSimServices &services, CSimBalanceService &balance, CSimKeyService &keys,
                     CSimFleet &fleet, CSimWebServer &web) {
    AddLoginControlLines(control, login);
    AddServiceControlLines(control, services);
    AddWebControlLines(control, balance, keys, web);
    AddFleetControlLines(control, fleet);
    AddGatewayControlLines(control, gateway);
}

// The control lines for --help, bound to parts that are never started.
std::string ControlListing() {
    CSimGateway gateway;
    CSimLoginService login;
    CSimServices services(gateway);
    CSimWebServer web;
    CSimBalanceService balance(web, 0);
    CSimKeyService keys(web);
    CSimFleet fleet(login, keys, services);
    CSimControl control;
    AddControlLines(control, gateway, login, services, balance, keys, fleet, web);
    return "Control lines (stdin or --script; each answer names its line):\n" + control.Listing();
}

// False for "quit", and once the simulator stops.
bool RunLine(CSimControl &control, const std::string &line) {
    if (!g_controlGate.Enter()) return false;
    std::ostringstream answer;
    const bool bGoOn = control.Run(line, answer);
    if (!answer.str().empty()) Print(answer.str().substr(0, answer.str().size() - 1));
    g_controlGate.Leave();
    return bGoOn;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"tarvo-sim: a platform simulator on 127.0.0.1 (or ::1)"};
    int gatewayPort = 0;
    int webPort = 0;
    bool bIPv6 = false;
    std::string script;
    std::string fleetFile;
    app.add_option("--gateway-port", gatewayPort, "gateway port (0: a free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--web-port", webPort,
                   "port of the balance server and the web services (0: a free port)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--ipv6", bIPv6,
                 "listen on ::1 instead of 127.0.0.1 (the gateway, the web side, and the "
                 "addresses in the balance table)");
    app.add_option("--script", script, "control commands to run before stdin")
        ->check(CLI::ExistingFile);
    app.add_option("--fleet", fleetFile, "a fleet to play (JSON: users, groups, devices, alarms)")
        ->check(CLI::ExistingFile);
    app.footer([] { return ControlListing(); });
    CLI11_PARSE(app, argc, argv);
    SSimFleet fleetData;
    std::string fleetError;
    if (!fleetFile.empty() && !ReadSimFleetFile(fleetFile, fleetData, fleetError)) {
        std::cerr << "tarvo-sim: fleet " << fleetFile << ": " << fleetError << "\n";
        return 1;
    }

    CStopSignals stopSignals;
    const sim::ELoopback on = bIPv6 ? sim::ELoopback::V6 : sim::ELoopback::V4;
    const std::string host = bIPv6 ? "[::1]" : "127.0.0.1";

    CSimGateway gateway;
    if (!gateway.Start(uint16_t(gatewayPort), on)) {
        std::cerr << "tarvo-sim: cannot listen on " << host << ":" << gatewayPort << "\n";
        return 1;
    }
    CSimLoginService login;
    login.Attach(gateway);
    gateway.SetRecording(false);  // printed, not kept: the simulator may run for long
    CSimServices services(gateway);
    services.Attach(&PrintFrame);
    Print("gateway " + host + ":" + std::to_string(gateway.Port()));

    std::unique_ptr<CSimWebServer> web = StartSimWebServer(uint16_t(webPort), on);
    if (!web) {
        std::cerr << "tarvo-sim: cannot listen on " << host << ":" << webPort << "\n";
        return 1;
    }
    // The balance table points at the simulator's own gateway and web services.
    CSimBalanceService balance(*web, gateway.Port());
    CSimKeyService keys(*web);
    CSimOrgTreeService tree(*web, keys);
    CSimQueryServices queries(*web, keys);
    Print("web " + host + ":" + std::to_string(web->Port()));
    CSimFleet fleet(login, keys, services);
    if (!fleetFile.empty()) {
        fleet.Load(fleetData);
        tree.SetFleet(fleetData);
        LoadSimFleetWeb(fleetData, queries);
    }
    CSimControl control;
    AddControlLines(control, gateway, login, services, balance, keys, fleet, *web);

    // The control thread may be blocked reading stdin when the stop comes, so it is never
    // joined: each line runs through g_controlGate, which main closes once stopped, so no line
    // runs, or is still running, while the simulator is taken apart.
    std::thread controlThread([&control, script] {
        std::string line;
        bool bGoOn = true;
        if (!script.empty()) {
            std::ifstream in(script);
            while (bGoOn && std::getline(in, line)) bGoOn = RunLine(control, line);
        }
        while (bGoOn && std::getline(std::cin, line)) bGoOn = RunLine(control, line);
        if (!bGoOn) kill(getpid(), SIGTERM);
    });
    controlThread.detach();

    stopSignals.Wait();
    if (!g_controlGate.Close(kStopWait)) {
        _exit(0);  // a line still runs (a write the library does not read): leave it
    }
    gateway.SetFrameObserver(nullptr);
    gateway.Stop();
    web->Stop();
    return 0;
}
