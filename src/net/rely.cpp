// Reliable UDP: the datagram format, the records of sent datagrams and of senders, and
// the periodic acknowledgements and resends.
#include "net/rely.h"

#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/crc32.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"

int64_t (*g_RelyClock)() = Timing_Time;

namespace {

constexpr double kRelyAckInterval = 1.0;
constexpr double kRelyResendInterval = 3.0;
// How long a received data id is remembered. Every copy of a datagram comes within its
// resends (at most kRelyMaxResends, one a resend interval after the other, once the
// sender's frame comes round); twice that span leaves room for slow frames on its side.
constexpr double kRelySeenSeconds = 2 * (kRelyMaxResends + 1) * kRelyResendInterval;

struct RelySent {
  uint32_t id;
  std::vector<uint8_t> datagram;
  std::string ip;
  int32_t port;
  int32_t socketId;
  int64_t sentAt;
  int32_t resends = 0;
};

struct RelyPeer {
  std::string ip;
  int32_t port;
  int32_t socketId;
  uint32_t ring[kRelyRingSize] = {};
  uint8_t acked = 0;
  uint8_t written = 0;
  int64_t lastAck;
  int64_t lastHeard;
  // The data ids received within kRelySeenSeconds: oldest first with the time each came,
  // and as a set. The ring above only holds the ids still to acknowledge.
  std::deque<std::pair<uint32_t, int64_t>> seenOrder;
  std::unordered_set<uint32_t> seen;
};

std::list<RelySent> g_relySent;   // oldest send first
std::list<RelyPeer> g_relyPeers;  // in order of creation
uint32_t g_relyNextId = 1;

uint32_t RelyLoad32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void RelyStore32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

double RelySecondsSince(int64_t then) {
  return double(float(double(g_RelyClock() - then) / 1000000.0));
}

// The head, the body and the checksum over everything after the first word.
std::vector<uint8_t> RelyBuild(uint8_t type, uint32_t id, const void* body, int32_t size) {
  std::vector<uint8_t> d(size_t(kRelyHeadSize) + size_t(size), 0);
  d[4] = type;
  RelyStore32(d.data() + 8, id);
  if (size > 0) memcpy(d.data() + kRelyHeadSize, body, size_t(size));
  RelyStore32(d.data(), CRC32_Compute(d.data() + 4, int32_t(d.size()) - 4));
  return d;
}

int32_t RelySendRaw(const RelySent& r) {
  return Network_SendUdpBytes(r.socketId, r.ip.c_str(), r.port, r.datagram.data(),
                              int32_t(r.datagram.size()), false);
}

int32_t RelyUnacked(const RelyPeer& p) {
  return (int32_t(p.written) - int32_t(p.acked) + kRelyRingSize) % kRelyRingSize;
}

// Acknowledgements go out once: they are never acknowledged themselves, and a lost one
// is made good by acknowledging the resent datagram again.
void RelyFlushAcks(RelyPeer& p) {
  const int32_t n = RelyUnacked(p);
  if (n <= 0) return;
  std::vector<uint8_t> ids(size_t(n) * 4);
  for (int32_t i = 0; i < n; ++i)
    RelyStore32(ids.data() + size_t(i) * 4, p.ring[(p.acked + i) % kRelyRingSize]);
  const uint32_t id = g_relyNextId++;
  RelySent ack{
      id, RelyBuild(kRelyAck, id, ids.data(), int32_t(ids.size())), p.ip, p.port, p.socketId, 0};
  RelySendRaw(ack);
  p.acked = p.written;
  p.lastAck = g_RelyClock();
}

RelyPeer& RelyFindPeer(int32_t socketId, const char* ip, int32_t port) {
  for (RelyPeer& p : g_relyPeers)
    if (p.socketId == socketId && p.port == port && p.ip == ip) return p;
  if (int32_t(g_relyPeers.size()) >= kRelyMaxPeers) {
    auto oldest = g_relyPeers.begin();
    for (auto it = g_relyPeers.begin(); it != g_relyPeers.end(); ++it)
      if (it->lastHeard < oldest->lastHeard) oldest = it;
    g_relyPeers.erase(oldest);
  }
  RelyPeer& p = g_relyPeers.emplace_back();
  p.ip = ip;
  p.port = port;
  p.socketId = socketId;
  p.lastAck = p.lastHeard = g_RelyClock();
  return p;
}

// Notes a received data id; false for one received before (which is still acknowledged
// again, since the sender has evidently not had the acknowledgement).
bool RelyRecordReceived(int32_t socketId, uint32_t id, const char* ip, int32_t port) {
  RelyPeer& p = RelyFindPeer(socketId, ip, port);
  p.lastHeard = g_RelyClock();
  while (!p.seenOrder.empty() && RelySecondsSince(p.seenOrder.front().second) > kRelySeenSeconds) {
    p.seen.erase(p.seenOrder.front().first);
    p.seenOrder.pop_front();
  }
  const bool fresh = id == 0 || p.seen.insert(id).second;
  if (fresh && id != 0) p.seenOrder.emplace_back(id, p.lastHeard);
  if (!fresh) DebugConsole->Output("Already received packet %d from %s:%d\n", int(id), ip, port);
  p.ring[p.written] = id;
  p.written = uint8_t((p.written + 1) % kRelyRingSize);
  if ((p.written + 1) % kRelyRingSize == p.acked) RelyFlushAcks(p);
  return fresh;
}

// Only the destination of a datagram can acknowledge it.
void RelyAcknowledge(uint32_t id, int32_t socketId, const char* ip, int32_t port) {
  for (auto it = g_relySent.begin(); it != g_relySent.end(); ++it) {
    if (it->id == id && it->socketId == socketId && it->port == port && it->ip == ip) {
      g_relySent.erase(it);
      return;
    }
  }
}

void RelyMalformed(const char* ip, int32_t port) {
  DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip,
                       port);
}

}  // namespace

int32_t Rely_SendData(int32_t socketId, const char* ip, int32_t port, const void* data,
                      int32_t size) {
  if (size < 0) size = 0;
  const uint32_t id = g_relyNextId++;
  // Kept as the dotted address, the form in which the acknowledgement's sender appears.
  char* resolved = ip ? Socket_ResolveToText(ip) : nullptr;
  RelySent r{
      id, RelyBuild(kRelyData, id, data, size), resolved ? resolved : ip ? ip : "", port, socketId,
      0};
  if (resolved) KV_FREE(resolved);
  const int32_t result = RelySendRaw(r);
  r.sentAt = g_RelyClock();
  g_relySent.push_back(std::move(r));
  if (result >= 13) return result - kRelyHeadSize;
  return result < 0 ? result : -4;
}

int32_t Rely_Receive(int32_t socketId, const uint8_t* d, int32_t length, const char* ip,
                     int32_t port) {
  if (!ip) ip = "";
  if (length < 8) {
    RelyMalformed(ip, port);
    return -1;
  }
  if (CRC32_Compute(d + 4, length - 4) != RelyLoad32(d)) {
    static ConsoleRepeat crcRepeats;  // a flood of bad datagrams writes one line a second
    Console_Repeated(DebugConsole, crcRepeats, Timing_Time(),
                     "RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip,
                     port);
    return -1;
  }
  const uint8_t type = d[4];
  if (type == kRelyPlain) return 8;
  if ((type != kRelyData && type != kRelyAck) || length < kRelyHeadSize) {
    RelyMalformed(ip, port);
    return -1;
  }
  if (type == kRelyData)
    return RelyRecordReceived(socketId, RelyLoad32(d + 8), ip, port) ? kRelyHeadSize : -1;
  const int32_t count = (length - kRelyHeadSize) / 4;
  for (int32_t i = 0; i < count; ++i)
    RelyAcknowledge(RelyLoad32(d + kRelyHeadSize + i * 4), socketId, ip, port);
  return -1;
}

void Rely_Tick() {
  for (RelyPeer& p : g_relyPeers)
    if (RelySecondsSince(p.lastAck) > kRelyAckInterval && RelyUnacked(p) > 0) RelyFlushAcks(p);
  // Each record is looked at once per tick: a resent one goes to the tail.
  size_t due = g_relySent.size();
  while (due-- > 0 && !g_relySent.empty() &&
         RelySecondsSince(g_relySent.front().sentAt) > kRelyResendInterval) {
    auto head = g_relySent.begin();
    if (head->resends >= kRelyMaxResends) {
      DebugConsole->Output("RELY: giving up on packet %d to %s:%d\n", int(head->id),
                           head->ip.c_str(), head->port);
      g_relySent.erase(head);
      continue;
    }
    if (RelySendRaw(*head) < 0) {
      g_relySent.erase(head);
      continue;
    }
    head->sentAt = g_RelyClock();
    ++head->resends;
    g_relySent.splice(g_relySent.end(), g_relySent, head);
  }
}

void Rely_ForgetSocket(int32_t socketId) {
  g_relyPeers.remove_if([&](const RelyPeer& p) { return p.socketId == socketId; });
  g_relySent.remove_if([&](const RelySent& r) { return r.socketId == socketId; });
}

void Rely_Reset() {
  g_relyPeers.clear();
  g_relySent.clear();
  g_relyNextId = 1;
}

int32_t Rely_PendingCount() {
  return int32_t(g_relySent.size());
}

int32_t Rely_PeerCount() {
  return int32_t(g_relyPeers.size());
}
