// "getbalanceinfo" and "getloginkey": with an address in "param" they ask that server; without
// one they deliver what the session holds already (its service table, its web key).
#pragma once

#include "handlers/WebQueryThread.h"

class CBlanceInfor : public CWebQueryThread {
public:
    explicit CBlanceInfor(uint32_t sn) : CWebQueryThread(sn) {}
    int32_t GetExtra() override { return 1; }
    void Query() override;
};

class CGetLoginKey : public CWebQueryThread {
public:
    explicit CGetLoginKey(uint32_t sn) : CWebQueryThread(sn) {}
    void Query() override;
};
