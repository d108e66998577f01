// The gateway link: the one TCP connection to the gateway with its send and receive buffers,
// plain or through TLS. Frames are taken from any thread and sent from the sender's own thread
// while nothing is queued before them, else queued for the reading thread; what arrives is cut
// into whole frames and handed to the owner's sink in order. Every raw read and every raw
// write of the connection goes through one function each (TransportRead, TransportWrite).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/Tls.h"
#include "session/FrameDrain.h"
#include "session/NetBuffer.h"
#include "session/SessionCounters.h"
#include "support/Lock.h"

// Size of one socket read.
const uint32_t READ_BLOCK_SIZE = 20480;

// Why a connection attempt failed.
struct SConnectFailure {
    int64_t nCode = 0;
    std::string strWhy;
    // The TCP connection was made and TLS failed on it (its handshake or the certificate).
    bool bTls = false;
};

// Why a raw read or write moved no bytes.
struct SLinkFault {
    bool bWouldBlock = false;  // nothing now: wait for the socket
    int nSocketError = 0;      // the platform's socket error, 0 for none
    std::string strWhy;        // TLS's own reason; empty on a plain connection
};

// What the link is given by its owner; all of it outlives the link.
struct SLinkPeer {
    // The reading thread's wake-up: fired when frames are queued for it to send.
    plat::WakeEvent &wake;
    // Set when the reading thread is to end: sends and routing stop early, waits end.
    const std::atomic<bool> &stop;
    // Frames and bytes both ways are counted here.
    CSessionCounters &counters;
    // Each whole frame received, in order, on the reading thread.
    FrameSink route;
    void *routeContext;
};

// The socket, the buffers and the receive side belong to one reading thread (the connect
// thread); SendFrame, OpenLink, CloseLink and HasBytesToSend may run on any thread. Its lock
// (m_csBuffer, ranked SendBuffer) takes no other lock and is not held while a frame is routed
// or a line logged.
class CGatewayLink {
public:
    explicit CGatewayLink(const SLinkPeer &peer);
    ~CGatewayLink();
    CGatewayLink(const CGatewayLink &) = delete;
    CGatewayLink &operator=(const CGatewayLink &) = delete;

    // ---- the connection (reading thread) ---------------------------------------------
    // Closes the socket after CloseLink; logs "Socket call close!" unless quiet.
    void CloseSocket();
    // From now on closing the socket logs nothing (the owner is going).
    void SetQuiet() { m_bQuiet = true; }
    // Connects a new socket to the host and, with `pTls`, runs the TLS handshake on it, all
    // within 8 seconds; `stopped` ends the wait early (the wake-up event fires when it may
    // have turned true). On failure `pFailure`, when given, says why: the socket's or the
    // resolver's error number (0 for none, as for a time-out or a TLS failure) and the reason
    // as logged ("error=111 (Connection refused)", "no answer within 8 s", "TLS handshake
    // failed: certificate verify failed: certificate has expired"); the reason stays empty
    // when the attempt was stopped.
    bool ConnectTo(const std::string &host, uint16_t port, const plat::TlsSettings *pTls,
                   const std::function<bool()> &stopped, SConnectFailure *pFailure = nullptr);
    // The TLS protocol and cipher of the connection ("TLSv1.3 TLS_AES_256_GCM_SHA384"),
    // empty while there is none or it is plain; any thread.
    std::string TlsInUse();
    // Bit 1 readable (a hang-up too, asked for or not; and at once while the transport holds
    // received bytes), bit 2 writable; 0 when the time ran out or the wake-up event fired
    // with nothing ready; -1 on an error, an error on the socket, no socket, or when *pStop
    // is set. timeoutUs 0 waits without limit. `looks` quick looks, giving the processor away
    // between them, come before the sleep.
    int WaitSocket(bool bRead, bool bWrite, bool bError, uint32_t timeoutUs,
                   const std::atomic<bool> *pStop, int looks = 0);
    // Reads until the transport has nothing more now (on a plain socket: until a read comes
    // back short), routing the whole frames after each read; before each further read `mayReadOn` may end the step (the owner has no room for
    // more), as does a bound, so the thread also gets to write and to its timers. `bReceived`
    // tells whether any bytes came. False when the connection is broken.
    bool RecvStep(bool &bReceived, const std::function<bool()> &mayReadOn);
    // Sends what the socket takes, the rest stays queued; false when the connection is broken.
    bool SendStep();
    // Drops every byte of both directions; no sender has the turn then.
    void ClearBuffers();

    // ---- frames (any thread) ---------------------------------------------------------
    // Frames are taken for the connected socket from now on.
    void OpenLink();
    // No frame is taken and no sender writes to the socket once this returns, so it can be
    // closed.
    void CloseLink();
    // One whole encoded frame: RC_OK when it was sent or queued, RC_CONNECTING while the link
    // is closed, RC_FAILED when no storage could be had for it.
    int32_t SendFrame(const uint8_t *frame, uint32_t length);
    // Whether the reading thread is to wait for writability: bytes wait and nobody sends.
    bool HasBytesToSend();

private:
    // The TLS handshake on the connected socket, within what is left of the connect wait
    // since `start`.
    bool StartTls(const plat::TlsSettings &settings, uint32_t start,
                  const std::function<bool()> &stopped, SConnectFailure *pFailure);
    // The one raw read and the one raw write of the connection: > 0 bytes, 0 when the peer
    // closed, or -1 with `fault` saying why.
    long TransportRead(void *data, uint32_t size, SLinkFault &fault);
    long TransportWrite(const void *data, uint32_t size, SLinkFault &fault);
    // Whether received bytes wait inside the transport, where polling the socket cannot see
    // them.
    bool TransportHasBuffered();
    // With the send turn: the rest of m_Outgoing, then what was queued meanwhile, taken once
    // (so a sender does not stay to send for a stream of others), until it is out or the
    // socket takes no more; `sent` and `fault` of the last send. The rest stays in m_Outgoing.
    void SendQueued(long &sent, SLinkFault &fault);
    // Gives the send turn back; wakes the reading thread when bytes wait and `bWake`.
    void ReleaseSendTurn(bool bWake);
    static void CountAndRoute(void *context, const SPacket &packet, const uint8_t *payload,
                              uint32_t length);

    SLinkPeer m_Peer;
    std::atomic<bool> m_bQuiet{false};
    plat::Socket m_hSocket;
    // The TLS channel over m_hSocket, null on a plain connection; set and reset like the
    // socket. A channel takes one call at a time: every call is made under m_csTransport.
    std::unique_ptr<plat::TlsChannel> m_pTls;
    CLock m_csTransport{ELockRank::LinkTransport};
    // Reading thread: the last read found nothing more, so what the channel still holds is
    // an incomplete record that only more bytes from the socket complete.
    bool m_bReadDrained = false;
    // TLS may need the other direction first: a read that waits for the socket to take bytes,
    // a write that waits for bytes to come.
    std::atomic<bool> m_bReadWantsWrite{false};
    std::atomic<bool> m_bWriteWantsRead{false};
    CNetBuffer m_SendBuf;
    CNetBuffer m_RecvBuf;
    CNetBuffer m_ReadBlock;
    CLock m_csBuffer{ELockRank::SendBuffer};
    // The bytes the thread that has the send turn is sending; only that thread touches them.
    CNetBuffer m_Outgoing;
    // Under m_csBuffer: one thread at a time has the turn to send, so frames leave in the
    // order they were taken; a sender may take it on its own thread while nothing is queued;
    // frames are taken while the link is open; m_Outgoing kept bytes when the turn was given
    // back.
    bool m_bSendTurn;
    bool m_bLinkOpen;
    bool m_bOutgoingLeft;
    // Paired with m_csBuffer: the send turn was given back.
    CCondition m_condSendTurn;
    // Under m_csBuffer: TlsInUse.
    std::string m_strTlsInUse;
};
