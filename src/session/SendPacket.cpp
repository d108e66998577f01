// Outgoing frames: built on the caller's thread and handed to the gateway link, which sends
// them from there while nothing is queued before them.
#include <cstring>

#include "session/Tarvo.h"
#include "support/Json.h"
#include "support/Log.h"
#include "support/Secrets.h"
#include "support/Serial.h"

namespace {

// The payload as text, at most its own length (a payload need not end in a zero), its
// secrets masked: the login's "key" is its password, and a request or an application's own
// message may carry others.
std::string PayloadForLog(const void *payload, uint32_t length) {
    const char *text = static_cast<const char *>(payload);
    return MaskedJsonText(std::string(text, text ? strnlen(text, length) : 0));
}

}  // namespace

int32_t CTarvo::SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber, const void *payload,
                           uint32_t length) {
    return SendPacket(sn, svrType, svrNumber, payload, length, nullptr, 0);
}

int32_t CTarvo::SendPacket(uint32_t sn, uint16_t svrType, uint16_t svrNumber, const void *payload,
                           uint32_t length, const char *ext, uint32_t extLength) {
    if (!payload) length = 0;
    const int32_t state = m_nState.load();
    if (state == STATE_IDLE) return RC_NOT_CONNECTED;
    if (state == STATE_CONNECTING) return RC_CONNECTING;
    if (state != STATE_CONNECTED) return RC_FAILED;

    const uint32_t id = MakeServerId(svrType, svrNumber);
    if (DebugChannelOpen()) {
        plat::LocalTime now = plat::NowLocal();
        DebugLog("SendPacket sn=", sn, " SVRID=", id, ",Time:", now.hour, ":", now.minute, ":",
                 now.second, ",Data:", PayloadForLog(payload, length));
    }

    const bool bExt = ext != nullptr;
    const uint64_t frameLen =
        uint64_t(length) + PACKET_HEADER_SIZE + (bExt ? PACKET_EXT_SIZE : 0);
    if (frameLen > PACKET_MAX_LEN) return RC_NO_MEMORY;

    SPacket packet;
    ClearPacket(packet);
    packet.ver = PACKET_VERSION | (bExt ? PACKET_VER_EXT : 0);
    packet.len = uint32_t(frameLen);
    packet.sn = sn;
    packet.sid = m_Login.ClientID();
    packet.id = id;
    packet.pPayload = static_cast<const uint8_t *>(payload);
    packet.nPayloadLen = length;
    if (bExt) {
        memcpy(packet.ext, ext, extLength < PACKET_EXT_SIZE ? extLength : PACKET_EXT_SIZE);
        packet.bHasExt = true;
    }
    packet.check = ~packet.len;
    packet.bSealed = true;

    // Built outside the lock, so that senders on other threads wait only for the copy.
    std::unique_ptr<uint8_t[]> block;
    uint32_t blockSize = 0;
    if (!BuildPacket(packet, block, blockSize)) return RC_NO_MEMORY;

    return m_Link.SendFrame(block.get(), packet.len);
}

int32_t CTarvo::SendJsonPacket(uint16_t svrType, uint16_t svrNumber, const std::string &text) {
    return SendPacket(GetNewSN(), svrType, svrNumber, text.c_str(), uint32_t(text.size()) + 1);
}

int32_t CTarvo::SendSessionRequest(ESessionRequest request, const Json::Value &command,
                                   uint16_t svrType, const std::string &text) {
    uint32_t sn = 0;
    uint32_t handle = 0;
    if (m_pHandlers) {
        handle = m_pHandlers->OpenSessionRequest(request, command, sn);
        if (!handle) return RC_NO_MEMORY;
    } else {
        sn = GetNewSN();
    }
    const int32_t sent = SendPacket(sn, svrType, 0, text.c_str(), uint32_t(text.size()) + 1);
    if (sent != RC_OK && handle) m_pHandlers->WithdrawSessionRequest(handle);
    return sent;
}
