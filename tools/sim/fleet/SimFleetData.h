// A small fleet for the simulator, as a JSON file describes it:
//   {"users": ["dispatch", ...],
//    "groups": [{"gid": "north", "name": "North depot", "devices": ["BUS-101", ...]}, ...],
//    "devices": [{"devid": "BUS-101", "name": "city bus 101", "online": 1,
//                 "track": [{"lat": ..., "lng": ...}, ...]}, ...],
//    "storedalarms": [alarm record, ...],    held for the stored-alarm queries
//    "alarms": [alarm record, ...],          pushed one by one
//    "onlinechanges": [{"devid": "TRK-202", "status": 1}, ...],
//    "web": {"records": {"BUS-101": {"video": [...], "blackbox": [...], ...}, ...},
//            "strategy": {...}, "dealreasons": [...]}}      for the web query services
// Users carry no password: those are given when the simulator runs, never kept in a file.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

struct SSimFleetGroup {
    std::string strId;
    std::string strName;
    std::vector<std::string> vecDevices;
};

struct SSimFleetDevice {
    std::string strId;
    std::string strName;
    int nOnline = 1;
    std::vector<Json::Value> vecTrack;  // GPS positions, visited in turn
};

struct SSimFleetOnlineChange {
    std::string strDevice;
    int nStatus = 0;
};

struct SSimFleet {
    std::vector<std::string> vecUsers;
    std::vector<SSimFleetGroup> vecGroups;
    std::vector<SSimFleetDevice> vecDevices;
    std::vector<Json::Value> vecStoredAlarms;
    std::vector<Json::Value> vecAlarms;
    std::vector<SSimFleetOnlineChange> vecOnlineChanges;
    // The recordings of each device, as CSimQueryServices takes them (an object by device).
    Json::Value jRecords{Json::objectValue};
    Json::Value jStrategy{Json::objectValue};
    Json::Value jDealReasons{Json::arrayValue};
};

// False with `error` set when the value is not such a fleet: a member of the wrong type, a
// user name that is empty or holds a space, a device named twice, or a group, alarm, online
// change or recording naming a device the fleet does not have.
bool ReadSimFleet(const Json::Value &value, SSimFleet &fleet, std::string &error);
// The same for the text of a file.
bool ReadSimFleetFile(const std::string &path, SSimFleet &fleet, std::string &error);
