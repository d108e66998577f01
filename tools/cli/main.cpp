// tarvo-cli: a command shell for TarvoLib.
#include <iostream>
#include <memory>
#include <new>

#include "cli/Arguments.h"
#include "cli/CliApp.h"
#include "cli/LineEditor.h"
#include "cli/System.h"

int main(int argc, char **argv) {
    SCliOptions options;
    const int status = ParseArguments(argc, argv, options, std::cout, std::cerr);
    if (status >= 0) return status;
    InstallStopSignals();

    std::unique_ptr<CLineEditor> editor;  // made when the prompt is first shown
    SCliEnvironment env;
    env.entry = SLibraryEntry{&TARVO_JsonCommand, &TARVO_SetDebugSink};
    env.pOut = &std::cout;
    env.pErr = &std::cerr;
    env.bInteractive = StdinIsTerminal();
    env.pfnClock = &LocalClockNow;
    env.readInputLine = &ReadInputLine;
    env.readPromptLine = [&editor](std::string &line) {
        if (!editor) editor.reset(new CLineEditor(HistoryFilePath()));
        return editor->ReadLine("tarvo> ", line);
    };
    env.rememberLine = [&editor](const std::string &line) {
        if (editor) editor->Remember(line);
    };
    env.readSecret = [](std::string &secret) { return ReadSecret("Password: ", secret); };
    env.waitForStop = &WaitForStop;
    try {
        return RunCli(options, env);
    } catch (const std::bad_alloc &) {
        std::cerr << "tarvo-cli: out of memory\n";
        return 1;
    }
}
