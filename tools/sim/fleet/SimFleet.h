// A fleet played on the simulator: its users log in at the gateway and at the key service
// alike, its stored alarms wait for the stored-alarm queries, its devices have an online status
// and a last position, and its alarms, tracks and online changes are played one step at a time.
// Used from one thread at a time (the control lines).
#pragma once

#include <cstddef>
#include <string>

#include "SimFleetData.h"
#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"
#include "web/SimKeyService.h"
#include "web/SimQueryServices.h"

class CSimFleet {
public:
    CSimFleet(CSimLoginService &login, CSimKeyService &keys, CSimServices &services);

    // Puts the fleet on the services: its stored alarms held, each device's online status and
    // first position set (pushed only to whoever already listens). A fleet is loaded once.
    void Load(const SSimFleet &fleet);
    bool Loaded() const { return m_bLoaded; }
    const SSimFleet &Fleet() const { return m_fleet; }

    // The fleet's user logs in with this password, at the gateway and at the key service;
    // false when the fleet has no such user.
    bool SetPassword(const std::string &user, const std::string &password);
    // Holds and pushes the next alarm not pushed yet; the record as pushed, null when none is
    // left. A record without "time" is stamped with the local time.
    Json::Value PushNextAlarm();
    // Moves every device that has a track to its next position, round the track, and pushes
    // it; the number of devices moved.
    size_t MoveDevices();
    // Plays the next online change (the device's status in Fleet() follows); null when none
    // is left.
    const SSimFleetOnlineChange *NextOnlineChange();
    size_t AlarmsLeft() const { return m_fleet.vecAlarms.size() - m_nNextAlarm; }
    size_t OnlineChangesLeft() const { return m_fleet.vecOnlineChanges.size() - m_nNextChange; }

private:
    CSimLoginService &m_login;
    CSimKeyService &m_keys;
    CSimServices &m_services;
    SSimFleet m_fleet;
    bool m_bLoaded = false;
    size_t m_nNextAlarm = 0;
    size_t m_nNextChange = 0;
    size_t m_nStep = 0;  // the position on each track
};

// The fleet on the web query services: its recordings, strategy and deal reasons, and its
// stored alarms as the untreated ones.
void LoadSimFleetWeb(const SSimFleet &fleet, CSimQueryServices &queries);
