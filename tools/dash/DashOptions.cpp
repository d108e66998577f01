/*
 * Turns the command line into an SDashOptions and finds the login password. ParseDashOptions
 * declares the options to CLI11, lets ParseCommandLine parse them and report problems, and only
 * then splits the HOST:PORT texts into host and port fields. ReadDashPassword works on the filled
 * options, since the password file's path comes from them.
 */
#include "dash/DashOptions.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

#include "common/CommandLine.h"
#include "common/Credentials.h"
#include "common/HostPort.h"
#include "common/LoginTls.h"
#include "dash/TileUrl.h"

namespace {

const char kDescription[] =
    "tarvo-dash logs in to the platform through TarvoLib, follows alarms, GPS positions and "
    "devices going online and offline, and serves a live control-room page on 127.0.0.1.";

const char kFooter[] =
    "The login password comes from the environment variable TARVO_PASSWORD or from the first\n"
    "line of --password-file, never from the command line. The page's address is printed once\n"
    "the page is served; the program runs until Ctrl-C.";

}  // namespace

// A HOST:PORT text fills two fields, so --server and --web land in local strings first. The other
// options declared here write straight into `options`, and one that is not given leaves its field
// as it was.
int ParseDashOptions(int argc, const char *const *argv, SDashOptions &options, std::ostream &out,
                     std::ostream &err) {
    CLI::App app(kDescription, "tarvo-dash");
    app.footer(kFooter);
    std::string server;
    std::string web;
    app.add_option("--server", server, "the gateway, or with --balance the balance server")
        ->type_name("HOST:PORT")
        ->required()
        ->check(CheckHostPort);
    app.add_flag("--balance", options.bBalance,
                 "HOST:PORT is the balance server: find the gateway through it (conntype 1)");
    AddLoginTlsOptions(app, options.tls);
    app.add_option("--user", options.strUser, "login user name")->type_name("NAME")->required();
    app.add_option("--password-file", options.strPasswordFile,
                   "read the password from the first line of this file")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    app.add_option("--web", web,
                   "the web service of the device tree (default: the balance server's table)")
        ->type_name("HOST:PORT")
        ->check(CheckHostPort);
    app.add_option("--port", options.nListenPort,
                   "serve the page on this port (default: a free one)")
        ->type_name("PORT");
    app.add_option("--tiles", options.strTiles,
                   "the map's tiles, a URL with {z}, {x} and {y} (default: none, a plain "
                   "background with a grid)")
        ->type_name("URL")
        ->check([](const std::string &url) {
            // CLI11 takes an empty string from a check as acceptance and any other text as the
            // reason for refusing, so the parser's error is handed on as it is.
            std::string origin, error;
            return ParseTileUrl(url, origin, error) ? std::string() : error;
        });
    app.add_flag("--debug", options.bDebug, "print the library's debug channel on stderr");
    const int parsed = ParseCommandLine(app, argc, argv, out, err);
    if (parsed >= 0) return parsed;
    SplitHostPort(server, options.strHost, options.nPort);
    if (!web.empty()) SplitHostPort(web, options.strWebHost, options.nWebPort);
    return -1;
}

// A given password file wins over the environment: when it cannot be used the result is false, and
// the variable is not tried.
bool ReadDashPassword(const SDashOptions &options, std::string &password, std::string &error) {
    const std::string &path = options.strPasswordFile;
    if (!path.empty()) {
        std::string text;
        bool bPrivate = false;
        if (!ReadTextFile(path, text, bPrivate, error)) {
            // The right side is built first, so the reason left by ReadTextFile ends up behind the
            // path.
            error = "password file " + path + ": " + error;
            return false;
        }
        if (!bPrivate) {
            error = "password file " + path + ": others may read it (chmod 600 it)";
            return false;
        }
        password = FirstLine(text);
        return true;
    }
    // getenv gives null only for an unset variable; one set to nothing yields an empty password
    // and true.
    const char *value = getenv(kPasswordVariable);
    if (!value) {
        error = std::string("no password: set ") + kPasswordVariable + " or give --password-file";
        return false;
    }
    password = value;
    return true;
}
