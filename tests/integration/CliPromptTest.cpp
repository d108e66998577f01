// tarvo-cli's prompt driven through a pseudo-terminal as a person types at it: a callback
// that arrives while a line is typed prints above it and the line is drawn again whole, Tab
// completes a command key, Ctrl-C clears the line, Ctrl-D ends the session.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/HandlerTestKit.h"
#include "common/ProgramRun.h"
#include "gateway/SimGateway.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"

namespace {

const char kPrompt[] = "tarvo> ";

// tarvo-cli on the slave side of a pseudo-terminal; the test types on the master side and
// reads what the terminal would show.
class CTerminalSession {
public:
    CTerminalSession(const std::vector<std::string> &args, const std::string &password) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(m_master, 0);
        EXPECT_EQ(grantpt(m_master), 0);
        EXPECT_EQ(unlockpt(m_master), 0);
        const std::string slave = ptsname(m_master);
        m_child = fork();
        if (m_child == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);
            dup2(fd, STDIN_FILENO);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            setenv("TERM", "xterm", 1);
            setenv("TARVO_PASSWORD", password.c_str(), 1);
            setenv("HOME", "/nonexistent", 1);  // no history file of the user's
            std::vector<char *> argv = {const_cast<char *>(TARVO_CLI_PATH)};
            for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(TARVO_CLI_PATH, argv.data());
            _exit(127);
        }
    }
    ~CTerminalSession() {
        if (m_child > 0 && waitpid(m_child, nullptr, WNOHANG) == 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        close(m_master);
    }

    void Type(const std::string &keys) {
        EXPECT_EQ(write(m_master, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Reads until `text` shows after what was seen so far; what was shown up to it and with it.
    bool WaitFor(const std::string &text, std::string *shown = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const size_t found = m_strScreen.find(text, m_nSeen);
            if (found != std::string::npos) {
                if (shown) *shown = m_strScreen.substr(m_nSeen, found + text.size() - m_nSeen);
                m_nSeen = found + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd wait = {m_master, POLLIN, 0};
            if (poll(&wait, 1, 100) > 0) {
                char chunk[4096];
                const ssize_t got = read(m_master, chunk, sizeof chunk);
                if (got <= 0) return false;
                m_strScreen.append(chunk, size_t(got));
            }
        }
    }

    int Status() {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(m_child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            char chunk[4096];
            pollfd wait = {m_master, POLLIN, 0};
            if (poll(&wait, 1, 50) > 0 && read(m_master, chunk, sizeof chunk) > 0) {
            }
        }
        m_child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string &Screen() const { return m_strScreen; }

private:
    int m_master = -1;
    pid_t m_child = -1;
    std::string m_strScreen;
    size_t m_nSeen = 0;
};

}  // namespace

TEST(CliPrompt, CallbackPrintsAboveTheTypedLineCompletionAndCtrlC) {
    CSimGateway gateway;
    CSimLoginService login;
    CSimServices services(gateway);
    login.Attach(gateway);
    services.Attach();
    login.AddUser("ops", "pw");
    ASSERT_TRUE(gateway.Start());
    CTerminalSession terminal(
        {"--server", "127.0.0.1:" + std::to_string(gateway.Port()), "--user", "ops"}, "pw");
    ASSERT_TRUE(terminal.WaitFor("callback 4 login accepted")) << terminal.Screen();
    ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.Screen();

    // A notice arrives while half a command is typed.
    terminal.Type("{\"key\":\"isc");
    ASSERT_TRUE(terminal.WaitFor("{\"key\":\"isc")) << terminal.Screen();
    services.PushNotice(JsonOf(R"({"text":"shift change at six"})"));
    std::string shown;
    ASSERT_TRUE(terminal.WaitFor("shift change at six")) << terminal.Screen();
    ASSERT_TRUE(terminal.WaitFor(std::string(kPrompt) + "{\"key\":\"isc", &shown))
        << terminal.Screen();
    EXPECT_EQ(shown.find("callback"), std::string::npos) << shown;  // drawn again after it
    terminal.Type("onnect\"}\r");
    ASSERT_TRUE(terminal.WaitFor("> {\"key\":\"isconnect\"}\r\nresult 0 RC_OK"))
        << terminal.Screen();

    // Tab completes the command key; nothing is added after it inside the JSON text.
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    terminal.Type("{\"key\":\"getlastg\t");
    ASSERT_TRUE(terminal.WaitFor("ps")) << terminal.Screen();
    terminal.Type("\",\"param\":{\"didl\":[\"1\"],\"block\":1}}\r");
    ASSERT_TRUE(terminal.WaitFor("> {\"key\":\"getlastgps\",\"param\":{\"block\":1,"))
        << terminal.Screen();

    // Ctrl-C clears the line being typed and the session goes on; Ctrl-D ends it.
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    terminal.Type("half a line");
    ASSERT_TRUE(terminal.WaitFor("half a line"));
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.WaitFor(std::string("^C\r\n") + kPrompt)) << terminal.Screen();
    terminal.Type("{\"key\":\"isconnect\"}\r");
    ASSERT_TRUE(terminal.WaitFor("> {\"key\":\"isconnect\"}\r\nresult 0 RC_OK"))
        << terminal.Screen();
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    terminal.Type("\x04");
    EXPECT_EQ(terminal.Status(), 0) << terminal.Screen();
    EXPECT_EQ(terminal.Screen().find("half a line{"), std::string::npos);
    gateway.Stop();
}
