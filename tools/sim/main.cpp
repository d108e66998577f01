// tarvo-sim: the platform simulator on loopback: the gateway with its services, and the web
// side with the balance server and the web services. Prints where they listen and every frame
// the gateway receives (a login's password masked); takes control commands on stdin (see
// SimLoginControl.h, SimServiceControl.h, SimWebControl.h, SimGatewayControl.h and
// SimFleetControl.h) until "quit", or runs on after stdin ends until it is interrupted. Users
// are added with the "user" and "keyuser" commands, or are the users of a fleet (--fleet) given
// their passwords with "fleet account" (stdin or a script keeps passwords off the command line).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <CLI/CLI.hpp>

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
#include "web/SimWebControl.h"
#include "web/SimWebServer.h"

namespace {

std::mutex g_outputLock;
std::mutex g_controlLock;  // held while a control line runs from stdin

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

// What the control commands drive.
struct SSimulator {
    CSimGateway &gateway;
    CSimLoginService &login;
    CSimServices &services;
    CSimBalanceService &balance;
    CSimKeyService &keys;
    CSimFleet &fleet;
    CSimWebServer &web;
};

bool RunLine(SSimulator &sim, const std::string &line) {
    std::ostringstream answer;
    const bool bGoOn = RunLoginCommand(sim.login, line, answer) ||
                       RunServiceCommand(sim.services, line, answer) ||
                       RunWebCommand(sim.balance, sim.keys, line, answer) ||
                       RunWebPlanCommand(sim.web, line, answer) ||
                       RunFleetCommand(sim.fleet, line, answer) ||
                       RunGatewayCommand(sim.gateway, line, answer);
    if (!answer.str().empty()) Print(answer.str().substr(0, answer.str().size() - 1));
    return bGoOn;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"tarvo-sim: a platform simulator on 127.0.0.1"};
    int gatewayPort = 0;
    int webPort = 0;
    std::string script;
    std::string fleetFile;
    app.add_option("--gateway-port", gatewayPort, "gateway port (0: a free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--web-port", webPort,
                   "port of the balance server and the web services (0: a free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--script", script, "control commands to run before stdin")
        ->check(CLI::ExistingFile);
    app.add_option("--fleet", fleetFile, "a fleet to play (JSON: users, groups, devices, alarms)")
        ->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);
    SSimFleet fleetData;
    std::string fleetError;
    if (!fleetFile.empty() && !ReadSimFleetFile(fleetFile, fleetData, fleetError)) {
        std::cerr << "tarvo-sim: fleet " << fleetFile << ": " << fleetError << "\n";
        return 1;
    }

    // Signals are taken by sigwait below, not by whichever thread they happen to hit.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CSimGateway gateway;
    if (!gateway.Start(uint16_t(gatewayPort))) {
        std::cerr << "tarvo-sim: cannot listen on 127.0.0.1:" << gatewayPort << "\n";
        return 1;
    }
    CSimLoginService login;
    login.Attach(gateway);
    gateway.SetRecording(false);  // printed, not kept: the simulator may run for long
    CSimServices services(gateway);
    services.Attach(&PrintFrame);
    Print("gateway 127.0.0.1:" + std::to_string(gateway.Port()));

    std::unique_ptr<CSimWebServer> web = StartSimWebServer(uint16_t(webPort));
    if (!web) {
        std::cerr << "tarvo-sim: cannot listen on 127.0.0.1:" << webPort << "\n";
        return 1;
    }
    // The balance table points at the simulator's own gateway and web services.
    CSimBalanceService balance(*web, gateway.Port());
    CSimKeyService keys(*web);
    CSimOrgTreeService tree(*web, keys);
    Print("web 127.0.0.1:" + std::to_string(web->Port()));
    CSimFleet fleet(login, keys, services);
    if (!fleetFile.empty()) {
        fleet.Load(fleetData);
        tree.SetFleet(fleetData);
    }
    SSimulator sim{gateway, login, services, balance, keys, fleet, *web};

    if (!script.empty()) {
        std::ifstream in(script);
        std::string line;
        while (std::getline(in, line))
            if (!RunLine(sim, line)) return 0;
    }

    // The control thread may be blocked reading stdin when the stop comes, so it is never
    // joined: each line runs under g_controlLock, which main takes for good once stopped, so no
    // line runs, or is still running, while the simulator is taken apart.
    std::thread control([&sim] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::unique_lock<std::mutex> running(g_controlLock);
            if (!RunLine(sim, line)) {
                running.unlock();
                kill(getpid(), SIGTERM);
                return;
            }
        }
    });
    control.detach();

    int received = 0;
    sigwait(&stopSignals, &received);
    g_controlLock.lock();
    gateway.SetFrameObserver(nullptr);
    gateway.Stop();
    web->Stop();
    return 0;
}
