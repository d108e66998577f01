/*
 * Turns the command line, or one line typed at the prompt, into options and jobs with the help of
 * CLI11. DefineOptions binds each option to a field of SCliOptions, so parsing fills the structure
 * directly, and CSubcommands then adds the subcommands to the same app and collects their jobs.
 * ParseArguments runs both and afterwards notes what was really given, which a default value could
 * not tell. The prompt uses an app of its own with subcommands alone, and the word list for
 * completion comes from an app that never parses anything.
 */
#include "cli/Arguments.h"

#include <CLI/CLI.hpp>

#include "cli/HelpFormatter.h"
#include "cli/Profile.h"
#include "common/CommandLine.h"
#include "common/HostPort.h"
#include "common/LoginTls.h"

namespace {

const char kDescription[] =
    "tarvo-cli runs TarvoLib commands and prints what comes back: the result code by name, the "
    "handle, the extra value and the result text as indented JSON, and every callback as it "
    "arrives.";

const char kFooter[] =
    "Commands are JSON texts such as "
    "'{\"key\":\"getlastgps\",\"param\":{\"didl\":[\"BUS-101\"]}}' or subcommand lines such as "
    "'lastgps --device BUS-101', given as arguments (run in the order given), one per line on "
    "standard input, or typed at the prompt (with line editing, completion and history) when "
    "standard input is a terminal. \"init\" runs first "
    "and \"uninit\" last; with a server the login runs after \"init\" and \"logoutserver\" "
    "before \"uninit\". A command that takes a callback and names none gets tarvo-cli's own. "
    "\"sendmsg\" sends its top-level member \"payload\". Subcommands can be chained (alarms "
    "push gps online); those that follow a stream print its callbacks until Ctrl-C, for "
    "--for seconds, or until --count events came.\n\n"
    "The password comes from --password-file, else TARVO_PASSWORD, else the profile, else it is "
    "asked for at the terminal; without any of them there is no login. A profile "
    "($XDG_CONFIG_HOME/tarvo/NAME.json, else ~/.config/tarvo/NAME.json) holds \"server\", "
    "\"user\", \"balance\", \"tls\" and \"webtls\" (true or false), \"tlscafile\", "
    "\"tlsname\" and, in a file of mode 0600 only, \"password\"; the command line wins.\n\n"
    "Ctrl-C ends any wait (the login, a command waiting for its answer, the following of "
    "streams) at once, after \"logoutserver\" and \"uninit\".\n\n"
    "Exit status:\n"
    "  0    every command returned 0\n"
    "  1    a command returned another code\n"
    "  2    usage: bad arguments, no user or password for a login, a bad profile\n"
    "  3    no connection: the gateway or balance server failed or never answered\n"
    "  4    the gateway refused the login\n"
    "  130  Ctrl-C (or SIGTERM) ended a wait";

// As a CLI11 check it returns an empty text for a good value and the complaint otherwise. It looks
// at the first character that is not blank and at nothing more, so {"key" without its end passes
// here and is left for the library to judge, while [1] is turned down.
std::string CheckCommand(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text[first] != '{')
        return "\"" + text + "\" is neither a JSON command nor a subcommand";
    return std::string();
}

}  // namespace

// A valid server is also what switches the login on: bEnabled is set here and stays as it was when
// the text cannot be split. The command line and the profile both go through this function.
bool SetServer(SLoginOptions &login, const std::string &server) {
    if (!SplitHostPort(server, login.strHost, login.nPort)) return false;
    login.bEnabled = true;
    return true;
}

namespace {

// The options themselves are kept because their count tells a value that was given from one left
// at its default. They belong to the CLI::App and must not be used after it is gone.
struct SGivenOptions {
    CLI::Option *pPassword;
    CLI::Option *pTimeout;
};

// The app keeps references to the fields of `options`, which therefore has to live at least until
// parsing is over. It is called before CSubcommands is built on the same app, because a CLI11
// subcommand takes over the formatter and the fallthrough setting from its parent when it is
// created.
SGivenOptions DefineOptions(CLI::App &app, SCliOptions &options) {
    app.formatter(std::make_shared<CHelpFormatter>());
    app.footer(kFooter);
    SLoginOptions &login = options.login;
    app.add_option("--server", options.strServer,
                   "log in to this gateway (or balance server) first")
        ->type_name("HOST:PORT")
        ->check(CheckHostPort);
    app.add_option("--user", login.strUser, "login user name")->type_name("NAME");
    CLI::Option *passwordOption =
        app.add_option("--password", login.strPassword,
                       "login password; shown to everyone who lists processes, so prefer "
                       "--password-file or TARVO_PASSWORD")
            ->type_name("PASSWORD");
    // Giving both this and --password is an error of usage, so there is no silent choice between
    // two passwords.
    app.add_option("--password-file", options.strPasswordFile,
                   "read the password from the first line of FILE (- for standard input)")
        ->type_name("FILE")
        ->excludes(passwordOption);
    app.add_option("--profile", options.strProfile,
                   "take server, user, balance mode and password from this profile")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](std::string &name) {
                return IsProfileName(name) ? std::string()
                                           : "a profile name is letters, digits, - _ and .";
            },
            ""));
    CLI::Option *balanceOption = app.add_flag(
        "--balance", login.bBalance,
        "HOST:PORT is the balance server: find the gateway through it (conntype 1)");
    // This only records the wish: login.bBalance stays untouched, and bNoBalance is looked at when
    // a profile is merged in.
    app.add_flag("--no-balance", options.bNoBalance,
                 "HOST:PORT is the gateway, whatever the profile says")
        ->excludes(balanceOption);
    AddLoginTlsOptions(app, login.tls);
    // The upper limit keeps the later product in range: 1000000 units of 1100 ms are 1,100,000,000
    // ms, which still fits a 32-bit signed integer.
    CLI::Option *timeoutOption =
        app.add_option("--login-timeout", login.nTimeout,
                       "how long the login may take, in units of 1.1 seconds (default 8)")
            ->type_name("UNITS")
            ->check(CLI::Range(1, 1000000).description(""));
    // Both this flag and --quiet write eOutput, so they exclude each other; otherwise the result
    // would depend on which one is handled last.
    CLI::Option *jsonOption = app.add_flag_function(
        "--json", [&options](int64_t) { options.eOutput = OUTPUT_JSON; },
        "one compact JSON object per line for every result and callback on stdout; notes on "
        "stderr");
    app.add_flag_function(
           "--quiet", [&options](int64_t) { options.eOutput = OUTPUT_QUIET; },
           "print only the commands that failed")
        ->excludes(jsonOption);
    app.add_flag("--version", options.bVersion, "print the versions of tarvo-cli and TarvoLib");
    app.add_flag("--debug", options.bDebug, "print the library's debug channel on stderr");
    app.add_option("--buffer", options.nBufferSize, "bytes of room for a result text")
        ->type_name("BYTES")
        ->check(CLI::Range(uint32_t(1), kMaxBufferSize).description(""));
    // The limit is tied to the conversion into milliseconds: 2000000 s become 2,000,000,000 ms,
    // just below the 2,147,483,647 that an int32_t can hold.
    app.add_option("--for", options.nForSeconds,
                   "after the commands, print callbacks for this many seconds")
        ->type_name("SECONDS")
        ->check(CLI::Range(0, 2000000).description(""));
    app.add_option("--count", options.nCount,
                   "stop following after this many events (alarms, positions, online changes)")
        ->type_name("N")
        ->check(CLI::Range(uint32_t(1), uint32_t(2000000000)).description(""));
    app.add_option("commands", options.vecCommands, "JSON commands to run, in order")
        ->type_name("JSON")
        ->check(CheckCommand);
    // An option that a subcommand does not know is handed up to the main app, so global options
    // such as --json may also stand after a subcommand.
    app.fallthrough();
    return SGivenOptions{passwordOption, timeoutOption};
}

// Only long names are taken. An option without one, such as the positional "commands", adds
// nothing.
void AddWords(const CLI::App &app, std::vector<std::string> &words) {
    for (const CLI::Option *option : app.get_options())
        for (const std::string &name : option->get_lnames()) words.push_back("--" + name);
}

}  // namespace

// The options structure is there just to give the bindings a target. Names that several
// subcommands share appear once for each of them, as duplicates are not removed.
std::vector<std::string> ArgumentWords() {
    CLI::App app(kDescription, "tarvo-cli");
    SCliOptions options;
    DefineOptions(app, options);
    CSubcommands subcommands(app, CheckCommand);
    std::vector<std::string> words;
    AddWords(app, words);
    // With a filter argument, even an empty one, CLI11 lists all subcommands; without an argument
    // it would list those that were parsed, and here nothing was.
    for (const CLI::App *sub : app.get_subcommands({})) {
        words.push_back(sub->get_name());
        AddWords(*sub, words);
    }
    return words;
}

bool ParsePromptLine(const std::string &line, std::vector<SJob> &jobs, std::ostream &err) {
    CLI::App app("subcommands at the prompt", "tarvo-cli");
    // Called without a name, this removes the help option that CLI11 adds by itself, so --help at
    // the prompt is reported like any other unknown option.
    app.set_help_flag();
    app.require_subcommand(1);
    CSubcommands subcommands(app, CheckCommand);
    const std::string first = line.substr(0, line.find_first_of(" \t"));
    // The first word is looked up before parsing so that a mistyped name gets the same wording as
    // CheckCommand uses. For a line without blanks the first word is the whole line.
    const std::vector<CLI::App *> known =
        app.get_subcommands([&first](CLI::App *sub) { return sub->check_name(first); });
    if (known.empty()) {
        err << "tarvo-cli: \"" << first << "\" is neither a JSON command nor a subcommand\n";
        return false;
    }
    try {
        app.parse(line, false);
    } catch (const CLI::ParseError &error) {
        err << "tarvo-cli: " << error.what() << "\n";
        return false;
    }
    // `jobs` is assigned after a successful parse and not before, so a refused line leaves the
    // caller's list as it was.
    jobs = subcommands.Jobs();
    return true;
}

int ParseArguments(int argc, const char *const *argv, SCliOptions &options, std::ostream &out,
                   std::ostream &err) {
    CLI::App app(kDescription, "tarvo-cli");
    const SGivenOptions given = DefineOptions(app, options);
    SLoginOptions &login = options.login;
    CSubcommands subcommands(app, CheckCommand);

    const int parsed = ParseCommandLine(app, argc, argv, out, err);
    // Zero or more is an exit status, so nothing below may run: after --help or a bad argument the
    // options are not complete.
    if (parsed >= 0) return parsed;
    if (!options.strServer.empty()) SetServer(login, options.strServer);
    // Counting the option, not testing the text, lets an empty password given on purpose still
    // count as given.
    login.bPasswordGiven = given.pPassword->count() > 0;
    login.bTimeoutGiven = given.pTimeout->count() > 0;
    options.vecJobs = subcommands.Jobs();
    return -1;
}
