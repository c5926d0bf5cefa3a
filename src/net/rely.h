// Reliable UDP over a datagram socket: checksummed, numbered datagrams kept and sent
// again until the receiver acknowledges them, with duplicates filtered on reception.
#pragma once
#include <cstdint>

enum : uint8_t {
  kRelyPlain = 0,
  kRelyData = 1,
  kRelyAck = 2,
};
constexpr int32_t kRelyHeadSize = 12;
constexpr int32_t kRelyRingSize = 255;
constexpr int32_t kRelyMaxResends = 10;
constexpr double kRelyAckInterval = 1.0;     // seconds
constexpr double kRelyResendInterval = 3.0;  // seconds

// How long after a datagram first arrives a copy of it can still come (31 s): its sender
// resends it kRelyMaxResends times a resend interval apart and then gives up, and the
// acknowledgement interval is the margin for slow frames and the copy's way here. A
// receiver forgets each id this long after it first came, so a sender that restarts its
// ids at 1 is heard again once its old ones are that old; and a sender sends no copy later
// than this span, less half the margin, after the first.
constexpr double kRelySpan = kRelyMaxResends * kRelyResendInterval + kRelyAckInterval;

// Sender records, one per sender address, port and receiving socket, in one table of fixed
// size for the whole process. A record is taken over by a new sender only once it has been
// quiet for the span; while every record was heard within it, a new sender's datagrams are
// neither delivered nor acknowledged, so that it sends them again later.
constexpr int32_t kRelyMaxPeers = 1024;
// The data ids received within the span that can be remembered, from all senders together
// (33,800 a second) and from any one sender (8,400 a second); an id past those is neither
// delivered nor acknowledged, like a new sender's in a full table, until older ones leave.
constexpr uint32_t kRelyHeardIds = uint32_t(1) << 20;
constexpr uint32_t kRelyHeardIdsPerPeer = kRelyHeardIds / 4;

// The clock reliable UDP reads (microseconds; Timing_Time unless a test replaces it).
extern int64_t (*g_RelyClock)();

// Sends the first size bytes reliably; the payload bytes sent or a negative result.
int32_t Rely_SendData(int32_t socketId, const char* ip, int32_t port, const void* data,
                      int32_t size);
// Checks one received datagram: the offset of the payload to deliver, or -1 for none.
int32_t Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* ip,
                     int32_t port);
// Once a frame: flushes due acknowledgements and resends what waits too long.
void Rely_Tick();
// Drops the records of a socket that is freed.
void Rely_ForgetSocket(int32_t socketId);
// Drops every record and restarts the packet ids at 1 (tests, shutdown).
void Rely_Reset();
// Datagrams waiting for acknowledgement and sender records in use (tests).
int32_t Rely_PendingCount();
int32_t Rely_PeerCount();
// Bytes of the table of sender records once it exists, 0 before (tests and benchmarks).
int64_t Rely_RecordBytes();
