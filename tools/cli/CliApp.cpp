#include "cli/CliApp.h"

#include <vector>

#include "cli/CommandBuilder.h"
#include "cli/JsonView.h"
#include "cli/Secrets.h"

namespace {

const char kPromptHelp[] =
    "Type one JSON command per line, for instance {\"key\":\"isconnect\"}; "
    "quit or Ctrl-D leaves.\n";

std::string Trimmed(const std::string &line) {
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

class CCliRun {
public:
    CCliRun(const SCliOptions &options, SCliEnvironment &env)
        : m_options(options),
          m_env(env),
          m_printer(*env.pOut, *env.pErr),
          m_session(env.entry, m_printer, env.pfnClock, options.nBufferSize) {}

    int Run() {
        if (m_options.bDebug) m_session.ShowDebugChannel();
        Send(MakeCommand("init"));
        if (!m_options.login.bEnabled || LogIn()) RunGiven();
        if (m_session.SessionRunning()) Send(MakeCommand("logoutserver"));
        Send(MakeCommand("uninit"));
        if (m_nFailures)
            m_printer.Err("tarvo-cli: " + std::to_string(m_nFailures) + " of " +
                          std::to_string(m_nCommands) + " commands failed\n");
        return m_nFailures || m_bNoPassword ? 1 : 0;
    }

private:
    bool Send(const std::string &text) {
        ++m_nCommands;
        if (m_session.Run(text) == RC_OK) return true;
        ++m_nFailures;
        return false;
    }
    bool Send(const Json::Value &command) { return Send(CompactJson(command)); }

    bool StopAsked() { return m_env.waitForStop(0); }

    bool LogIn() {
        SLoginOptions login = m_options.login;
        if (!login.bPasswordGiven && m_env.bInteractive && !m_env.readSecret(login.strPassword)) {
            m_bNoPassword = true;
            m_printer.Err("tarvo-cli: no password was read, so there is no login\n");
            return false;
        }
        if (Send(LoginCommand(login))) return true;
        m_printer.Err("tarvo-cli: the login failed, so the other commands do not run\n");
        return false;
    }

    void RunGiven() {
        for (const std::string &command : m_options.vecCommands) {
            if (StopAsked()) break;
            Send(command);
        }
        std::vector<const SJob *> started;
        bool follows = false;
        for (const SJob &job : m_options.vecJobs) {
            if (StopAsked()) break;
            Send(job.jStart);
            if (!job.jStop.isNull()) started.push_back(&job);
            follows = follows || job.bFollows;
        }
        if (m_options.vecCommands.empty() && m_options.vecJobs.empty()) ReadInput();
        FollowCallbacks(follows);
        for (auto job = started.rbegin(); job != started.rend(); ++job) Send((*job)->jStop);
    }

    void ReadInput() {
        std::string line;
        if (!m_env.bInteractive) {
            while (!StopAsked() && m_env.readInputLine(line)) {
                line = Trimmed(line);
                if (!line.empty() && line[0] != '#') Send(line);
            }
            return;
        }
        m_printer.Err(kPromptHelp);
        while (!StopAsked() && m_env.readPromptLine(line)) {
            line = Trimmed(line);
            if (line.empty()) continue;
            if (line == "quit" || line == "exit") break;
            if (line == "help") {
                m_printer.Err(kPromptHelp);
                continue;
            }
            if (MayKeepInHistory(line)) m_env.rememberLine(line);
            Send(line);
        }
    }

    // Prints callbacks while the jobs follow their streams, or for --for seconds.
    void FollowCallbacks(bool jobsFollow) {
        const int32_t seconds = m_options.nForSeconds;
        if (seconds == 0 || (seconds < 0 && !jobsFollow)) return;
        if (seconds < 0) {
            m_printer.Err("tarvo-cli: following callbacks until Ctrl-C\n");
            m_env.waitForStop(-1);
        } else {
            m_printer.Err("tarvo-cli: following callbacks for " + std::to_string(seconds) +
                          " s (Ctrl-C stops sooner)\n");
            m_env.waitForStop(seconds * 1000);
        }
    }

    const SCliOptions &m_options;
    SCliEnvironment &m_env;
    CPrinter m_printer;
    CCliSession m_session;
    unsigned m_nCommands = 0;
    unsigned m_nFailures = 0;
    bool m_bNoPassword = false;
};

}  // namespace

int RunCli(const SCliOptions &options, SCliEnvironment &env) {
    CCliRun run(options, env);
    return run.Run();
}
