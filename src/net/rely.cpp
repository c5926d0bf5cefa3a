// Reliable UDP: the datagram format, the records of sent datagrams and of senders, and
// the periodic acknowledgements and resends.
#include "net/rely.h"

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

constexpr double kRelyAckInterval = 1.0;
constexpr double kRelyResendInterval = 3.0;

// The ids of the reliable datagrams received from one sender, in bounded memory: the
// highest id and a bitmap of the ids behind it, kRelyWindowIds wide to the 64-id word
// (so at least kRelyWindowIds - 64 ids behind the highest): the anti-replay window of
// IPsec and DTLS.
//
// Why the width covers every copy of a datagram: each copy carries the id it was first
// sent with, and the copies all go within about 33 s of the first (kRelyMaxResends
// resends, each a resend interval and at most a slow frame after the one before). The
// sender takes its ids from one counter for everything it sends, so by the last copy its
// counter has moved on by its rate times that span. 2^20 ids cover that for a sender of
// up to about 30,000 ids a second, above any game's traffic and above the fastest flood
// we measured (22,000 a second).
//
// An id further behind the highest than the width cannot be told from one delivered
// before: it is refused, as a replay, and not acknowledged, so that the sender resends it
// and then gives up on it with a line of its own, rather than taking it for delivered.
// Refusing can lose a datagram only of a sender beyond the rate above; accepting could
// deliver one twice, which reliable delivery must never do.
//
// Ids are serial numbers: their 32-bit difference is taken as signed, so the counter may
// wrap round. An id up to 2^31 - 1 ahead of the highest is new; one behind it is looked up
// in the bitmap, or refused when it is behind the window.
//
// The bitmap is a ring of 64-id words that holds the words from `base_` to the highest's;
// below `base_` (and within the window) nothing has been received, and the ring's other
// words are zero. It starts at 512 ids and doubles as the ids in use spread, up to the
// width (128 KiB), where the window slides (the words that leave it are cleared for the
// ones that come); a jump that leaves all it held behind the window starts it small again.
class RelyWindow {
 public:
  enum class Verdict { kNew, kRepeat, kTooOld };

  Verdict Record(uint32_t id) {
    const uint32_t w = id >> 6;
    const uint64_t bit = uint64_t(1) << (id & 63);
    if (words_.empty()) {
      words_.assign(kMinWords, 0);
      highest_ = id;
      base_ = w;
      Word(w) = bit;
      return Verdict::kNew;
    }
    const uint32_t top = highest_ >> 6;
    if (int32_t(id - highest_) > 0) {
      const uint32_t ahead = (w - top) & kWordMask;
      if (ahead >= kMaxWords) {
        std::vector<uint64_t>(kMinWords, 0).swap(words_);
        base_ = w;
      } else {
        uint32_t span = ((top - base_) & kWordMask) + 1 + ahead;
        if (span > kMaxWords) {
          base_ = (w - (kMaxWords - 1)) & kWordMask;
          span = kMaxWords;
        }
        Fit(span);
        for (uint32_t k = 1; k <= ahead; ++k) Word(top + k) = 0;
      }
      highest_ = id;
      Word(w) |= bit;
      return Verdict::kNew;
    }
    const uint32_t back = (top - w) & kWordMask;
    if (back >= kMaxWords) return Verdict::kTooOld;
    const uint32_t held = ((top - base_) & kWordMask) + 1;
    if (back >= held) {
      // Below what the ring holds: nothing came there yet, and the ring grows to take it
      // in (the words outside what it holds are all zero).
      Fit(back + 1);
      base_ = w;
    }
    uint64_t& word = Word(w);
    if (word & bit) return Verdict::kRepeat;
    word |= bit;
    return Verdict::kNew;
  }

  size_t Bytes() const { return words_.capacity() * sizeof(uint64_t); }

 private:
  static constexpr uint32_t kWordMask = (uint32_t(1) << 26) - 1;  // word numbers of 32-bit ids
  static constexpr uint32_t kMinWords = 8;
  static constexpr uint32_t kMaxWords = kRelyWindowIds / 64;

  uint64_t& Word(uint32_t w) { return words_[w & (words_.size() - 1)]; }

  // Makes room for `span` words (at most kMaxWords), keeping those from base_ to the
  // highest's.
  void Fit(uint32_t span) {
    if (span <= words_.size()) return;
    size_t size = words_.size();
    while (size < span) size *= 2;
    std::vector<uint64_t> grown(size, 0);
    const uint32_t top = highest_ >> 6;
    for (uint32_t k = base_;; k = (k + 1) & kWordMask) {
      grown[k & (size - 1)] = Word(k);
      if (k == top) break;
    }
    words_.swap(grown);
  }

  std::vector<uint64_t> words_;  // empty until the first id; a power of two long after
  uint32_t highest_ = 0;
  uint32_t base_ = 0;  // the lowest word the ring holds
};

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
  uint8_t heard = 0;  // the datagrams that came from it, counted up to 2
  int64_t lastAck;
  // The ring above only holds the ids still to acknowledge.
  RelyWindow received;
};

std::list<RelySent> g_relySent;  // oldest send first
// The records by id, so that acknowledging costs the same whatever waits (an id comes
// round again only after 2^32 sends, but two records of one id would still both be found).
std::unordered_multimap<uint32_t, std::list<RelySent>::iterator> g_relySentIndex;

// The sender records, in two lists least recently heard first: those heard from once and
// those heard from again; a record goes to the back of its list (or from the first to the
// second) each time it is heard. The index finds a record by its sender and socket.
struct RelyPeerKey {
  int32_t socketId;
  int32_t port;
  std::string ip;
  bool operator==(const RelyPeerKey&) const = default;
};
struct RelyPeerKeyHash {
  size_t operator()(const RelyPeerKey& k) const {
    return std::hash<std::string>()(k.ip) ^ (size_t(uint32_t(k.port)) << 20) ^
           size_t(uint32_t(k.socketId));
  }
};
std::list<RelyPeer> g_relyPeersOnce, g_relyPeersAgain;
std::unordered_map<RelyPeerKey, std::list<RelyPeer>::iterator, RelyPeerKeyHash> g_relyPeerIndex;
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

void RelyDropPeer(std::list<RelyPeer>& from, std::list<RelyPeer>::iterator it) {
  g_relyPeerIndex.erase(RelyPeerKey{it->socketId, it->port, it->ip});
  from.erase(it);
}

// The sender's record, made when there is none; it goes to the back of its list as heard.
RelyPeer& RelyHearPeer(int32_t socketId, const char* ip, int32_t port) {
  RelyPeerKey key{socketId, port, ip};
  if (auto found = g_relyPeerIndex.find(key); found != g_relyPeerIndex.end()) {
    const auto it = found->second;
    if (it->heard >= 2) {
      g_relyPeersAgain.splice(g_relyPeersAgain.end(), g_relyPeersAgain, it);
    } else {
      it->heard = 2;
      g_relyPeersAgain.splice(g_relyPeersAgain.end(), g_relyPeersOnce, it);
    }
    return *it;
  }
  if (int32_t(g_relyPeersOnce.size() + g_relyPeersAgain.size()) >= kRelyMaxPeers) {
    // The least recently heard of those heard once goes first: senders of a single
    // datagram from ever new ports (a flood) then take each other's places, and the
    // records of the peers in conversation, which forgetting would let their resends be
    // delivered again, stay.
    if (!g_relyPeersOnce.empty())
      RelyDropPeer(g_relyPeersOnce, g_relyPeersOnce.begin());
    else
      RelyDropPeer(g_relyPeersAgain, g_relyPeersAgain.begin());
  }
  RelyPeer& p = g_relyPeersOnce.emplace_back();
  p.ip = ip;
  p.port = port;
  p.socketId = socketId;
  p.heard = 1;
  p.lastAck = g_RelyClock();
  g_relyPeerIndex.emplace(std::move(key), std::prev(g_relyPeersOnce.end()));
  return p;
}

// Notes a received data id; false for one received before (which is still acknowledged
// again, since the sender has evidently not had the acknowledgement) and for one too old
// to tell (which is not: see RelyWindow).
bool RelyRecordReceived(int32_t socketId, uint32_t id, const char* ip, int32_t port) {
  RelyPeer& p = RelyHearPeer(socketId, ip, port);
  const RelyWindow::Verdict verdict = p.received.Record(id);
  if (verdict == RelyWindow::Verdict::kTooOld) {
    DebugConsole->Output(
        "RELY: packet %d from %s:%d is too old to tell from a repeat, discarding!\n", int(id), ip,
        port);
    return false;
  }
  if (verdict == RelyWindow::Verdict::kRepeat)
    DebugConsole->Output("Already received packet %d from %s:%d\n", int(id), ip, port);
  p.ring[p.written] = id;
  p.written = uint8_t((p.written + 1) % kRelyRingSize);
  if ((p.written + 1) % kRelyRingSize == p.acked) RelyFlushAcks(p);
  return verdict == RelyWindow::Verdict::kNew;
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
  RelySent r{
      id, RelyBuild(kRelyData, id, data, size), resolved ? resolved : ip ? ip : "", port, socketId,
      0};
  if (resolved) KV_FREE(resolved);
  const int32_t result = RelySendRaw(r);
  r.sentAt = g_RelyClock();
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
  for (std::list<RelyPeer>* peers : {&g_relyPeersOnce, &g_relyPeersAgain})
    for (RelyPeer& p : *peers)
      if (RelySecondsSince(p.lastAck) > kRelyAckInterval && RelyUnacked(p) > 0) RelyFlushAcks(p);
  // Each record is looked at once per tick: a resent one goes to the tail.
  size_t due = g_relySent.size();
  while (due-- > 0 && !g_relySent.empty() &&
         RelySecondsSince(g_relySent.front().sentAt) > kRelyResendInterval) {
    auto head = g_relySent.begin();
    if (head->resends >= kRelyMaxResends) {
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
  for (std::list<RelyPeer>* peers : {&g_relyPeersOnce, &g_relyPeersAgain})
    for (auto it = peers->begin(); it != peers->end();) {
      const auto next = std::next(it);
      if (it->socketId == socketId) RelyDropPeer(*peers, it);
      it = next;
    }
  for (auto it = g_relySent.begin(); it != g_relySent.end();) {
    const auto next = std::next(it);
    if (it->socketId == socketId) RelyDropSent(it);
    it = next;
  }
}

void Rely_Reset() {
  g_relyPeerIndex.clear();
  g_relyPeersOnce.clear();
  g_relyPeersAgain.clear();
  g_relySentIndex.clear();
  g_relySent.clear();
  g_relyNextId = 1;
}

int32_t Rely_PendingCount() {
  return int32_t(g_relySent.size());
}

int32_t Rely_PeerCount() {
  return int32_t(g_relyPeersOnce.size() + g_relyPeersAgain.size());
}

int64_t Rely_IdStoreBytes() {
  int64_t bytes = 0;
  for (const std::list<RelyPeer>* peers : {&g_relyPeersOnce, &g_relyPeersAgain})
    for (const RelyPeer& p : *peers) bytes += int64_t(p.received.Bytes());
  return bytes;
}
