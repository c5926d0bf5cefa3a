// Reliable UDP: the datagram format, the records of sent datagrams and of senders, and
// the periodic acknowledgements and resends.
#include "net/rely.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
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

constexpr int64_t kRelySpanMicros = int64_t(kRelySpan * 1000000);
// The last copy of a datagram leaves no later than this after the first, so that it
// arrives while its receiver still remembers the id.
constexpr double kRelySendSpan = kRelySpan - kRelyAckInterval / 2;

struct RelySent {
  uint32_t id;
  std::vector<uint8_t> datagram;
  std::string ip;
  int32_t port;
  int32_t socketId;
  int64_t sentAt;
  int64_t firstSentAt;
  int32_t resends = 0;
};

std::list<RelySent> g_relySent;  // oldest send first
// The records by id, so that acknowledging costs the same whatever waits (an id comes
// round again only after 2^32 sends, but two records of one id would still both be found).
std::unordered_multimap<uint32_t, std::list<RelySent>::iterator> g_relySentIndex;
uint32_t g_relyNextId = 1;

// A sender's record. Plain data, like the table that holds it.
constexpr size_t kRelyAddressText = 48;  // an IPv6 address as text and more
struct RelyPeer {
  char ip[kRelyAddressText];
  int32_t port;
  int32_t socketId;
  uint32_t hash;         // of the three above
  uint32_t tag;          // names the ids heard from this sender (see RelyTable)
  int32_t heard;         // of those, the ones still remembered
  int32_t older, newer;  // in the list of records in use, least recently heard first
  int64_t lastHeard;     // the last datagram that found the record
  int64_t lastAck;       // the last acknowledgement sent, or when the record was taken
  uint8_t acked;         // the ring's ids from acked to written wait for acknowledgement
  uint8_t written;
  uint32_t ring[kRelyRingSize];
};

// Open addressing with linear probing: a slot holds an entry's number plus one, 0 when
// empty.
constexpr uint32_t kRelyPeerSlots = 2 * kRelyMaxPeers;
constexpr uint32_t kRelyHeardSlots = kRelyHeardIds / 2 * 3;  // never more than 2/3 full
constexpr uint32_t kRelyTagRecordBits = 10;
static_assert(kRelyMaxPeers <= (1 << kRelyTagRecordBits));

// The sender records and the ids heard from them, in memory of fixed size made when the
// first reliable datagram comes and then kept (pages never used are never touched).
//
// The ids heard within the span from every sender are in one ring, in the order they
// were first received, so that the oldest leave first once the span has passed them, and
// in an index by record and id. An id is held with the tag its record had when it came: a
// record gets a new tag each time a new sender takes it, so the ids of its earlier sender
// never count for the next one (they leave in their time).
struct RelyTable {
  uint32_t peerIndex[kRelyPeerSlots];
  RelyPeer peers[kRelyMaxPeers];
  int32_t oldest, newest;  // the records in use, by when they were last heard
  int32_t freed;           // records given back, chained through `newer`
  int32_t taken;           // records ever taken: those from here up were never used
  int32_t inUse;
  uint32_t takings;  // records taken so far, for their tags
  uint32_t heardFirst, heardCount;
  int64_t heardLatest;  // when the newest id came
  uint32_t heardId[kRelyHeardIds];
  uint32_t heardTag[kRelyHeardIds];
  uint32_t heardAt[kRelyHeardIds];  // milliseconds of the clock, modulo 2^32
  uint32_t heardIndex[kRelyHeardSlots];
};
RelyTable* g_relyTable = nullptr;

// The table, made on first use; null only when the memory cannot be had. It is mapped
// from the system, zero until written, so that its pages cost nothing until used (the C
// heap would clear all of it at once).
RelyTable* RelyTableReady() {
  if (!g_relyTable) {
    void* at = mmap(nullptr, sizeof(RelyTable), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                    -1, 0);
    if (at == MAP_FAILED) return nullptr;
    // Small pages: a few senders touch a few of them, not megabytes of huge ones.
    madvise(at, sizeof(RelyTable), MADV_NOHUGEPAGE);
    g_relyTable = static_cast<RelyTable*>(at);
    g_relyTable->oldest = g_relyTable->newest = g_relyTable->freed = -1;
  }
  return g_relyTable;
}

uint32_t RelyNextSlot(uint32_t at, uint32_t size) {
  return at + 1 == size ? 0 : at + 1;
}

// Empties a slot of an index, moving back the entries after it that probed past it;
// `home` gives an entry's first slot.
template <typename Home>
void RelyIndexErase(uint32_t* slots, uint32_t size, uint32_t at, Home home) {
  for (uint32_t next = RelyNextSlot(at, size); slots[next] != 0; next = RelyNextSlot(next, size)) {
    const uint32_t h = home(slots[next] - 1);
    // The entry stays unless its home lies cyclically outside (at, next].
    if (at <= next ? (h > at && h <= next) : (h > at || h <= next)) continue;
    slots[at] = slots[next];
    at = next;
  }
  slots[at] = 0;
}

uint32_t RelyHeardHome(uint32_t tag, uint32_t id) {
  uint64_t z = (uint64_t(tag) << 32 | id) + 0x9E3779B97F4A7C15ull;  // splitmix64
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return uint32_t(((z >> 32) * kRelyHeardSlots) >> 32);
}

// The slot of the index holding the id heard under the tag, or the empty one where it
// would go.
uint32_t RelyHeardFind(const RelyTable& t, uint32_t tag, uint32_t id) {
  uint32_t at = RelyHeardHome(tag, id);
  for (; t.heardIndex[at] != 0; at = RelyNextSlot(at, kRelyHeardSlots)) {
    const uint32_t k = t.heardIndex[at] - 1;
    if (t.heardId[k] == id && t.heardTag[k] == tag) break;
  }
  return at;
}

// Forgets the ids first received longer ago than the span.
void RelyHeardExpire(RelyTable& t, int64_t now) {
  const int64_t spanMs = int64_t(kRelySpan * 1000);
  // When the newest is past the span, all are, also after weeks without a frame, when
  // their milliseconds (kept modulo 2^32) could no longer be told apart.
  const bool all = now / 1000 - t.heardLatest / 1000 > spanMs;
  const uint32_t nowMs = uint32_t(uint64_t(now / 1000));
  while (t.heardCount > 0 && (all || int32_t(nowMs - t.heardAt[t.heardFirst]) > int32_t(spanMs))) {
    const uint32_t k = t.heardFirst;
    uint32_t at = RelyHeardHome(t.heardTag[k], t.heardId[k]);
    while (t.heardIndex[at] != k + 1) at = RelyNextSlot(at, kRelyHeardSlots);
    RelyIndexErase(t.heardIndex, kRelyHeardSlots, at,
                   [&t](uint32_t e) { return RelyHeardHome(t.heardTag[e], t.heardId[e]); });
    RelyPeer& owner = t.peers[t.heardTag[k] & ((1u << kRelyTagRecordBits) - 1)];
    if (owner.tag == t.heardTag[k]) --owner.heard;
    t.heardFirst = RelyNextSlot(k, kRelyHeardIds);
    --t.heardCount;
  }
}

enum class RelyVerdict { kNew, kRepeat, kNoRoom };

// Notes an id from the sender; without room (the store full with ids of the span, or the
// sender holding its share of it) it is not noted.
RelyVerdict RelyHeardRecord(RelyTable& t, RelyPeer& p, uint32_t id, int64_t now) {
  const uint32_t at = RelyHeardFind(t, p.tag, id);
  if (t.heardIndex[at] != 0) return RelyVerdict::kRepeat;
  if (t.heardCount == kRelyHeardIds || p.heard >= int32_t(kRelyHeardIdsPerPeer))
    return RelyVerdict::kNoRoom;
  const uint32_t k = (t.heardFirst + t.heardCount) % kRelyHeardIds;
  t.heardId[k] = id;
  t.heardTag[k] = p.tag;
  t.heardAt[k] = uint32_t(uint64_t(now / 1000));
  t.heardLatest = now;
  t.heardIndex[at] = k + 1;
  ++t.heardCount;
  ++p.heard;
  return RelyVerdict::kNew;
}

// The sender's address as a record keeps it.
struct RelyPeerKey {
  char ip[kRelyAddressText];
  int32_t port;
  int32_t socketId;
  uint32_t hash;
  RelyPeerKey(int32_t socket, const char* address, int32_t p) : port(p), socketId(socket) {
    snprintf(ip, sizeof(ip), "%s", address);
    hash = 2166136261u;  // FNV-1a
    for (const char* c = ip; *c; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
    for (uint32_t v : {uint32_t(port), uint32_t(socketId)})
      for (int k = 0; k < 4; ++k) hash = (hash ^ ((v >> (8 * k)) & 0xFF)) * 16777619u;
  }
  bool Names(const RelyPeer& p) const {
    return p.hash == hash && p.port == port && p.socketId == socketId && strcmp(p.ip, ip) == 0;
  }
};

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
  uint8_t ids[kRelyRingSize * 4];
  for (int32_t i = 0; i < n; ++i)
    RelyStore32(ids + size_t(i) * 4, p.ring[(p.acked + i) % kRelyRingSize]);
  const uint32_t id = g_relyNextId++;
  const RelySent ack{id, RelyBuild(kRelyAck, id, ids, n * 4), p.ip, p.port, p.socketId, 0, 0};
  RelySendRaw(ack);
  p.acked = p.written;
  p.lastAck = g_RelyClock();
}

uint32_t RelyPeerHome(uint32_t hash) {
  return hash & (kRelyPeerSlots - 1);
}

// The slot of the index that holds the key's record, or the empty slot where it would go.
uint32_t RelyPeerFind(const RelyTable& t, const RelyPeerKey& key) {
  uint32_t at = RelyPeerHome(key.hash);
  while (t.peerIndex[at] != 0 && !key.Names(t.peers[t.peerIndex[at] - 1]))
    at = RelyNextSlot(at, kRelyPeerSlots);
  return at;
}

void RelyUnlink(RelyTable& t, int32_t n) {
  RelyPeer& p = t.peers[n];
  (p.older >= 0 ? t.peers[p.older].newer : t.oldest) = p.newer;
  (p.newer >= 0 ? t.peers[p.newer].older : t.newest) = p.older;
}

void RelyLinkNewest(RelyTable& t, int32_t n) {
  RelyPeer& p = t.peers[n];
  p.older = t.newest;
  p.newer = -1;
  (t.newest >= 0 ? t.peers[t.newest].newer : t.oldest) = n;
  t.newest = n;
}

// Takes the record out of use: out of the index and the list, onto the freed ones.
void RelyDropPeer(RelyTable& t, int32_t n) {
  RelyPeer& p = t.peers[n];
  RelyIndexErase(t.peerIndex, kRelyPeerSlots,
                 RelyPeerFind(t, RelyPeerKey(p.socketId, p.ip, p.port)),
                 [&t](uint32_t e) { return RelyPeerHome(t.peers[e].hash); });
  RelyUnlink(t, n);
  p.newer = t.freed;
  t.freed = n;
  --t.inUse;
}

// The sender's record, heard now. A new sender takes a record never used, one given back,
// or the least recently heard if that one was quiet for the span (none of its ids is
// still remembered, and its acknowledgements go first). Null when all are in use.
RelyPeer* RelyHearPeer(RelyTable& t, int32_t socketId, const char* ip, int32_t port, int64_t now) {
  const RelyPeerKey key(socketId, ip, port);
  uint32_t at = RelyPeerFind(t, key);
  if (t.peerIndex[at] != 0) {
    const int32_t n = int32_t(t.peerIndex[at] - 1);
    RelyUnlink(t, n);
    RelyLinkNewest(t, n);
    t.peers[n].lastHeard = now;
    return &t.peers[n];
  }
  int32_t n;
  if (t.freed >= 0) {
    n = t.freed;
    t.freed = t.peers[n].newer;
  } else if (t.taken < kRelyMaxPeers) {
    n = t.taken++;
  } else {
    n = t.oldest;
    if (n < 0 || now - t.peers[n].lastHeard <= kRelySpanMicros) return nullptr;
    RelyFlushAcks(t.peers[n]);
    RelyDropPeer(t, n);
    t.freed = t.peers[n].newer;  // taken straight back
    at = RelyPeerFind(t, key);
  }
  RelyPeer& p = t.peers[n];
  memcpy(p.ip, key.ip, sizeof(p.ip));
  p.port = port;
  p.socketId = socketId;
  p.hash = key.hash;
  p.tag = (++t.takings << kRelyTagRecordBits) | uint32_t(n);
  p.heard = 0;
  p.lastHeard = p.lastAck = now;
  p.acked = p.written = 0;
  RelyLinkNewest(t, n);
  t.peerIndex[at] = uint32_t(n) + 1;
  ++t.inUse;
  return &p;
}

// Notes a received data id: true for one to deliver. One received within the span is
// acknowledged again, since the sender has evidently not had the acknowledgement; one
// without room (a new sender while every record is in use, no room left for the ids of the
// span) is neither, so that its sender sends it again later.
bool RelyRecordReceived(int32_t socketId, uint32_t id, const char* ip, int32_t port) {
  // A flood of any of these writes its line once a second with the count of the rest.
  static ConsoleRepeat fullRepeats, noRoomRepeats, repeatRepeats;
  const int64_t now = g_RelyClock();
  RelyTable* t = RelyTableReady();
  if (t) RelyHeardExpire(*t, now);
  RelyPeer* p = t ? RelyHearPeer(*t, socketId, ip, port, now) : nullptr;
  if (!p) {
    Console_Repeated(DebugConsole, fullRepeats, Timing_Time(),
                     "RELY: every sender record is in use, discarding packet %d from %s:%d!\n",
                     int(id), ip, port);
    return false;
  }
  const RelyVerdict verdict = RelyHeardRecord(*t, *p, id, now);
  if (verdict == RelyVerdict::kNoRoom) {
    Console_Repeated(DebugConsole, noRoomRepeats, Timing_Time(),
                     "RELY: no room for the ids of the last %d s, discarding packet %d from "
                     "%s:%d!\n",
                     int(kRelySpan), int(id), ip, port);
    return false;
  }
  if (verdict == RelyVerdict::kRepeat)
    Console_Repeated(DebugConsole, repeatRepeats, Timing_Time(),
                     "Already received packet %d from %s:%d\n", int(id), ip, port);
  p->ring[p->written] = id;
  p->written = uint8_t((p->written + 1) % kRelyRingSize);
  if ((p->written + 1) % kRelyRingSize == p->acked) RelyFlushAcks(*p);
  return verdict == RelyVerdict::kNew;
}

void RelyDropSent(std::list<RelySent>::iterator it) {
  const auto [first, last] = g_relySentIndex.equal_range(it->id);
  for (auto e = first; e != last; ++e)
    if (e->second == it) {
      g_relySentIndex.erase(e);
      break;
    }
  g_relySent.erase(it);
}

// Only the destination of a datagram can acknowledge it.
void RelyAcknowledge(uint32_t id, int32_t socketId, const char* ip, int32_t port) {
  const auto [first, last] = g_relySentIndex.equal_range(id);
  for (auto e = first; e != last; ++e) {
    const RelySent& r = *e->second;
    if (r.socketId == socketId && r.port == port && r.ip == ip) {
      RelyDropSent(e->second);
      return;
    }
  }
}

void RelyMalformed(const char* ip, int32_t port) {
  static ConsoleRepeat malformedRepeats;  // a flood of bad datagrams writes one line a second
  Console_Repeated(DebugConsole, malformedRepeats, Timing_Time(),
                   "RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
}

}  // namespace

int32_t Rely_SendData(int32_t socketId, const char* ip, int32_t port, const void* data,
                      int32_t size) {
  if (size < 0) size = 0;
  const uint32_t id = g_relyNextId++;
  // Kept as the dotted address, the form in which the acknowledgement's sender appears.
  char* resolved = ip ? Socket_ResolveToText(ip) : nullptr;
  RelySent r{id,
             RelyBuild(kRelyData, id, data, size),
             resolved ? resolved : ip ? ip : "",
             port,
             socketId,
             0,
             0};
  if (resolved) KV_FREE(resolved);
  const int32_t result = RelySendRaw(r);
  r.sentAt = r.firstSentAt = g_RelyClock();
  g_relySent.push_back(std::move(r));
  g_relySentIndex.emplace(id, std::prev(g_relySent.end()));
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
  if (g_relyTable) RelyHeardExpire(*g_relyTable, g_RelyClock());
  if (g_relyTable)
    for (int32_t n = g_relyTable->oldest; n >= 0; n = g_relyTable->peers[n].newer) {
      RelyPeer& p = g_relyTable->peers[n];
      if (RelyUnacked(p) > 0 && RelySecondsSince(p.lastAck) > kRelyAckInterval) RelyFlushAcks(p);
    }
  // Each record is looked at once per tick: a resent one goes to the tail.
  size_t due = g_relySent.size();
  while (due-- > 0 && !g_relySent.empty() &&
         RelySecondsSince(g_relySent.front().sentAt) > kRelyResendInterval) {
    auto head = g_relySent.begin();
    // Slow frames stretch the resends: the last goes no later than the receiver can still
    // tell it from a new datagram.
    if (head->resends >= kRelyMaxResends || RelySecondsSince(head->firstSentAt) > kRelySendSpan) {
      DebugConsole->Output("RELY: giving up on packet %d to %s:%d\n", int(head->id),
                           head->ip.c_str(), head->port);
      RelyDropSent(head);
      continue;
    }
    if (RelySendRaw(*head) < 0) {
      RelyDropSent(head);
      continue;
    }
    head->sentAt = g_RelyClock();
    ++head->resends;
    g_relySent.splice(g_relySent.end(), g_relySent, head);
  }
}

void Rely_ForgetSocket(int32_t socketId) {
  if (g_relyTable)
    for (int32_t n = g_relyTable->oldest; n >= 0;) {
      const int32_t next = g_relyTable->peers[n].newer;
      if (g_relyTable->peers[n].socketId == socketId) RelyDropPeer(*g_relyTable, n);
      n = next;
    }
  for (auto it = g_relySent.begin(); it != g_relySent.end();) {
    const auto next = std::next(it);
    if (it->socketId == socketId) RelyDropSent(it);
    it = next;
  }
}

void Rely_Reset() {
  if (g_relyTable) munmap(g_relyTable, sizeof(RelyTable));
  g_relyTable = nullptr;
  g_relySentIndex.clear();
  g_relySent.clear();
  g_relyNextId = 1;
}

int32_t Rely_PendingCount() {
  return int32_t(g_relySent.size());
}

int32_t Rely_PeerCount() {
  return g_relyTable ? g_relyTable->inUse : 0;
}

int64_t Rely_RecordBytes() {
  return g_relyTable ? int64_t(sizeof(RelyTable)) : 0;
}
