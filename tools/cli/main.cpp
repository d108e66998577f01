// tarvo-cli: a command shell for TarvoLib.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "cli/Arguments.h"
#include "cli/CliApp.h"
#include "cli/CommandKeys.h"
#include "cli/LineEditor.h"
#include "cli/System.h"
#include "common/Credentials.h"

// ParseArguments returns the exit code when it is 0 or more; a negative status means the program
// goes on.
int main(int argc, char **argv) {
    SCliOptions options;
    const int status = ParseArguments(argc, argv, options, std::cout, std::cerr);
    if (status >= 0) return status;
    if (options.bVersion) {
        std::cout << "tarvo-cli " << TARVO_VERSION_STRING << ", TarvoLib " << TARVO_GetVersion()
                  << "\n";
        return 0;
    }
    // Placed after the early returns, so help and version output start no watcher thread, and
    // before RunCli, so that threads started later inherit the blocked signals.
    InstallStopSignals();

    // Declared before env because two of env's lambdas hold a reference to it.
    std::unique_ptr<CLineEditor> editor;  // made when the prompt is first shown
    SCliEnvironment env;
    env.entry = SLibraryEntry{&TARVO_JsonCommand, &TARVO_SetDebugSink};
    env.pOut = &std::cout;
    env.pErr = &std::cerr;
    env.bInteractive = StdinIsTerminal();
    env.pfnClock = &LocalClockNow;
    env.readInputLine = &ReadInputLine;
    // The editor is built on the first call and kept for later ones, so a run that never shows the
    // prompt makes none.
    env.readPromptLine = [&editor](std::string &line, CPrinter &printer) {
        if (!editor) {
            std::vector<std::string> words = CommandKeys();
            for (const std::string &word : ArgumentWords()) words.push_back(word);
            editor.reset(new CLineEditor(HistoryFilePath(), std::move(words)));
        }
        return editor->ReadLine("tarvo> ", line, printer);
    };
    env.rememberLine = [&editor](const std::string &line) {
        // Until the first prompt there is no editor, and the line is dropped.
        if (editor) editor->Remember(line);
    };
    env.readSecret = [](std::string &secret) { return ReadSecret("Password: ", secret); };
    env.waitForStop = &WaitForStop;
    env.readVariable = [](const char *name, std::string &value) {
        const char *text = getenv(name);
        // An unset variable gives false and leaves value alone; one set to nothing gives true with
        // an empty text.
        if (!text) return false;
        value = text;
        return true;
    };
    env.readProfile = [](const std::string &name, std::string &text, bool &bPrivate,
                         std::string &error) {
        const std::string path = ProfilePath(name);
        if (path.empty()) {
            error = "there is no home folder to hold it";
            return false;
        }
        if (ReadTextFile(path, text, bPrivate, error)) return true;
        // The reason from ReadTextFile lacks the path, so it is put in front here.
        error = path + ": " + error;
        return false;
    };
    env.readFile = &ReadTextFile;
    env.probeServer = &ProbeServer;
    try {
        return RunCli(options, env);
    } catch (const std::bad_alloc &) {
        std::cerr << "tarvo-cli: out of memory\n";
        return 1;
    }
}
