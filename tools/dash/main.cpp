// tarvo-dash: a live control-room page for one platform session, served on 127.0.0.1.
#include <cstdlib>
#include <iostream>

#include "common/Credentials.h"
#include "common/StopSignals.h"
#include "dash/DashHttp.h"
#include "dash/DashOptions.h"
#include "dash/DashSession.h"

namespace {

// The line is written as it comes, with no line break added.
void TARVO_CALL PrintDebugLine(void *, const char *line) { std::cerr << line; }

}  // namespace

int main(int argc, char **argv) {
    SDashOptions options;
    const int status = ParseDashOptions(argc, argv, options, std::cout, std::cerr);
    // A negative status means go on; zero or more is the exit code.
    if (status >= 0) return status;
    SDashLogin login;
    std::string error;
    if (!ReadDashPassword(options, login.strPassword, error)) {
        std::cerr << "tarvo-dash: " << error << "\n";
        return 2;
    }
    unsetenv(kPasswordVariable);  // not handed on to anything this process starts
    login.strHost = options.strHost;
    login.nPort = options.nPort;
    login.bBalance = options.bBalance;
    login.tls = options.tls;
    login.strUser = options.strUser;
    login.strWebHost = options.strWebHost;
    login.nWebPort = options.nWebPort;

    CStopSignals stopSignals;

    CDashState state;
    CEventHub hub;
    CDashSession session(state, hub);
    // The callback holds the session by reference, so the session is declared first: locals are
    // destroyed in reverse order, and it outlives the server.
    CDashHttp http(state, hub, [&session](const Json::Value &alarm, int32_t dealType,
                                          const std::string &note) {
        return session.Deal(alarm, dealType, note);
    }, options.strTiles);
    // Listening comes before the login, so a port that cannot be had ends the program before any
    // login is begun.
    if (!http.Start(options.nListenPort)) {
        std::cerr << "tarvo-dash: cannot listen on 127.0.0.1:" << options.nListenPort << "\n";
        return 1;
    }
    // Set before the session starts, so that lines about the login can reach it.
    if (options.bDebug) TARVO_SetDebugSink(&PrintDebugLine, nullptr);
    const int32_t result = session.Start(login);
    if (result != RC_OK) {
        std::cerr << "tarvo-dash: the login could not start (result " << result << ")\n";
        // The page's server is already running here and has to be stopped before leaving.
        http.Stop();
        return 1;
    }
    std::cout << "tarvo-dash: logging in to " << options.strHost << ":" << options.nPort
              << (options.bBalance ? " (balance server)" : "") << " as " << options.strUser
              << "\ntarvo-dash: the page is at http://127.0.0.1:" << http.Port() << "/"
              << std::endl;

    stopSignals.Wait();
    // The server stops before the session because deals from the page call into the session. The
    // debug sink goes last, so it is still in place while the session stops.
    http.Stop();
    session.Stop();
    if (options.bDebug) TARVO_SetDebugSink(nullptr, nullptr);
    return 0;
}
