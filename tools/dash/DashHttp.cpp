/*
 * Serves the dashboard's page, its JSON API and its event stream over HTTP on the loopback
 * address. Start binds the port, fixes the names the server answers to, registers the routes and
 * then runs the accept loop on its own thread. Each request passes the Host, origin and body
 * checks of the pre-routing handler before a route sees it. Reads are answered from the shared
 * CDashState, streams are fed by the CEventHub, and a deal goes through the DEAL_FN callback while
 * its alarm is claimed in the state.
 */
#include "dash/DashHttp.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

#include "dash/ConnectionThreads.h"
#include "dash/DealRequest.h"
#include "dash/HeadBoundServer.h"
#include "dash/ListenQueue.h"
#include "dash/PageFiles.h"
#include "dash/TileUrl.h"

namespace {

const char kLoopback[] = "127.0.0.1";
// Applied three times: to the declared Content-Length, as httplib's payload limit, and to the
// bytes counted in ReadBody.
const size_t kMaxBody = 16 * 1024;
const size_t kMaxHead = 16 * 1024;         // the request line and the header lines
const std::chrono::seconds kHeadTime(10);  // a head still coming after this is refused
const std::chrono::seconds kBodyTime(10);  // a body still coming after this is refused
const time_t kReadTimeoutSeconds = 5;      // the longest silence of a client mid-request
// Connections served at once, each on its own thread: the event streams' bound and room for
// requests besides, idle ones that are slow to come among them.
const size_t kMaxConnections = CEventHub::kMaxStreams + 384;
// A stream whose reader has gone is noticed only when written to: a ping this often frees its
// place within a few seconds.
const std::chrono::seconds kStreamPing(3);
const char kRetryAfterSeconds[] = "2";

const char kJsonType[] = "application/json";
// The page's policy; the tile server's origin, when there is one, joins its images.
std::string PagePolicy(const std::string &tileOrigin) {
    // With default-src 'none', a kind of resource that is not listed here is blocked by the
    // browser. Inline scripts and styles are blocked too, so the page's code and styling have to
    // stay in files of their own.
    return "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
           "img-src 'self' data:" + (tileOrigin.empty() ? std::string() : " " + tileOrigin) +
           "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

struct SPageRoute {
    const char *pszPath;
    const char *pszFile;
    const char *pszType;
};

// A new page file needs a row here and one in kRouteMethods; without the latter, its other methods
// are answered 404 instead of 405.
const SPageRoute kPageRoutes[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/dash.css", "dash.css", "text/css; charset=utf-8"},
    {"/dash.js", "dash.js", "text/javascript; charset=utf-8"},
    {"/map.js", "map.js", "text/javascript; charset=utf-8"},
    {"/alarms.js", "alarms.js", "text/javascript; charset=utf-8"},
    {"/leaflet.js", "leaflet.js", "text/javascript; charset=utf-8"},
    {"/leaflet.css", "leaflet.css", "text/css; charset=utf-8"},
    {"/supercluster.js", "supercluster.min.js", "text/javascript; charset=utf-8"},
};

// Paths with one method each: the others are answered 405.
struct SRouteMethod {
    const char *pszPath;
    const char *pszMethod;
};

const SRouteMethod kRouteMethods[] = {
    {"/", "GET"},           {"/dash.css", "GET"},         {"/dash.js", "GET"},
    {"/map.js", "GET"},     {"/alarms.js", "GET"},        {"/leaflet.js", "GET"},
    {"/leaflet.css", "GET"}, {"/supercluster.js", "GET"}, {"/api/map", "GET"},
    {"/events", "GET"},     {"/api/state", "GET"},        {"/api/tree", "GET"},
    {"/api/positions", "GET"}, {"/api/alarms", "GET"},    {"/api/connection", "GET"},
    {"/api/dealreasons", "GET"}, {"/api/deal", "POST"},
};

void SendJson(httplib::Response &res, int status, const Json::Value &body) {
    res.status = status;
    res.set_content(DashJsonText(body) + "\n", kJsonType);
}

// The shape shared by the error answers made here: the message and the status repeated in the
// body. A non-empty body also tells the error handler in Routes to leave the answer alone.
void SendError(httplib::Response &res, int status, const std::string &message) {
    Json::Value body(Json::objectValue);
    body["error"] = message;
    body["status"] = status;
    SendJson(res, status, body);
}

const char *StatusMessage(int status) {
    switch (status) {
        case 400: return "bad request";
        case 404: return "no such page";
        case 405: return "method not allowed";
        case 413: return "the request body is too large";
        default: return "request failed";
    }
}

// The media type of a Content-Type header, its parameters left off, in lower case.
std::string MediaType(const std::string &header) {
    // Without a semicolon, find gives npos and substr keeps the whole header. "Application/JSON ;
    // charset=utf-8" becomes "application/json".
    std::string type = header.substr(0, header.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    // The cast matters because tolower is undefined for negative char values.
    for (char &c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

// How a deal that reached the library ended, as HTTP.
void SendDealOutcome(httplib::Response &res, const SDealOutcome &outcome) {
    // The library's result code and answer are sent in each case, so the page can show more than
    // the HTTP status tells.
    Json::Value body(Json::objectValue);
    body["result"] = outcome.nResult;
    body["answer"] = outcome.jAnswer;
    int status = 200;
    switch (outcome.nResult) {
        case RC_OK: break;
        case RC_NOT_CONNECTED: case RC_CONNECTING: case RC_FAILED:
            status = 503;
            body["error"] = "not connected to the platform";
            break;
        case RC_TIMEOUT:
            status = 504;
            body["error"] = "the platform did not answer in time";
            break;
        // Any code not named above counts as a refusal by the platform, so a new code that means
        // something else needs its own case.
        default:
            status = 502;
            body["error"] = "the platform refused the deal";
    }
    SendJson(res, status, body);
}

}  // namespace

struct CDashHttp::SServer {
    SServer(CDashState &state, CEventHub &hub, DEAL_FN deal, const std::string &tiles)
        : state(state), hub(hub), deal(std::move(deal)), strTiles(tiles) {
        std::string origin, error;
        // A template that does not parse is dropped rather than stopping the dashboard; /api/map
        // then reports no tiles.
        if (!strTiles.empty() && !ParseTileUrl(strTiles, origin, error)) strTiles.clear();
        strPolicy = PagePolicy(origin);
    }

    CDashState &state;
    CEventHub &hub;
    DEAL_FN deal;
    std::string strTiles;   // the map's tile URL template, empty for none
    std::string strPolicy;  // Content-Security-Policy
    CHeadBoundServer http{kMaxHead, kHeadTime};
    std::thread thread;
    std::string strHost;       // "127.0.0.1:PORT"
    std::string strLocalName;  // "localhost:PORT"

    bool OwnHost(const std::string &host) const { return host == strHost || host == strLocalName; }

    // Whether the request comes from this dashboard's own page or from no page at all (an
    // address typed, a script), as the browser tells by Origin and Sec-Fetch-Site. Another
    // page may only open the dashboard itself, as a link does.
    bool OwnSite(const httplib::Request &req) const {
        // An Origin that is present has to match exactly, scheme and port included, so "null" is
        // refused as well. An absent one leaves the decision to Sec-Fetch-Site.
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (origin != "http://" + strHost && origin != "http://" + strLocalName) return false;
        }
        if (!req.has_header("Sec-Fetch-Site")) return true;
        const std::string site = req.get_header_value("Sec-Fetch-Site");
        if (site == "same-origin" || site == "none") return true;
        // The exception is limited to a top-level navigation to "/": a frame, an image or a script
        // request from another site has a different mode or destination, and API paths are
        // excluded altogether.
        return req.method == "GET" && req.path == "/" &&
               req.get_header_value("Sec-Fetch-Mode") == "navigate" &&
               req.get_header_value("Sec-Fetch-Dest") == "document";
    }

    // A body too large, or one in chunks (whose length nobody knows before it has come), is
    // refused before it is read; the connection then closes with the rest of it unread.
    static bool BodyRefused(const httplib::Request &req, httplib::Response &res) {
        if (req.has_header("Transfer-Encoding")) {
            SendError(res, 411, "send the body with a Content-Length, not in chunks");
            return true;
        }
        // A missing Content-Length reads as 0 and passes here; ReadBody still counts what actually
        // arrives.
        if (req.get_header_value<uint64_t>("Content-Length") > kMaxBody) {
            SendError(res, 413, StatusMessage(413));
            return true;
        }
        return false;
    }

    void Routes();
    void Stream(const httplib::Request &req, httplib::Response &res);
    void Deal(const httplib::Request &req, httplib::Response &res,
              const httplib::ContentReader &read);
    // The deal's body, read within kMaxBody and kBodyTime; false when it was refused.
    bool ReadBody(const httplib::ContentReader &read, httplib::Response &res, std::string &body);
};

void CDashHttp::SServer::Routes() {
    // Runs before httplib looks for a route or reads a body, so a new route gets these checks
    // without doing anything for them. Handled ends the request with the answer already in `res`.
    http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (!OwnHost(req.get_header_value("Host"))) {
            SendError(res, 403, "this dashboard answers only to its own address, " + strHost);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!OwnSite(req)) {
            SendError(res, 403, "this dashboard answers only its own page");
            return httplib::Server::HandlerResponse::Handled;
        }
        return BodyRefused(req, res) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
    });
    // httplib calls this just before it writes an answer, so refusals and errors carry these
    // headers too.
    http.set_post_routing_handler([this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Security-Policy", strPolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
    });
    // httplib calls this for error statuses. An answer that already has a body is kept; one for
    // which httplib set only the status, such as 404 for an unknown path, gets the same JSON shape
    // as the rest.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            SendError(res, res.status, StatusMessage(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));

    for (const SPageRoute &route : kPageRoutes) {
        const SPageFile *file = FindPageFile(route.pszFile);
        const char *type = route.pszType;
        if (!file) continue;
        // The handler outlives this loop, so it captures the two pointers by value and not the
        // loop's reference.
        http.Get(route.pszPath, [file, type](const httplib::Request &, httplib::Response &res) {
            res.set_content(reinterpret_cast<const char *>(file->pBytes), file->nSize, type);
        });
    }
    http.Get("/events", [this](const httplib::Request &req, httplib::Response &res) {
        Stream(req, res);
    });
    http.Get("/api/tree", [this](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, state.Tree());
    });
    http.Get("/api/positions", [this](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, state.Positions());
    });
    http.Get("/api/alarms", [this](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, state.Alarms());
    });
    http.Get("/api/connection", [this](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, state.Connection());
    });
    http.Get("/api/map", [this](const httplib::Request &, httplib::Response &res) {
        Json::Value map(Json::objectValue);
        map["tiles"] = strTiles;
        SendJson(res, 200, map);
    });
    http.Get("/api/dealreasons", [this](const httplib::Request &, httplib::Response &res) {
        SendJson(res, 200, state.DealReasons());
    });
    http.Get("/api/state", [this](const httplib::Request &, httplib::Response &res) {
        Json::Value body(Json::objectValue);
        body["connection"] = state.Connection();
        body["tree"] = state.Tree();
        body["positions"] = state.Positions();
        body["alarms"] = state.Alarms();
        body["dealreasons"] = state.DealReasons();
        body["strategy"] = state.Strategy();
        SendJson(res, 200, body);
    });
    // Taking a ContentReader makes httplib hand over the body unread, so Deal can refuse the media
    // type first and ReadBody can enforce its own time limit.
    http.Post("/api/deal", [this](const httplib::Request &req, httplib::Response &res,
                                  const httplib::ContentReader &read) { Deal(req, res, read); });

    // httplib would answer 404 for a known path with the wrong method. For "/api/deal", GET, PUT,
    // PATCH and DELETE get 405 with "Allow: POST"; for the others, POST takes GET's place among
    // the refused.
    for (const SRouteMethod &route : kRouteMethods) {
        const std::string allowed = route.pszMethod;
        auto refuse = [allowed](const httplib::Request &, httplib::Response &res) {
            res.set_header("Allow", allowed);
            SendError(res, 405, "use " + allowed + " here");
        };
        if (allowed != "GET") http.Get(route.pszPath, refuse);
        if (allowed != "POST") http.Post(route.pszPath, refuse);
        http.Put(route.pszPath, refuse);
        http.Patch(route.pszPath, refuse);
        http.Delete(route.pszPath, refuse);
    }
}

void CDashHttp::SServer::Stream(const httplib::Request &req, httplib::Response &res) {
    CEventHub::EOpen why = CEventHub::OPENED;
    std::shared_ptr<CEventHub::SStream> stream = hub.Open(req.get_header_value("Origin"), why);
    // A null stream means that the hub refused, and `why` picks the status: 429 when this origin
    // has too many, 503 when all places are taken.
    if (!stream) {
        res.set_header("Retry-After", kRetryAfterSeconds);
        if (why == CEventHub::ORIGIN_FULL)
            SendError(res, 429, "too many event streams open from this origin");
        else
            SendError(res, 503, "too many event streams open");
        return;
    }
    bool bFirst = true;
    // httplib calls the provider again and again until it reports done or a write fails, and calls
    // the second lambda when the response ends, also when the client has gone. That is where the
    // stream's place is given back. Both lambdas hold the shared pointer, so the stream outlives
    // this method, which returns before the first event is sent.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, bFirst](size_t, httplib::DataSink &sink) mutable {
            if (bFirst) {
                bFirst = false;  // tells the page at once that the stream stands
                // "retry" sets the browser's reconnect delay to 2000 ms, and a line that starts
                // with a colon is a comment that the page's event handlers do not see.
                static const char kHello[] = "retry: 2000\n: tarvo-dash\n\n";
                return sink.write(kHello, sizeof kHello - 1);
            }
            std::string text;
            // Waits at most kStreamPing, so a quiet stream still writes every few seconds. The
            // connection's thread is held here for as long as the stream lasts, which is why
            // kMaxConnections includes the streams' bound.
            switch (hub.Next(*stream, text, kStreamPing)) {
                case CEventHub::WAIT_EVENTS: return sink.write(text.data(), text.size());
                case CEventHub::WAIT_IDLE: {
                    static const char kPing[] = ": ping\n\n";
                    return sink.write(kPing, sizeof kPing - 1);
                }
                case CEventHub::WAIT_CLOSED: break;
            }
            sink.done();
            return true;
        },
        [this, stream](bool) { hub.Close(stream); });
}

bool CDashHttp::SServer::ReadBody(const httplib::ContentReader &read, httplib::Response &res,
                                  std::string &body) {
    // The deadline is looked at only when bytes arrive: it stops a body that trickles in, while
    // complete silence is ended by the read timeout set in Start.
    const auto deadline = std::chrono::steady_clock::now() + kBodyTime;
    bool bTooLarge = false, bTooSlow = false;
    const bool bRead = read([&](const char *data, size_t length) {
        // Tested before appending, so `body` never exceeds the limit: 16000 bytes held and 400
        // more make 16400, above 16384. Returning false stops the read, and the flags keep the
        // reason.
        bTooLarge = body.size() + length > kMaxBody;
        bTooSlow = std::chrono::steady_clock::now() > deadline;
        if (bTooLarge || bTooSlow) return false;
        body.append(data, length);
        return true;
    });
    if (bRead) return true;
    // httplib sets 413 itself when its own payload limit stops the read, in which case the flag
    // may still be false.
    if (bTooLarge || res.status == 413) SendError(res, 413, StatusMessage(413));
    else if (bTooSlow) SendError(res, 408, "the body took too long to come");
    else SendError(res, 400, "the body could not be read");
    return false;
}

void CDashHttp::SServer::Deal(const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &read) {
    // An HTML form cannot send this type, and a script on another origin needs a preflight to do
    // so.
    if (MediaType(req.get_header_value("Content-Type")) != kJsonType) {
        SendError(res, 415, "send the deal as application/json");
        return;
    }
    std::string text;
    // ReadBody has already filled in the error answer.
    if (!ReadBody(read, res, text)) return;
    SDealRequest request;
    std::string error;
    if (!ReadDealRequest(text, request, error)) {
        SendError(res, 400, error);
        return;
    }
    const Json::Value reasons = state.DealReasons()["reasons"];
    // Without a "dealtype" the first listed reason is the default. An empty list yields null and
    // so 0, which the check below then judges like a value that was sent.
    if (!request.bDealType) request.nDealType = reasons[0u]["id"].asInt();
    if (!state.KnownDealType(request.nDealType)) {
        SendError(res, 400, "\"dealtype\" " + std::to_string(request.nDealType) +
                                " is none of the platform's deal reasons");
        return;
    }
    // Comes before BeginDeal, so that a refusal here leaves no alarm claimed.
    if (!state.LoggedIn()) {
        SendError(res, 503, "not logged in to the platform");
        return;
    }
    Json::Value alarm;
    // Claims the alarm and fills `alarm`, so that two requests for one alarm cannot both reach the
    // platform. Only DEAL_STARTED goes on; the other results return before the guard below exists,
    // and so never end a deal that another request began.
    switch (state.BeginDeal(request.strAlarmId, alarm)) {
        case CDashState::DEAL_UNKNOWN_ALARM: SendError(res, 404, "no alarm with this id"); return;
        case CDashState::DEAL_ALREADY_DEALT:
            SendError(res, 409, "this alarm has been dealt with already");
            return;
        case CDashState::DEAL_IN_PROGRESS:
            SendError(res, 409, "this alarm is being dealt with already");
            return;
        case CDashState::DEAL_STARTED: break;
    }
    struct SEnd {  // however the deal ends, the next may start
        CDashState &state;
        const std::string &strAlarmId;
        ~SEnd() { state.EndDeal(strAlarmId); }
    } end{state, request.strAlarmId};
    // The call blocks this connection's thread until the outcome is known. The guard releases the
    // alarm after the answer is filled in, and also if the callback throws.
    SendDealOutcome(res, deal(alarm, request.nDealType, request.strNote));
}

CDashHttp::CDashHttp(CDashState &state, CEventHub &hub, DEAL_FN deal, const std::string &tiles)
    : m_server(new SServer(state, hub, std::move(deal), tiles)) {}

// Destroying a std::thread that is still joinable would terminate the program.
CDashHttp::~CDashHttp() { Stop(); }

// Binding happens in the caller's thread, so a port that is taken is reported as false at once;
// only the accept loop runs in the background.
bool CDashHttp::Start(uint16_t port) {
    httplib::Server &http = m_server->http;
    http.new_task_queue = [] { return new CConnectionThreads(kMaxConnections); };
    http.set_payload_max_length(kMaxBody);
    http.set_read_timeout(kReadTimeoutSeconds, 0);
    int listening = -1;
    // The hook is where httplib exposes the listening socket, which LengthenListenQueue needs.
    // Setting it replaces the default options, so they are applied by hand first.
    http.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    int bound = port;
    // Port 0 lets the system choose, and the return value is the port it chose, or negative on
    // failure.
    if (port == 0) bound = http.bind_to_any_port(kLoopback);
    else if (!http.bind_to_port(kLoopback, port)) bound = -1;
    http.set_socket_options(httplib::default_socket_options);  // `listening` is local
    if (bound <= 0) return false;
    LengthenListenQueue(listening);
    m_nPort = uint16_t(bound);
    // Needs the real port, and has to precede the thread, whose handlers compare against these
    // strings.
    m_server->strHost = std::string(kLoopback) + ":" + std::to_string(m_nPort);
    m_server->strLocalName = "localhost:" + std::to_string(m_nPort);
    m_server->Routes();
    m_server->thread = std::thread([this] { m_server->http.listen_after_bind(); });
    return true;
}

void CDashHttp::Stop() {
    if (!m_server->thread.joinable()) return;
    // The hub goes first: the accept loop ends by shutting down its CConnectionThreads, which
    // joins every worker, and a worker serving a stream stays in it until the hub reports
    // WAIT_CLOSED or a write fails.
    m_server->hub.Stop();
    m_server->http.stop();
    m_server->thread.join();
}
