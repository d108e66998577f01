/*
 * Runs one whole tarvo-cli session, from login set-up to exit status. The login data is settled
 * first, then "init" is sent, the login is followed if there is one, and the given commands,
 * subcommand jobs or input lines run before streams are stopped and "logoutserver" and "uninit"
 * close the session. Commands pass through Send, which counts failures and notes an interruption;
 * the counters and flags it keeps decide the exit status at the end. A stop request cuts work and
 * waits short but still lets the closing commands go out.
 */
#include "cli/CliApp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "cli/CommandBuilder.h"
#include "cli/JsonLines.h"
#include "cli/JsonView.h"
#include "cli/LoginDiagnosis.h"
#include "cli/Profile.h"
#include "cli/Secrets.h"
#include "common/Credentials.h"

namespace {

const char kPromptHelp[] =
    "Type one JSON command per line, for instance {\"key\":\"isconnect\"}, or subcommands "
    "such as lastgps --device 7; Tab completes command keys, subcommands and options, Ctrl-C "
    "clears the line, quit or Ctrl-D leaves.\n";

// The login waits in steps this long for its notices, and asks whether the server can be
// reached once the first connection has taken this long, then every two seconds.
const int32_t kLoginPollMs = 50;
const auto kFirstProbe = std::chrono::milliseconds(500);
const auto kProbeInterval = std::chrono::seconds(2);
// Without --login-timeout the login gets 8 units of 1100 ms, which is 8.8 s.
const int32_t kDefaultLoginUnits = 8;
const int32_t kLoginUnitMs = 1100;
// How long the balance server's table may take when tarvo-cli asks for it itself.
const int32_t kBalanceWaitSeconds = 1;
// How often the following looks whether --count events have come.
const int32_t kCountPollMs = 10;

// A line of nothing but blanks gives an empty text, which the input loops take as a line to skip.
std::string Trimmed(const std::string &line) {
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

class CCliRun {
public:
    // The options and the environment are held by reference and must outlive the run. The login
    // options are copied, because the profile and the password are filled in later and the
    // caller's options are const.
    CCliRun(const SCliOptions &options, SCliEnvironment &env)
        : m_options(options),
          m_env(env),
          m_printer(*env.pOut, *env.pErr),
          m_session(env.entry, m_printer, env.pfnClock, options.nBufferSize, options.eOutput,
                    env.waitForStop),
          m_login(options.login) {}

    // The order of the returns sets which status wins: an interruption before a failed login, and
    // a failed login before failed commands. When the login data is not usable nothing has been
    // sent yet, so not even "uninit" is needed.
    int Run() {
        if (!SetUpLogin()) return kUsageStatus;
        if (m_options.bDebug) m_session.ShowDebugChannel();
        Send(MakeCommand("init"));
        // Without a login the commands run all the same. After a failed one they are left out, but
        // the session is still closed by the lines below.
        if (!m_login.bEnabled || LogIn()) RunGiven();
        if (m_session.SessionRunning()) Send(MakeCommand("logoutserver"));
        Send(MakeCommand("uninit"));
        if (m_bInterrupted) return kInterruptedStatus;
        if (m_nFailures)
            m_printer.Err("tarvo-cli: " + std::to_string(m_nFailures) + " of " +
                          std::to_string(m_nCommands) + " commands failed\n");
        if (m_nLoginFailure) return m_nLoginFailure;
        return m_nFailures ? kCommandFailedStatus : 0;
    }

private:
    // Every call adds to the total, so "init", the login command and the closing commands are in
    // the "n of m commands failed" line too. m_bInterrupted is set here and never cleared, because
    // later commands may well end normally.
    bool Send(const std::string &text) {
        ++m_nCommands;
        const int32_t code = m_session.Run(text);
        if (m_session.Interrupted()) m_bInterrupted = true;
        if (code == RC_OK) return true;
        ++m_nFailures;
        return false;
    }
    bool Send(const Json::Value &command) { return Send(CompactJson(command)); }

    bool StopAsked() { return m_env.waitForStop(0); }
    // A stop before the work was done.
    bool Interrupted() { return m_bInterrupted = m_bInterrupted || StopAsked(); }

    void Refuse(const std::string &why) { m_printer.Err("tarvo-cli: " + why + "\n"); }

    // The server, user and password from the options, the profile, the password file, the
    // environment or the terminal; false (and said why) when the login cannot go ahead.
    bool SetUpLogin() {
        // The profile is merged first, so the checks below see the server, user and password from
        // both sources together.
        if (!m_options.strProfile.empty() && !ApplyProfile()) return false;
        if (!m_login.bEnabled) {
            // Any part of a login without a server is refused, so that a user or a TLS option is
            // not silently ignored while the commands run without a login.
            if (!m_login.strUser.empty() || m_login.bPasswordGiven || m_login.bBalance ||
                !m_options.strPasswordFile.empty() || AnyLoginTls(m_login.tls)) {
                Refuse("a login needs a server: --server HOST:PORT or a profile with \"server\"");
                return false;
            }
            return true;
        }
        if (m_login.strUser.empty()) {
            Refuse("a login needs a user: --user NAME or a profile with \"user\"");
            return false;
        }
        // The first source that applies wins: --password, then the password file, the environment
        // variable, the profile and last the question at the terminal.
        if (m_login.bPasswordGiven) return true;
        std::string value;
        if (!m_options.strPasswordFile.empty()) return ReadPasswordFile();
        if (m_env.readVariable(kPasswordVariable, value)) {
            m_login.strPassword = value;
        } else if (!m_bProfilePassword) {
            // A profile password is already in m_login at this point; it gets this far when the
            // variable is not set, and then nobody is asked.
            if (!m_env.bInteractive) {
                Refuse(
                    "no password: give it in TARVO_PASSWORD, with --password-file FILE (- for "
                    "standard input) or in a profile, or run at a terminal to be asked");
                return false;
            }
            if (!m_env.readSecret(m_login.strPassword)) {
                Refuse("no password was read, so there is no login");
                return false;
            }
        }
        return true;
    }

    // The command line wins: texts are taken from the profile where the command line left them
    // empty. Flags are combined, so a profile can switch balance mode or TLS on but cannot switch
    // off what was asked for. Only balance mode has an option to overrule the profile.
    bool ApplyProfile() {
        const std::string &name = m_options.strProfile;
        std::string text, error;
        bool bPrivate = false;
        SProfile profile;
        // The text is parsed if it could be read, and bPrivate from the reading goes along with it
        // because a password in a profile depends on the file's mode. Either step leaves its
        // reason in `error`.
        if (!m_env.readProfile(name, text, bPrivate, error) ||
            !ReadProfile(text, bPrivate, profile, error)) {
            Refuse("profile " + name + ": " + error);
            return false;
        }
        // A server from the command line has already enabled the login, so the one in the profile
        // is then neither used nor checked.
        if (!m_login.bEnabled && !profile.strServer.empty() &&
            !SetServer(m_login, profile.strServer)) {
            Refuse("profile " + name + ": \"server\" is not HOST:PORT");
            return false;
        }
        if (m_login.strUser.empty()) m_login.strUser = profile.strUser;
        m_login.bBalance = m_login.bBalance || (profile.bBalance && !m_options.bNoBalance);
        SLoginTls &tls = m_login.tls;
        tls.bTls = tls.bTls || profile.tls.bTls;
        tls.bWebTls = tls.bWebTls || profile.tls.bWebTls;
        if (tls.strCaFile.empty()) tls.strCaFile = profile.tls.strCaFile;
        if (tls.strName.empty()) tls.strName = profile.tls.strName;
        if (profile.bHasPassword && !m_login.bPasswordGiven) {
            // The password is stored at once but remembered as the profile's, since the
            // environment variable may still replace it in SetUpLogin.
            m_login.strPassword = profile.strPassword;
            m_bProfilePassword = true;
        }
        return true;
    }

    bool ReadPasswordFile() {
        const std::string &path = m_options.strPasswordFile;
        std::string text, error;
        if (path == "-") {
            // Just one line is taken from standard input, through the same call that ReadInput
            // uses, so commands can follow the password on the lines after it.
            if (!m_env.readInputLine(text)) {
                Refuse("no password on standard input");
                return false;
            }
        } else {
            bool bPrivate = false;
            if (!m_env.readFile(path, text, bPrivate, error)) {
                Refuse("password file " + path + ": " + error);
                return false;
            }
            // The file is refused before its text is used when it is not private. Standard input
            // has no such check.
            if (!bPrivate) {
                Refuse("password file " + path + ": others may read it (chmod 600 it)");
                return false;
            }
        }
        m_login.strPassword = FirstLine(text);
        return true;
    }

    // Starts the login and follows its notices until it is accepted or refused, the facts
    // show that it cannot come through, its time runs out, or Ctrl-C.
    bool LogIn() {
        // Watching starts before the login command is sent, so that what the library says early is
        // not missed, and it ends with the login whatever the outcome.
        m_session.WatchDebugChannel(true);
        const bool bLoggedIn = FollowLogin();
        m_session.WatchDebugChannel(false);
        if (bLoggedIn) m_loginOutcome = SLoginOutcome{"accepted", 0, std::string(),
                                                      m_session.LoginNotices().strAnswer};
        // This overrides an outcome set earlier: when Ctrl-C ends the login command itself,
        // FollowLogin reports that the login could not start, yet the JSON line has to say
        // "interrupted".
        if (m_bInterrupted)
            m_loginOutcome = SLoginOutcome{"interrupted", kInterruptedStatus, std::string(),
                                           std::string()};
        if (m_options.eOutput == OUTPUT_JSON)
            m_printer.Out(LoginJsonLine(m_env.pfnClock(), m_login, m_loginOutcome));
        return bLoggedIn;
    }

    bool FollowLogin() {
        if (!Send(LoginCommand(m_login)))
            return LoginFailed(kNoConnectionStatus, "the login could not start");
        using Clock = std::chrono::steady_clock;
        const int32_t units = m_login.bTimeoutGiven ? m_login.nTimeout : kDefaultLoginUnits;
        const Clock::time_point start = Clock::now();
        const Clock::time_point deadline = start + std::chrono::milliseconds(units * kLoginUnitMs);
        Clock::time_point nextProbe = start + kFirstProbe;
        bool bBalanceAsked = false;
        for (;;) {
            // The answer is looked at before the stop request and the deadline, so a login
            // accepted in the last step still counts as accepted.
            const SLoginNotices notices = m_session.LoginNotices();
            if (notices.bAnswered && notices.bAccepted) return true;
            if (notices.bAnswered)
                return LoginFailed(kLoginRefusedStatus,
                                   "the login was refused: " + (notices.strAnswer.empty()
                                                                    ? "no reason given"
                                                                    : notices.strAnswer));
            if (StopAsked()) {
                m_bInterrupted = true;
                return false;
            }
            // One reading of the clock serves the whole round. The session state is asked for when
            // a probe is due or the connection broke before an answer; in the other rounds
            // ConnectFailure gets a null value and has the notices to go by.
            const Clock::time_point now = Clock::now();
            const Json::Value state =
                now >= nextProbe || notices.bBrokenBeforeAnswer ? m_session.SessionState()
                                                                : Json::Value();
            const std::string failure = ConnectFailure(m_login, notices, state);
            if (!failure.empty()) return LoginFailed(kNoConnectionStatus, failure);
            if (now >= deadline) {
                char time[32];
                // The time is worked out from the units actually used: 8 units give 8 * 1100 /
                // 1000.0, printed as "8.8 s".
                snprintf(time, sizeof time, "%.1f s", units * kLoginUnitMs / 1000.0);
                return LoginFailed(kNoConnectionStatus,
                                   notices.bConnected
                                       ? "no login answer from " + GatewayPeer(m_login, state) +
                                             " within " + time
                                       : "no connection to " + GatewayPeer(m_login, state) +
                                             " within " + time);
            }
            if (!notices.bConnected && now >= nextProbe) {
                const std::string why = WhyUnreachable(state, bBalanceAsked);
                // WhyUnreachable may have been stopped by Ctrl-C, and its reason is then not
                // reported as a connection failure.
                if (m_bInterrupted) return false;
                if (!why.empty()) return LoginFailed(kNoConnectionStatus, why);
                // The interval counts from the end of the probe, as a probe can take a while
                // itself; otherwise a slow one would be followed at once by the next.
                nextProbe = Clock::now() + kProbeInterval;
            }
            // The result is not used because StopAsked looks again at the top of the next round,
            // after the notices have been read.
            m_env.waitForStop(kLoginPollMs);
        }
    }

    // While nothing connects: the balance server asked once for its table when no gateway
    // came from it, else whether the given server takes TCP connections. Empty when it does.
    std::string WhyUnreachable(const Json::Value &state, bool &bBalanceAsked) {
        const std::string unreachable = m_env.probeServer(m_login.strHost, m_login.nPort);
        // Without a balance server the probe's own reason is the answer, and an empty one means
        // that the server takes connections and the wait goes on.
        if (!m_login.bBalance)
            return unreachable.empty() ? std::string()
                                       : "no connection to " + FirstPeer(m_login) + ": " +
                                             unreachable;
        // The flag belongs to the caller and lasts for the whole login, so the table is asked for
        // once, however many probes follow. It is set before asking, so a failed request is not
        // repeated either.
        if (bBalanceAsked || GatewayTried(state)) return std::string();
        bBalanceAsked = true;
        Json::Value param(Json::objectValue);
        param["svrip"] = m_login.strHost;
        param["svrport"] = m_login.nPort;
        param["timeout"] = kBalanceWaitSeconds;
        Json::Value result;
        // AskQuietly goes past Send, so this question of tarvo-cli's own does not count as a
        // command or as a failed one. An interruption therefore has to be noted by hand on the
        // next line.
        const int32_t code = m_session.AskQuietly(MakeCommand("getbalanceinfo", param), result);
        if (m_session.Interrupted()) m_bInterrupted = true;
        return BalanceFailure(m_login, code, result, kBalanceWaitSeconds, unreachable);
    }

    // It returns false in every case so that FollowLogin can record the failure and leave in one
    // statement. The status also picks the outcome's name: a refusal carries the server's answer
    // along, anything else is "noconnection" without one.
    bool LoginFailed(int status, const std::string &why) {
        m_nLoginFailure = status;
        m_loginOutcome = SLoginOutcome{status == kLoginRefusedStatus ? "refused" : "noconnection",
                                       status, why,
                                       status == kLoginRefusedStatus
                                           ? m_session.LoginNotices().strAnswer
                                           : std::string()};
        m_printer.Err("tarvo-cli: " + why + "; the other commands do not run\n");
        return false;
    }

    void RunGiven() {
        for (const std::string &command : m_options.vecCommands) {
            if (Interrupted()) break;
            Send(command);
        }
        // The pointers refer to jobs in m_options, which does not change during the run.
        std::vector<const SJob *> started;
        bool follows = false;
        for (const SJob &job : m_options.vecJobs) {
            if (Interrupted()) break;
            Send(job.jStart);
            // A job with a stop command is noted whether or not its start succeeded, so the stop
            // is sent in both cases.
            if (!job.jStop.isNull()) started.push_back(&job);
            for (const std::string &command : job.vecAfter) {
                if (Interrupted()) break;
                Send(command);
            }
            follows = follows || job.bFollows;
        }
        std::vector<Json::Value> stops;  // of the streams that input lines started
        // Input is read when the command line named neither commands nor jobs, so scripts that
        // give arguments never wait on standard input.
        if (m_options.vecCommands.empty() && m_options.vecJobs.empty()) ReadInput(stops);
        FollowCallbacks(follows);
        // Streams are stopped in the reverse order of their start, and without asking for an
        // interruption: after Ctrl-C these commands still go out. Only one of the two lists can
        // have entries, since input is not read when there are jobs.
        for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop) Send(*stop);
        for (auto job = started.rbegin(); job != started.rend(); ++job) Send((*job)->jStop);
    }

    // Commands from standard input, or typed at the prompt: JSON commands and subcommand
    // lines alike; `stops` receives the commands that end the streams they started.
    void ReadInput(std::vector<Json::Value> &stops) {
        std::string line;
        if (!m_env.bInteractive) {
            // Here a stop request ends the reading between two lines. The prompt loop below tests
            // the flag alone, so a Ctrl-C that only clears the typed line does not end the
            // session, while one that ended a command or a wait does.
            while (!Interrupted() && m_env.readInputLine(line)) {
                line = Trimmed(line);
                // Lines that start with # are comments in piped input. At the prompt they get no
                // such treatment.
                if (!line.empty() && line[0] != '#') RunLine(line, stops);
            }
        } else {
            m_printer.Err(kPromptHelp);
            while (!m_bInterrupted && m_env.readPromptLine(line, m_printer)) {
                line = Trimmed(line);
                if (line.empty()) continue;
                if (line == "quit" || line == "exit") break;
                if (line == "help") {
                    m_printer.Err(kPromptHelp);
                    continue;
                }
                // The line is tested before it is kept, and a line that does not pass is still
                // run.
                if (MayKeepInHistory(line)) m_env.rememberLine(line);
                RunLine(line, stops);
            }
        }
    }

    // One line of input: a JSON command (or what the library is to refuse as one), or
    // subcommands with their options.
    void RunLine(const std::string &line, std::vector<Json::Value> &stops) {
        // Callers have trimmed the line and dropped empty ones, so there is a first character.
        // Text starting with [ also goes to the library, which gives the verdict on it.
        if (line[0] == '{' || line[0] == '[') {
            Send(line);
            return;
        }
        std::ostringstream error;
        std::vector<SJob> jobs;
        if (!ParsePromptLine(line, jobs, error)) {
            m_printer.Err(error.str());
            // No command was sent, but the bad line counts as one that failed, so it shows in the
            // summary and in the exit status. `jobs` is still empty and the loop below does
            // nothing.
            ++m_nCommands;
            ++m_nFailures;
        }
        for (const SJob &job : jobs) {
            Send(job.jStart);
            if (!job.jStop.isNull()) stops.push_back(job.jStop);
        }
    }

    // Prints callbacks while the jobs follow their streams, or for --for seconds; a stop
    // ends the following as it ends any other wait.
    void FollowCallbacks(bool jobsFollow) {
        const int32_t seconds = m_options.nForSeconds;
        const uint32_t count = m_options.nCount;
        // Negative seconds mean that --for was not given: following then needs a job with a stream
        // or --count. An explicit 0 turns it off even for those.
        if (seconds == 0 || (seconds < 0 && !jobsFollow && !count) || m_bInterrupted) return;
        const std::string events =
            count ? " or " + std::to_string(count) + " events" : std::string();
        if (seconds < 0) {
            m_printer.Err("tarvo-cli: following callbacks until Ctrl-C" + events + "\n");
        } else {
            m_printer.Err("tarvo-cli: following callbacks for " + std::to_string(seconds) + " s" +
                          events + " (Ctrl-C stops sooner)\n");
        }
        // The product stays within int32_t because --for is limited to 2000000 s, and -1 stands
        // for no limit.
        if (Follow(seconds < 0 ? -1 : seconds * 1000)) m_bInterrupted = true;
    }

    // Waits while callbacks are followed: until a stop (true), `limitMs` (negative: no limit)
    // or, with --count, that many events.
    bool Follow(int32_t limitMs) {
        const uint32_t count = m_options.nCount;
        // Without a count a single wait is enough. With one the wait is cut into short steps,
        // because waitForStop does not return when an event arrives.
        if (!count) return m_env.waitForStop(limitMs);
        using Clock = std::chrono::steady_clock;
        // With a negative limit this moment is already past, but it is read only when limitMs is
        // zero or more.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
        while (m_session.Events() < count) {
            int32_t step = kCountPollMs;
            if (limitMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
                if (left.count() <= 0) return false;
                // The last step shrinks to the time left: with 4 ms to go it waits 4 ms instead of
                // 10, so the limit is not overrun by a whole step.
                step = int32_t(std::min<int64_t>(step, left.count()));
            }
            if (m_env.waitForStop(step)) return true;
        }
        return false;
    }

    const SCliOptions &m_options;
    SCliEnvironment &m_env;
    CPrinter m_printer;
    CCliSession m_session;
    SLoginOptions m_login;
    unsigned m_nCommands = 0;
    unsigned m_nFailures = 0;
    // Tells SetUpLogin that m_login already holds a password, which an empty text could not show.
    bool m_bProfilePassword = false;
    int m_nLoginFailure = 0;  // the exit status of a failed login
    SLoginOutcome m_loginOutcome;
    // Once true it stays true: it ends the loops over commands and input and outranks every other
    // exit status after set-up.
    bool m_bInterrupted = false;
};

}  // namespace

int RunCli(const SCliOptions &options, SCliEnvironment &env) {
    CCliRun run(options, env);
    return run.Run();
}
