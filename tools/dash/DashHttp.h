// The dashboard's web side on 127.0.0.1: the page, its event stream and its JSON endpoints.
//   GET  /                the page (and its scripts and styles: /dash.js, /leaflet.js, ...)
//   GET  /api/map         {"tiles": the map's tile URL template, "" for none}
//   GET  /events          Server-Sent Events: connection, alarm, deal, position, online, tree
//   GET  /api/state       {"connection", "tree", "positions", "alarms", "dealreasons",
//                         "strategy"} at once
//   GET  /api/tree, /api/positions, /api/alarms, /api/connection, /api/dealreasons
//   POST /api/deal        {"alarmid": ID, "dealtype": N (a deal reason's id), "note": TEXT}
// Every request must name the dashboard's own address as its Host and come from its own page
// or none (Origin, Sec-Fetch-Site): another site open in the same browser can neither read the
// fleet, nor hold its event streams, nor deal alarms through it. Request heads and bodies are
// bounded and read with a time limit; each connection has a thread of its own, so streams and
// requests never wait for each other, and the streams are bounded per origin and in all.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dash/DashSession.h"
#include "dash/DashState.h"
#include "dash/EventHub.h"

typedef std::function<SDealOutcome(const Json::Value &alarm, int32_t dealType,
                                   const std::string &note)>
    DEAL_FN;

class CDashHttp {
public:
    // `tiles`: the map's tile URL template (see TileUrl.h), empty for none.
    CDashHttp(CDashState &state, CEventHub &hub, DEAL_FN deal, const std::string &tiles);
    ~CDashHttp();
    CDashHttp(const CDashHttp &) = delete;
    CDashHttp &operator=(const CDashHttp &) = delete;

    // Binds 127.0.0.1:port (0: a free port) and serves on a thread of its own. False when the
    // port cannot be had.
    bool Start(uint16_t port);
    uint16_t Port() const { return m_nPort; }
    // Ends the event streams and the server; returns when it has stopped.
    void Stop();

private:
    struct SServer;
    std::unique_ptr<SServer> m_server;
    uint16_t m_nPort = 0;
};
