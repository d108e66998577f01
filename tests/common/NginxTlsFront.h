// nginx as the TLS front of a test's own plain servers: a stream server that speaks TLS to
// the client and plain TCP to a given port, and an HTTPS server that proxies to a given HTTP
// port, both on free loopback ports (127.0.0.1, and ::1 where the machine has it). nginx runs
// as the current user with its prefix, configuration and logs in a fresh folder of its own,
// started by the fixture and stopped with it.
//
//   SKIP_WITHOUT_NGINX();                              // GTEST_SKIP with the reason
//   CTestCertificates certs(folder);                   // the certificate nginx presents
//   CNginxTlsFront front(certs.Server(), gatewayPort, webPort);   // 0: that side left out
//   ASSERT_TRUE(front.Running()) << front.Failure();
//   front.StreamPort();   // TLS -> 127.0.0.1:gatewayPort
//   front.HttpsPort();    // HTTPS -> http://127.0.0.1:webPort (Host header passed on)
//   front.Stop();         // nginx's fast shutdown: every connection through it drops
//   front.Kill();         // SIGKILL: connections end with no TLS close at all (a plain
//                         // close or a reset)
//   front.Start();        // again, on the same ports (false: Failure() says why)
//
// The HTTPS side speaks HTTP/1.1 to the backend and passes answers on unbuffered, chunked
// ones re-chunked by nginx. nginx does not run under Wine: on Windows Missing() says so and
// nothing starts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/TestCertificates.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/TestFiles.h"
#endif

#define SKIP_WITHOUT_NGINX()                                                       \
    do {                                                                           \
        const std::string nginxMissing = CNginxTlsFront::Missing();                \
        if (!nginxMissing.empty()) GTEST_SKIP() << nginxMissing;                   \
    } while (0)

#ifdef _WIN32

class CNginxTlsFront {
public:
    static std::string Missing() { return "nginx does not run under Wine"; }
    CNginxTlsFront(const STestCert &, uint16_t, uint16_t) {}
    bool Running() const { return false; }
    std::string Failure() const { return Missing(); }
    uint16_t StreamPort() const { return 0; }
    uint16_t HttpsPort() const { return 0; }
    bool Start() { return false; }
    void Stop() {}
    void Kill() {}
};

#else

class CNginxTlsFront {
public:
    static constexpr const char *kNginx = "/usr/sbin/nginx";
    static constexpr const char *kStreamModule = "/usr/lib/nginx/modules/ngx_stream_module.so";

    // Empty when nginx and its stream module are installed; else what is missing.
    static std::string Missing() {
        if (access(kNginx, X_OK) != 0)
            return std::string("nginx is not installed (") + kNginx +
                   "; ./run test installs nginx and libnginx-mod-stream)";
        if (access(kStreamModule, R_OK) != 0)
            return std::string("nginx's stream module is not installed (") + kStreamModule +
                   "; ./run test installs libnginx-mod-stream)";
        return std::string();
    }

    // Starts nginx at once (Running(), Failure()); a target port 0 leaves that server out.
    CNginxTlsFront(const STestCert &cert, uint16_t streamTarget, uint16_t httpTarget)
        : m_cert(cert), m_nStreamTarget(streamTarget), m_nHttpTarget(httpTarget) {
        m_strFolder = MakeFreshFolder("nginx-").string();
        m_bIpv6 = CanBindIpv6Loopback();
        // A port found free may be taken before nginx binds it: a few tries with others.
        for (int attempt = 0; attempt < 3 && !Running(); ++attempt) {
            m_nStreamPort = streamTarget ? FreePort() : 0;
            m_nHttpsPort = httpTarget ? FreePort() : 0;
            WriteConfig();
            Start();
        }
    }

    ~CNginxTlsFront() {
        Stop();
        RemoveFolder(m_strFolder);
    }

    CNginxTlsFront(const CNginxTlsFront &) = delete;
    CNginxTlsFront &operator=(const CNginxTlsFront &) = delete;

    bool Running() const { return m_nPid > 0; }
    // Why nginx is not running: its own words from its error log, or the fixture's.
    std::string Failure() const { return m_strFailure; }
    uint16_t StreamPort() const { return m_nStreamPort; }
    uint16_t HttpsPort() const { return m_nHttpsPort; }
    // True when both loopback families are served (the ports are the same on ::1).
    bool ServesIpv6() const { return m_bIpv6; }
    const std::string &Folder() const { return m_strFolder; }

    // Starts nginx (again) and waits until it listens on its ports.
    bool Start() {
        if (Running()) return true;
        m_strFailure.clear();
        const std::string missing = Missing();
        if (!missing.empty()) {
            m_strFailure = missing;
            return false;
        }
        // Made before the fork: the child of a threaded process only calls exec.
        const std::string prefix = m_strFolder + "/";
        const std::string conf = PathIn(m_strFolder, "nginx.conf");
        const std::string log = PathIn(m_strFolder, "error.log");
        const std::string pidFile = PathIn(m_strFolder, "nginx.pid");
        unlink(pidFile.c_str());  // left by a killed one
        const pid_t pid = fork();
        if (pid == 0) {
            execl(kNginx, kNginx, "-p", prefix.c_str(), "-c", conf.c_str(), "-e", log.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            m_strFailure = "nginx cannot be started (fork failed)";
            return false;
        }
        m_nPid = pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // nginx writes its pid file once its ports listen; no probe reaches the backends.
        while (ReadTextFile(pidFile).empty()) {
            int status = 0;
            const bool ended = waitpid(m_nPid, &status, WNOHANG) == m_nPid;
            if (ended || std::chrono::steady_clock::now() > deadline) {
                if (ended) m_nPid = 0;
                Stop();
                m_strFailure = "nginx did not start: " + ReadTextFile(log);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void Stop() { EndWith(SIGTERM); }
    void Kill() { EndWith(SIGKILL); }

private:
    void EndWith(int signal) {
        if (m_nPid <= 0) return;
        kill(m_nPid, signal);
        int status = 0;
        waitpid(m_nPid, &status, 0);
        m_nPid = 0;
    }

    static bool CanBindIpv6Loopback() {
        const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        close(fd);
        return bound;
    }

    static uint16_t FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        uint16_t port = 0;
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
            port = ntohs(addr.sin_port);
        close(fd);
        return port;
    }

    std::string Listens(uint16_t port) const {
        std::string lines = "        listen 127.0.0.1:" + std::to_string(port) + " ssl;\n";
        if (m_bIpv6) lines += "        listen [::1]:" + std::to_string(port) + " ssl;\n";
        return lines + "        ssl_certificate " + m_cert.strCertFile +
               ";\n        ssl_certificate_key " + m_cert.strKeyFile +
               ";\n        ssl_protocols TLSv1.2 TLSv1.3;\n";
    }

    void WriteConfig() const {
        std::ostringstream conf;
        conf << "load_module " << kStreamModule << ";\n";
        // Workers run as the user who started the master (root's default would be nobody).
        if (geteuid() == 0) conf << "user root root;\n";
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << PathIn(m_strFolder, "nginx.pid") << ";\n"
             << "error_log " << PathIn(m_strFolder, "error.log") << " info;\n"
             << "events { worker_connections 512; }\n";
        if (m_nStreamPort) {
            conf << "stream {\n    server {\n" << Listens(m_nStreamPort)
                 << "        proxy_pass 127.0.0.1:" << m_nStreamTarget << ";\n    }\n}\n";
        }
        if (m_nHttpsPort) {
            conf << "http {\n    access_log " << PathIn(m_strFolder, "access.log") << ";\n";
            for (const char *temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
                conf << "    " << temp << "_temp_path " << PathIn(m_strFolder, temp) << ";\n";
            conf << "    server {\n" << Listens(m_nHttpsPort)
                 << "        location / {\n"
                 << "            proxy_pass http://127.0.0.1:" << m_nHttpTarget << ";\n"
                 << "            proxy_http_version 1.1;\n"
                 << "            proxy_set_header Host $http_host;\n"
                 << "            proxy_set_header Connection \"\";\n"
                 << "            proxy_buffering off;\n"
                 << "        }\n    }\n}\n";
        }
        std::ofstream(PathIn(m_strFolder, "nginx.conf")) << conf.str();
    }

    STestCert m_cert;
    uint16_t m_nStreamTarget, m_nHttpTarget;
    uint16_t m_nStreamPort = 0, m_nHttpsPort = 0;
    bool m_bIpv6 = false;
    std::string m_strFolder, m_strFailure;
    pid_t m_nPid = 0;
};

#endif
