// The answer to the stored-alarm query that follows an alarm-receiving registration.
#pragma once

#include "handlers/IfHandler.h"

// Delivers the answer's alarm records as kind 5, each marked "hisalm", also without a key.
// Every ending, time-out included, lets the alarm callbacks held for the query go on.
class COffLineAlmHandler : public CIfHandler {
public:
    explicit COffLineAlmHandler(uint32_t sn) : CIfHandler(sn) {}
    void OnTimeout() override;
    void Deliver(const Json::Value &payload) override;

private:
    void DeliverRecords(const Json::Value &payload);
};
