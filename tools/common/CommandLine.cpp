/*
 * Runs the CLI11 parse and turns its exceptions into exit codes.
 */
#include "common/CommandLine.h"

int ParseCommandLine(CLI::App &app, int argc, const char *const *argv, std::ostream &out,
                     std::ostream &err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        // CallForHelp is itself a ParseError, so it must be caught first.
        out << app.help();
        return 0;
    } catch (const CLI::ParseError &error) {
        const std::string name = app.get_name();
        err << name << ": " << error.what() << "\nRun '" << name
            << " --help' for more information.\n";
        return 2;
    }
    return -1;
}
