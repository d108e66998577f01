// The library initialised and logged in to a simulator of its own (gateway, login and the
// services, with one known position of device "d1"), for one benchmark; "uninit" at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gateway/SimLoginService.h"
#include "gateway/SimServices.h"
#include "tarvo/TarvoLib.h"

// A simulator (gateway, login and services) that knows device "d1"'s position. The library and
// the plain clients of the floors each get one, so that neither's load shows in the other's.
struct SBenchSimulator {
    CSimGateway gateway;
    CSimLoginService login;
    CSimServices services{gateway};
    bool bStarted = false;

    SBenchSimulator();
};

class CBenchCertificates;
class CTlsFront;

class CBenchSession {
public:
    // `callback` (may be null) is the session's default callback, with `userData`. With
    // `pTls` the session runs over TLS, through a front that presents its server certificate.
    explicit CBenchSession(TARVO_CALLBACK callback = nullptr, uintptr_t userData = 0,
                           const CBenchCertificates *pTls = nullptr);
    ~CBenchSession();
    CBenchSession(const CBenchSession &) = delete;
    CBenchSession &operator=(const CBenchSession &) = delete;

    bool Ready() const { return m_bReady; }
    CSimGateway &Gateway() { return m_sim.gateway; }
    // The ids of the library's threads that started with the login.
    const std::vector<int> &LibraryThreads() const { return m_threads; }
    // The bytes of the frame that the library sends for this command, taken from the
    // simulator (with the SN it travelled with); empty when none arrived.
    std::string FrameOf(const std::string &command);

private:
    SBenchSimulator m_sim;
    std::unique_ptr<CTlsFront> m_pFront;
    bool m_bReady = false;
    std::vector<int> m_threads;
};

int32_t RunCommand(const std::string &command, uint32_t *pulRet = nullptr,
                   char *pOutBuf = nullptr, uint32_t size = 0);
// The ids of the process's threads that are not the simulator's.
std::vector<int> NonSimulatorThreads();

// A blocking "getlastgps" of device "d1".
extern const char kBlockingLastGps[];
