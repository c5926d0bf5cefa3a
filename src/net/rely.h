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
constexpr int32_t kRelyMaxPeers = 256;
constexpr int32_t kRelyMaxResends = 10;

// The ids received from each sender are remembered in a window of this many ids behind the
// highest one received (see rely.cpp for why it is wide enough).
constexpr uint32_t kRelyWindowIds = uint32_t(1) << 20;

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
// Datagrams waiting for acknowledgement and sender records (tests).
int32_t Rely_PendingCount();
int32_t Rely_PeerCount();
// Bytes held for the received ids of every sender record (tests and benchmarks).
int64_t Rely_IdStoreBytes();
