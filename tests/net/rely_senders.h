// Many reliable-UDP sockets of ours sending to one other socket of ours on loopback, frame
// by frame at 60 frames a second of the reliable-UDP clock, which the run moves itself (so
// the resends of half a minute take a few seconds): what arrived once, twice or never, what
// is still unacknowledged at the end. Shared by the tests and the benchmarks.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "core/crc32.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_hooks.h"
#include "net/rely.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"

namespace relytest {

struct RelySendersResult {
  bool ready = false;           // every socket was made and bound
  int64_t sent = 0;             // datagrams sent (each a sender and a number of its own)
  int64_t deliveredOnce = 0;    // datagrams delivered exactly once
  int64_t deliveredAgain = 0;   // datagrams delivered twice or more
  int64_t extra = 0;            // deliveries beyond the first
  int64_t missing = 0;          // datagrams never delivered
  int64_t unacknowledged = 0;   // datagrams still waiting for their acknowledgement at the end
  double firstAckSeconds = -1;  // when the first acknowledgement came, after the first send
  double slowestFrameMs = 0;    // the slowest frame's pump, in real time
  int64_t recordBytes = 0;      // Rely_RecordBytes() when the senders stopped
};

inline int64_t g_relySendersNow = 0;
inline int32_t g_relySendersTarget = -1;
inline int32_t g_relySendersRows = 0, g_relySendersPerRow = 0;
inline std::vector<uint8_t>* g_relySendersCounts = nullptr;

// A datagram socket of the table with reliable UDP on, bound to a loopback port of its own;
// -1 when none could be made.
inline int32_t RelySenders_Socket() {
  const int32_t slot = SocketSlot_Alloc();
  if (slot < 0) return -1;
  auto* s = new vxSocket(1);
  s->id = slot;
  s->reliableUdp = true;
  Socket_AllocReceiveBuffer(s, 65536);
  g_SocketSlots[slot].socket = s;
  if (Socket_CreateHandle(s) == kNetNoHandle || Socket_BindAny(s, 0) != 0) return -1;
  return slot;
}

inline int RelySenders_Port(int32_t slot) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  getsockname(g_SocketSlots[slot].socket->handle, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A run on an empty socket table: one reliable socket of ours receiving, on the run's own
// clock, and what it is delivered, counted by the two numbers of each 8-byte payload (a row
// and a column). Leaves an empty table; the hooks and the clock are given back.
class RelySendersScope {
 public:
  static constexpr int kFramesPerSecond = 60;
  RelySendersScope(int32_t rows, int32_t perRow)
      : counts_(size_t(rows) * size_t(perRow), 0),
        savedHooks_(g_NetSocketHooks),
        savedClock_(g_RelyClock) {
    Network_FreeAll();
    SocketTable_Clear();
    Rely_Reset();
    g_relySendersNow = 1000000;
    g_RelyClock = [] { return g_relySendersNow; };
    g_relySendersRows = rows;
    g_relySendersPerRow = perRow;
    g_relySendersCounts = &counts_;
    g_relySendersTarget = RelySenders_Socket();
    g_NetSocketHooks.PostData = [](vxSocket* s, int32_t buffer, int32_t size) {
      const IBuffer* b = Buffer_Get(buffer);
      if (s->id != g_relySendersTarget || !b || size != 8) return false;
      int32_t row = 0, column = 0;
      memcpy(&row, b->data, 4);
      memcpy(&column, b->data + 4, 4);
      if (row >= 0 && row < g_relySendersRows && column >= 0 && column < g_relySendersPerRow) {
        uint8_t& c =
            (*g_relySendersCounts)[size_t(row) * size_t(g_relySendersPerRow) + size_t(column)];
        if (c < 255) ++c;
      }
      return false;
    };
    if (g_relySendersTarget >= 0) targetPort_ = RelySenders_Port(g_relySendersTarget);
  }
  ~RelySendersScope() {
    Network_FreeAll();
    SocketTable_Clear();
    Rely_Reset();
    g_relySendersCounts = nullptr;
    g_NetSocketHooks = savedHooks_;
    g_RelyClock = savedClock_;
  }
  RelySendersScope(const RelySendersScope&) = delete;
  RelySendersScope& operator=(const RelySendersScope&) = delete;
  // The receiving socket's port, 0 when it could not be made.
  int targetPort() const { return targetPort_; }
  uint8_t Count(int32_t row, int32_t column) const {
    return counts_[size_t(row) * size_t(g_relySendersPerRow) + size_t(column)];
  }
  // Moves the clock on by a frame and runs the pump: its time in milliseconds.
  double Frame() {
    g_relySendersNow += 1000000 / kFramesPerSecond;
    const auto t0 = std::chrono::steady_clock::now();
    Network_Process();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  std::vector<uint8_t> counts_;
  int targetPort_ = 0;
  const NetSocketHooks savedHooks_;
  int64_t (*const savedClock_)();
};

// `senders` sockets each send `perSecond` datagrams a second (a divisor of 60, the senders
// spread over the frames) for `sendSeconds`; the frames go on for the span of the resends
// and a little more. Each payload is the sender's number and the datagram's.
inline RelySendersResult RelySenders_Run(int senders, int perSecond, double sendSeconds) {
  RelySendersResult r;
  const int framesPerSecond = RelySendersScope::kFramesPerSecond;
  const int every = framesPerSecond / perSecond;
  const int sendFrames = int(sendSeconds * framesPerSecond);
  const int32_t perSender = (sendFrames + every - 1) / every;
  RelySendersScope scope(senders, perSender);
  std::vector<int32_t> from;
  bool ready = scope.targetPort() > 0;
  for (int i = 0; ready && i < senders; ++i) {
    from.push_back(RelySenders_Socket());
    ready = from.back() >= 0;
  }
  r.ready = ready;
  const int32_t buffer = Buffer_Create(8, 1, 1);
  std::vector<int32_t> next(size_t(senders), 0);
  const int frames = int((sendSeconds + kRelySpan + 2) * framesPerSecond);
  for (int f = 0; ready && f < frames; ++f) {
    for (int i = 0; f < sendFrames && i < senders; ++i) {
      if ((f + i) % every != 0 || next[size_t(i)] >= perSender) continue;
      const int32_t payload[2] = {i, next[size_t(i)]++};
      Buffer_Get(buffer)->Seek(0, 0);
      Buffer_Get(buffer)->WriteData(payload, 1, 8);
      Network_SendUdp(from[size_t(i)], "127.0.0.1", scope.targetPort(), buffer, 8, true);
      ++r.sent;
    }
    r.slowestFrameMs = std::max(r.slowestFrameMs, scope.Frame());
    SocketMutexHold hold;
    if (r.firstAckSeconds < 0 && Rely_PendingCount() < r.sent)
      r.firstAckSeconds = double(f + 1) / framesPerSecond;
    if (f == sendFrames) r.recordBytes = Rely_RecordBytes();
  }
  for (int i = 0; i < senders; ++i)
    for (int32_t k = 0; k < next[size_t(i)]; ++k) {
      const uint8_t c = scope.Count(i, k);
      r.deliveredOnce += c == 1;
      r.deliveredAgain += c > 1;
      r.extra += c > 1 ? c - 1 : 0;
      r.missing += c == 0;
    }
  SocketMutexHold hold;
  r.unacknowledged = Rely_PendingCount();
  Buffer_Free(buffer);
  return r;
}

// A sender that is not one of ours: a plain datagram socket on a loopback port that sends
// reliable data datagrams with the ids it is given, as another runner would (one that
// restarted starts again at 1), and takes in the acknowledgements that come back.
class RelyRawSender {
 public:
  // On the port, or on a free one for 0.
  explicit RelyRawSender(int port = 0) : handle_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (handle_ < 0 || bind(handle_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return;
    socklen_t length = sizeof(a);
    getsockname(handle_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  ~RelyRawSender() {
    if (handle_ >= 0) close(handle_);
  }
  RelyRawSender(const RelyRawSender&) = delete;
  RelyRawSender& operator=(const RelyRawSender&) = delete;
  int port() const { return port_; }
  // A reliable data datagram with the id and the payload bytes, its checksum made.
  static std::vector<uint8_t> Datagram(uint32_t id, const void* payload, size_t size) {
    std::vector<uint8_t> d(size_t(kRelyHeadSize) + size, 0);
    d[4] = kRelyData;
    memcpy(d.data() + 8, &id, 4);
    if (size > 0) memcpy(d.data() + kRelyHeadSize, payload, size);
    const uint32_t crc = CRC32_Compute(d.data() + 4, int32_t(d.size()) - 4);
    memcpy(d.data(), &crc, 4);
    return d;
  }
  void Send(int toPort, uint32_t id, const void* payload, size_t size) {
    const std::vector<uint8_t> d = Datagram(id, payload, size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(toPort));
    sendto(handle_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  // The ids acknowledged since the last call, in the order they came.
  std::vector<uint32_t> TakeAcks() {
    std::vector<uint32_t> ids;
    std::vector<uint8_t> in(65536);
    for (ssize_t n; (n = recv(handle_, in.data(), in.size(), 0)) >= 0;) {
      if (n < kRelyHeadSize || in[4] != kRelyAck) continue;
      for (ssize_t at = kRelyHeadSize; at + 4 <= n; at += 4) {
        uint32_t id = 0;
        memcpy(&id, in.data() + at, 4);
        ids.push_back(id);
      }
    }
    return ids;
  }

 private:
  int handle_;
  int port_ = 0;
};

struct RelyRestartResult {
  bool ready = false;
  int64_t oldSent = 0, oldDelivered = 0;
  int64_t newSent = 0, newDelivered = 0, newAcknowledged = 0;
};

// Another runner sends `oldIds` datagrams (ids 1 on) to one socket of ours over
// `oldSeconds`, stops, and `restartAt` seconds after its first ids starts again on the
// same port, from id 1: `newIds` datagrams at 20 a second. Each payload is the run (0, 1)
// and the id. Frames at 60 a second of the reliable-UDP clock throughout.
inline RelyRestartResult RelySenders_Restart(int oldIds, double oldSeconds, double restartAt,
                                             int newIds) {
  RelyRestartResult r;
  RelySendersScope scope(2, std::max(oldIds, newIds) + 1);
  const int framesPerSecond = RelySendersScope::kFramesPerSecond;
  auto sender = std::make_unique<RelyRawSender>();
  r.ready = scope.targetPort() > 0 && sender->port() > 0;
  const int oldFrames = std::max(1, int(oldSeconds * framesPerSecond));
  int f = 0;
  for (; r.ready && f < oldFrames; ++f) {
    while (r.oldSent < int64_t(f + 1) * oldIds / oldFrames) {
      const int32_t payload[2] = {0, int32_t(++r.oldSent)};
      sender->Send(scope.targetPort(), uint32_t(r.oldSent), payload, 8);
    }
    scope.Frame();
    sender->TakeAcks();
  }
  for (; r.ready && f < int(restartAt * framesPerSecond); ++f) {
    scope.Frame();
    sender->TakeAcks();
  }
  // The same port again, and ids from 1.
  const int port = sender->port();
  sender.reset();
  sender = std::make_unique<RelyRawSender>(port);
  r.ready = r.ready && sender->port() == port;
  std::vector<bool> acked(size_t(newIds) + 1, false);
  // Then two seconds more, for the last acknowledgements.
  const int newFrames = newIds * (framesPerSecond / 20) + 2 * framesPerSecond;
  for (int k = 0; r.ready && k < newFrames; ++k) {
    if (r.newSent < newIds && k % (framesPerSecond / 20) == 0) {
      const int32_t payload[2] = {1, int32_t(++r.newSent)};
      sender->Send(scope.targetPort(), uint32_t(r.newSent), payload, 8);
    }
    scope.Frame();
    for (uint32_t id : sender->TakeAcks())
      if (id >= 1 && id <= uint32_t(newIds)) acked[id] = true;
  }
  for (int id = 1; id <= std::max(oldIds, newIds); ++id) {
    r.oldDelivered += scope.Count(0, id) > 0;
    r.newDelivered += scope.Count(1, id) > 0;
  }
  r.newAcknowledged = std::count(acked.begin(), acked.end(), true);
  return r;
}

}  // namespace relytest
