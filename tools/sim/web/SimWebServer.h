// The simulator's web side: an HTTP server on loopback for the balance server and the
// platform's web services. Tests and the services register answers by method and path.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/SimSocket.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib
class CSimWebPlans;

// One request as the server saw it.
struct SSimWebRequest {
    std::string strMethod;
    std::string strTarget;  // the request target exactly as sent
    std::string strPath;    // decoded, without the query
    std::multimap<std::string, std::string> params;   // decoded query parameters
    std::multimap<std::string, std::string> headers;  // as sent
    std::string strBody;                              // every body byte, a trailing zero included

    // The first value of a query parameter, empty when it is absent.
    std::string Param(const std::string &name) const {
        auto found = params.find(name);
        return found == params.end() ? std::string() : found->second;
    }
};

struct SSimWebAnswer {
    int nStatus = 200;
    std::string strContentType = "application/json";
    std::string strBody;
    // Non-empty: the body goes out with chunked transfer coding, one chunk per text.
    std::vector<std::string> chunks;
};

typedef std::function<SSimWebAnswer(const SSimWebRequest &)> SimWebService;

class CSimWebServer {
public:
    CSimWebServer();
    ~CSimWebServer();
    CSimWebServer(const CSimWebServer &) = delete;
    CSimWebServer &operator=(const CSimWebServer &) = delete;

    // Listens on the loopback address; port 0 takes a free one. False when the port cannot be
    // bound. A server starts once.
    bool Start(uint16_t port = 0, sim::ELoopback on = sim::ELoopback::V4);
    void Stop();
    uint16_t Port() const { return m_nPort; }
    // Where it listens: "127.0.0.1" or "::1".
    const char *Host() const { return sim::LoopbackHost(m_eLoopback); }
    // "http://127.0.0.1:<port>", "http://[::1]:<port>"
    std::string BaseUrl() const;

    // The path is matched without the query; a path that ends in "/" also serves the paths
    // below it, unless a longer registration does. A later registration replaces an earlier one.
    void SetAnswer(const std::string &method, const std::string &path, const SSimWebAnswer &answer);
    void SetService(const std::string &method, const std::string &path, SimWebService service);

    std::vector<SSimWebRequest> Requests() const;
    // How each path is answered (at once unless planned otherwise); Stop lets held requests go.
    CSimWebPlans &Plans() { return *m_pPlans; }

private:
    void Handle(const httplib::Request &request, httplib::Response &response);

    std::unique_ptr<httplib::Server> m_pServer;
    std::unique_ptr<CSimWebPlans> m_pPlans;
    std::thread m_thread;
    uint16_t m_nPort = 0;
    sim::ELoopback m_eLoopback = sim::ELoopback::V4;
    int m_nListenSocket = -1;
    mutable std::mutex m_mutex;
    std::map<std::string, SimWebService> m_services;  // by "METHOD path"
    std::vector<SSimWebRequest> m_requests;
};

// For the tarvo-sim executable: the web side listening on the loopback address and port, or
// null when the port cannot be bound.
std::unique_ptr<CSimWebServer> StartSimWebServer(uint16_t port,
                                                 sim::ELoopback on = sim::ELoopback::V4);
