#include "SimWebServer.h"

#include <chrono>

#include <httplib.h>

#include "SimWebPlan.h"

#if defined(__SANITIZE_THREAD__)
// The HTTP server library comes prebuilt without ThreadSanitizer: the inlined fast paths of its
// own synchronisation (static initialisation guards among them) are invisible to the tool, which
// then reports the library's internal accesses as races. Only reports inside it are dropped.
extern "C" const char *__tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif

namespace {

std::string ServiceKey(const std::string &method, const std::string &path) {
    return method + " " + path;
}

SSimWebAnswer NoSuchService() {
    SSimWebAnswer answer;
    answer.nStatus = 404;
    answer.strBody = "{\"errorcode\":404,\"errorcause\":\"no such service\"}";
    return answer;
}

// The service of `key` ("METHOD path"): its own, else the longest registration that ends in
// "/" and begins `key`.
std::map<std::string, SimWebService>::const_iterator FindService(
    const std::map<std::string, SimWebService> &services, const std::string &key) {
    auto found = services.find(key);
    if (found != services.end()) return found;
    auto best = services.end();
    for (auto entry = services.begin(); entry != services.end(); ++entry) {
        const std::string &name = entry->first;
        if (!name.empty() && name.back() == '/' && key.compare(0, name.size(), name) == 0 &&
            (best == services.end() || name.size() > best->first.size()))
            best = entry;
    }
    return best;
}

SSimWebRequest Record(const httplib::Request &request) {
    SSimWebRequest seen;
    seen.strMethod = request.method;
    seen.strTarget = request.target;
    seen.strPath = request.path;
    seen.params.insert(request.params.begin(), request.params.end());
    seen.headers.insert(request.headers.begin(), request.headers.end());
    seen.strBody = request.body;
    return seen;
}

}  // namespace

CSimWebServer::CSimWebServer() : m_pServer(new httplib::Server), m_pPlans(new CSimWebPlans) {}

CSimWebServer::~CSimWebServer() { Stop(); }

bool CSimWebServer::Start(uint16_t port, sim::ELoopback on) {
    if (m_nPort != 0) return false;
    m_eLoopback = on;
    auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        Handle(request, response);
    };
    // Rebinding after a restart is fine; sharing a port with another server is not, which the
    // library's default (port reuse) would allow.
    m_pServer->set_socket_options([this](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&yes), sizeof yes);
        m_nListenSocket = sock;
    });
    m_pServer->Get(".*", handler);
    m_pServer->Post(".*", handler);
    if (port == 0) {
        int bound = m_pServer->bind_to_any_port(Host());
        if (bound <= 0) return false;
        m_nPort = uint16_t(bound);
    } else {
        if (!m_pServer->bind_to_port(Host(), port)) return false;
        m_nPort = port;
    }
    // The server library listens with a backlog of 5: many clients connecting at once would
    // wait for SYN retransmissions. Listening again only raises the backlog.
    if (m_nListenSocket >= 0) listen(m_nListenSocket, SOMAXCONN);
    // Bound already: connections wait in the backlog until the loop accepts them.
    m_thread = std::thread([this] { m_pServer->listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the loop running for ever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_pServer->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void CSimWebServer::Stop() {
    if (!m_thread.joinable()) return;
    m_pPlans->Stop();
    m_pServer->stop();
    m_thread.join();
}

std::string CSimWebServer::BaseUrl() const {
    const std::string host = m_eLoopback == sim::ELoopback::V6 ? "[::1]" : Host();
    return "http://" + host + ":" + std::to_string(m_nPort);
}

void CSimWebServer::SetAnswer(const std::string &method, const std::string &path,
                              const SSimWebAnswer &answer) {
    SetService(method, path, [answer](const SSimWebRequest &) { return answer; });
}

void CSimWebServer::SetService(const std::string &method, const std::string &path,
                               SimWebService service) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_services[ServiceKey(method, path)] = std::move(service);
}

std::vector<SSimWebRequest> CSimWebServer::Requests() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

void CSimWebServer::Handle(const httplib::Request &request, httplib::Response &response) {
    SSimWebRequest seen = Record(request);
    SimWebService service;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(seen);
        auto found = FindService(m_services, ServiceKey(seen.strMethod, seen.strPath));
        if (found != m_services.end()) service = found->second;
    }
    SSimWebAnswer answer = m_pPlans->Answer(
        seen.strPath, [&] { return service ? service(seen) : NoSuchService(); });
    response.status = answer.nStatus;
    if (answer.chunks.empty()) {
        response.set_content(answer.strBody, answer.strContentType.c_str());
        return;
    }
    std::vector<std::string> chunks = std::move(answer.chunks);
    response.set_chunked_content_provider(
        answer.strContentType, [chunks](size_t, httplib::DataSink &sink) {
            for (const std::string &chunk : chunks)
                if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return false;
            sink.done();
            return true;
        });
}

std::unique_ptr<CSimWebServer> StartSimWebServer(uint16_t port, sim::ELoopback on) {
    std::unique_ptr<CSimWebServer> server(new CSimWebServer);
    if (!server->Start(port, on)) return nullptr;
    return server;
}
