/*
 * Serves the dashboard over HTTP on the loopback address: page files, JSON views of the shared
 * CDashState, an event stream fed by CEventHub, and a POST that hands a deal to the supplied
 * function. A request passes the Host check before its route's handler; error answers without a
 * body then get a JSON one, and the common headers are added last. Start must bind first, since
 * the accepted Host names contain the bound port, and it registers the routes before the listening
 * thread begins. Stop ends the streams, then the server, then joins that thread.
 */
#include "dash/DashHttp.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "dash/PageFiles.h"

namespace {

const char kLoopback[] = "127.0.0.1";
const size_t kMaxBody = 16 * 1024;
const size_t kMaxNote = 500;
const int32_t kDefaultDealType = 1;
// How long a quiet stream waits before it sends a ping; the write also lets the server notice a
// browser that has gone.
const std::chrono::seconds kStreamPing(15);

const char kJsonType[] = "application/json";
// Without 'unsafe-inline', inline scripts and styles do not run, so the page must keep them in its
// own .js and .css files.
const char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct SPageRoute {
    const char *pszPath;
    const char *pszFile;
    const char *pszType;
};

const SPageRoute kPageRoutes[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/dash.css", "dash.css", "text/css; charset=utf-8"},
    {"/dash.js", "dash.js", "text/javascript; charset=utf-8"},
};

// Paths with one method each: the others are answered 405.
struct SRouteMethod {
    const char *pszPath;
    const char *pszMethod;
};

// A new route needs a row here too, or its other methods get 404 instead of 405.
const SRouteMethod kRouteMethods[] = {
    {"/", "GET"},          {"/dash.css", "GET"},       {"/dash.js", "GET"},
    {"/events", "GET"},    {"/api/state", "GET"},      {"/api/tree", "GET"},
    {"/api/positions", "GET"}, {"/api/alarms", "GET"}, {"/api/connection", "GET"},
    {"/api/deal", "POST"},
};

void SendJson(httplib::Response &res, int status, const Json::Value &body) {
    res.status = status;
    res.set_content(DashJsonText(body) + "\n", kJsonType);
}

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

bool ParseStrictJson(const std::string &text, Json::Value &value, std::string &error) {
    Json::CharReaderBuilder builder;
    // Strict mode also refuses comments, duplicate keys, text after the value, and a root that is
    // neither object nor array.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &value, &error);
}

// How a deal that reached the library ended, as HTTP.
void SendDealOutcome(httplib::Response &res, const SDealOutcome &outcome) {
    Json::Value body(Json::objectValue);
    // The result code and the answer are sent for every outcome; "error" is added only when the
    // deal did not succeed.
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
        default:
            status = 502;
            body["error"] = "the platform refused the deal";
    }
    SendJson(res, status, body);
}

}  // namespace

// Holds references to the state and the hub, so both must outlive the CDashHttp that owns this.
struct CDashHttp::SServer {
    SServer(CDashState &state, CEventHub &hub, DEAL_FN deal)
        : state(state), hub(hub), deal(std::move(deal)) {}

    CDashState &state;
    CEventHub &hub;
    DEAL_FN deal;
    httplib::Server http;
    std::thread thread;
    std::string strHost;       // "127.0.0.1:PORT"
    std::string strLocalName;  // "localhost:PORT"

    bool OwnHost(const std::string &host) const { return host == strHost || host == strLocalName; }

    bool OwnOrigin(const httplib::Request &req) const {
        // Browsers send Origin with a POST; command-line clients usually send none, and they are
        // let through.
        if (!req.has_header("Origin")) return true;
        const std::string origin = req.get_header_value("Origin");
        return origin == "http://" + strHost || origin == "http://" + strLocalName;
    }

    void Routes();
    void Stream(httplib::Response &res);
    void Deal(const httplib::Request &req, httplib::Response &res);
};

void CDashHttp::SServer::Routes() {
    http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (OwnHost(req.get_header_value("Host"))) return httplib::Server::HandlerResponse::Unhandled;
        SendError(res, 403, "this dashboard answers only to its own address, " + strHost);
        return httplib::Server::HandlerResponse::Handled;
    });
    http.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Security-Policy", kPolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &res) {
            // This also runs for 4xx and 5xx answers made by the handlers, whose text must be
            // kept. Only empty ones, such as the server's 404 for an unknown path, are filled in.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            SendError(res, res.status, StatusMessage(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));

    for (const SPageRoute &route : kPageRoutes) {
        const SPageFile *file = FindPageFile(route.pszFile);
        const char *type = route.pszType;
        if (!file) continue;
        // The handler keeps the pointer and not a copy of the bytes, so the page file must stay in
        // memory while the server runs.
        http.Get(route.pszPath, [file, type](const httplib::Request &, httplib::Response &res) {
            res.set_content(reinterpret_cast<const char *>(file->pBytes), file->nSize, type);
        });
    }
    http.Get("/events", [this](const httplib::Request &, httplib::Response &res) { Stream(res); });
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
    http.Get("/api/state", [this](const httplib::Request &, httplib::Response &res) {
        Json::Value body(Json::objectValue);
        body["connection"] = state.Connection();
        body["tree"] = state.Tree();
        body["positions"] = state.Positions();
        body["alarms"] = state.Alarms();
        SendJson(res, 200, body);
    });
    http.Post("/api/deal",
              [this](const httplib::Request &req, httplib::Response &res) { Deal(req, res); });

    for (const SRouteMethod &route : kRouteMethods) {
        const std::string allowed = route.pszMethod;
        auto refuse = [allowed](const httplib::Request &, httplib::Response &res) {
            res.set_header("Allow", allowed);
            SendError(res, 405, "use " + allowed + " here");
        };
        // The path's own method is skipped, so a GET of /api/deal gets 405 with "Allow: POST"
        // while its POST reaches Deal.
        if (allowed != "GET") http.Get(route.pszPath, refuse);
        if (allowed != "POST") http.Post(route.pszPath, refuse);
        http.Put(route.pszPath, refuse);
        http.Patch(route.pszPath, refuse);
        http.Delete(route.pszPath, refuse);
    }
}

void CDashHttp::SServer::Stream(httplib::Response &res) {
    // The place is taken before any output, so a refusal can still be a plain 503 answer.
    std::shared_ptr<CEventHub::SStream> stream = hub.Open();
    if (!stream) {
        SendError(res, 503, "too many open event streams");
        return;
    }
    bool bFirst = true;
    // The server calls the first lambda again and again, each call sending one piece; a failed
    // write ends the stream. The last lambda runs when the response is over, however it ended, and
    // gives the stream back to the hub.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, bFirst](size_t, httplib::DataSink &sink) mutable {
            if (bFirst) {
                bFirst = false;  // tells the page at once that the stream stands
                // "retry" makes the browser wait 2000 ms before it reconnects, and a line starting
                // with a colon is a comment that the page's script never sees. The size less one
                // leaves out the closing zero byte.
                static const char kHello[] = "retry: 2000\n: tarvo-dash\n\n";
                return sink.write(kHello, sizeof kHello - 1);
            }
            std::string text;
            // Blocks this worker thread until there are events, the ping time passes or the hub
            // closes the stream.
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

// Checks run from the cheapest to the alarm lookup, and each failure answers at once, so the deal
// function is called only for a complete request about a known alarm.
void CDashHttp::SServer::Deal(const httplib::Request &req, httplib::Response &res) {
    if (!OwnOrigin(req)) {
        SendError(res, 403, "deals are taken only from this dashboard's own page");
        return;
    }
    const std::string type = req.get_header_value("Content-Type");
    // Compares only the beginning, so "application/json; charset=utf-8" passes. A plain HTML form
    // cannot send this type.
    if (type.compare(0, sizeof kJsonType - 1, kJsonType) != 0) {
        SendError(res, 415, "send the deal as application/json");
        return;
    }
    Json::Value body;
    std::string error;
    if (!ParseStrictJson(req.body, body, error)) {
        SendError(res, 400, "the body is not JSON: " + error);
        return;
    }
    // isObject must come first, because looking up a member by name in an array is an error in
    // JsonCpp.
    if (!body.isObject() || !body["alarmid"].isString() || body["alarmid"].asString().empty()) {
        SendError(res, 400, "the body must be an object with a text \"alarmid\"");
        return;
    }
    // A missing member reads as null, so leaving "dealtype" out and sending null both select
    // kDefaultDealType. JsonCpp counts 2.0 as an integer, but not 2.5.
    const Json::Value &dealType = body["dealtype"];
    if (!dealType.isNull() && !dealType.isInt()) {
        SendError(res, 400, "\"dealtype\" must be an integer");
        return;
    }
    const Json::Value &note = body["note"];
    // The size is in bytes: 250 two-byte UTF-8 letters just fit. The message repeats the number,
    // so change it together with kMaxNote.
    if (!note.isNull() && (!note.isString() || note.asString().size() > kMaxNote)) {
        SendError(res, 400, "\"note\" must be a text of at most 500 bytes");
        return;
    }
    Json::Value alarm;
    if (!state.FindAlarm(body["alarmid"].asString(), alarm)) {
        SendError(res, 404, "no alarm with this id");
        return;
    }
    // The deal gets the alarm as the state holds it; the request supplies only the id, type and
    // note. The call runs on the request's worker, which is busy until it returns.
    SendDealOutcome(res, deal(alarm, dealType.isNull() ? kDefaultDealType : dealType.asInt(),
                              note.isNull() ? std::string() : note.asString()));
}

CDashHttp::CDashHttp(CDashState &state, CEventHub &hub, DEAL_FN deal)
    : m_server(new SServer(state, hub, std::move(deal))) {}

// Destroying a thread that is still joinable would end the program, so it is stopped and joined
// first.
CDashHttp::~CDashHttp() { Stop(); }

bool CDashHttp::Start(uint16_t port) {
    httplib::Server &http = m_server->http;
    // An open stream occupies a worker for as long as it lasts; the 8 extra ones leave room for
    // ordinary requests.
    http.new_task_queue = [] { return new httplib::ThreadPool(CEventHub::kMaxStreams + 8); };
    http.set_payload_max_length(kMaxBody);
    int bound = port;
    // Port 0 lets the system choose a free port, and the number comes back; both ways of binding
    // give -1 on failure.
    if (port == 0) bound = http.bind_to_any_port(kLoopback);
    else if (!http.bind_to_port(kLoopback, port)) bound = -1;
    if (bound <= 0) return false;
    m_nPort = uint16_t(bound);
    // Set before the thread starts, because the request handlers read both names without a lock.
    m_server->strHost = std::string(kLoopback) + ":" + std::to_string(m_nPort);
    m_server->strLocalName = "localhost:" + std::to_string(m_nPort);
    m_server->Routes();
    // Binding is already done, so a port in use was reported to the caller and not lost in this
    // thread.
    m_server->thread = std::thread([this] { m_server->http.listen_after_bind(); });
    return true;
}

void CDashHttp::Stop() {
    // Covers a second Stop and a Start that failed or never ran.
    if (!m_server->thread.joinable()) return;
    // Must come first: workers waiting in hub.Next would otherwise hold up the join until their
    // wait ended.
    m_server->hub.Stop();
    m_server->http.stop();
    m_server->thread.join();
}
