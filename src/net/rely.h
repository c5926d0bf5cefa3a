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

// What one frame's network pump takes from datagram sockets (plain and reliable UDP alike).
// Each socket reads at most kUdpFrameDatagramsPerSocket datagrams or kUdpFrameBytesPerSocket
// bytes a frame, and all of them together kUdpFrameDatagrams datagrams or kUdpFrameBytes
// bytes; once that is spent, every further socket still reads up to
// kUdpFrameOverBudgetDatagrams datagrams or kUdpFrameOverBudgetBytes bytes, so that a quiet
// socket is never starved by busy ones before it in the table. A read stops at the first
// limit it reaches (so the bytes may exceed their limit by one datagram). What is not read
// stays queued in the kernel, in the order it came, for the next frame (and what a full
// queue cannot take is dropped there, as any datagram may be). At some 20 us a datagram
// (reading, checking and posting its event, then firing that), the frame's datagrams take
// about 20 ms.
constexpr int32_t kUdpFrameDatagramsPerSocket = 256;
constexpr int64_t kUdpFrameBytesPerSocket = int64_t(512) << 10;
constexpr int32_t kUdpFrameDatagrams = 1024;
constexpr int64_t kUdpFrameBytes = int64_t(2) << 20;
constexpr int32_t kUdpFrameOverBudgetDatagrams = 4;
constexpr int64_t kUdpFrameOverBudgetBytes = int64_t(256) << 10;

struct UdpFrameShare {
  int32_t datagrams;
  int64_t bytes;
};
// Opens a new frame's budget; the network pump calls it before it reads.
void UdpFrame_Begin();
// What the next datagram socket may read in this frame.
UdpFrameShare UdpFrame_Share();
// Charges what a socket read to the frame.
void UdpFrame_Spend(int32_t datagrams, int64_t bytes);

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
