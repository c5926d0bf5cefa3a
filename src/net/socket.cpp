// The socket object: construction, packet framing and reassembly, stream and datagram
// reads, the synchronous read of the handshakes and the hand-over of packets to scripts.
#include "net/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_hooks.h"
#include "net/rely.h"
#include "net/socket_layer.h"
#include "net/websocket.h"
#include "run/command_line.h"

NetSocketHooks g_NetSocketHooks;
NetPumpLimits g_NetPumpLimits;

namespace {

// The open pass of the pump.
struct SocketPump {
  int depth = 0;
  int64_t bytesLeft = 0;
  int64_t messagesLeft = 0;
  int64_t deadline = 0;
  // What the datagram sockets have read in it.
  int32_t datagramsSpent = 0;
  int64_t datagramBytesSpent = 0;
  // Some connection used its whole turn: another round may find more.
  bool again = false;
  // The connection's turn being read: its share of the packets and of the time.
  bool inTurn = false;
  int64_t turnMessagesLeft = 0;
  int64_t turnDeadline = 0;
};
SocketPump g_socketPump;

// Every byte taken from a stream connection's kernel buffer, for the budget.
int64_t g_socketBytesRead = 0;
// The last read of a stream connection found it ended (the peer closed it, or it
// failed) rather than empty for now.
bool g_socketReadEnded = false;

// Notes whether a read's result tells that the connection has ended.
void SocketNoteRead(int64_t n) {
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    g_socketReadEnded = true;
}

}  // namespace

NetPumpScope::NetPumpScope() {
  if (g_socketPump.depth++ > 0) return;
  g_socketPump.bytesLeft = g_NetPumpLimits.frameBytes;
  g_socketPump.messagesLeft = g_NetPumpLimits.frameMessages;
  g_socketPump.deadline = Timing_Time() + g_NetPumpLimits.frameMicros;
  g_socketPump.datagramsSpent = 0;
  g_socketPump.datagramBytesSpent = 0;
  g_socketPump.again = false;
}

NetPumpScope::~NetPumpScope() {
  --g_socketPump.depth;
}

bool NetPump_Spent() {
  return g_socketPump.depth > 0 && (g_socketPump.bytesLeft <= 0 || g_socketPump.messagesLeft <= 0 ||
                                    Timing_Time() >= g_socketPump.deadline);
}

void NetPump_Message() {
  --g_socketPump.messagesLeft;
  --g_socketPump.turnMessagesLeft;
}

bool NetPump_Outermost() {
  return g_socketPump.depth == 1;
}

bool NetPump_TakeAgain() {
  const bool again = g_socketPump.again;
  g_socketPump.again = false;
  return again;
}

namespace {

// Whether the turn being read, or the pass, has spent its share.
bool SocketTurnOver() {
  if (!g_socketPump.inTurn) return NetPump_Spent();
  return g_socketPump.bytesLeft <= 0 || g_socketPump.messagesLeft <= 0 ||
         g_socketPump.turnMessagesLeft <= 0 ||
         Timing_Time() >= std::min(g_socketPump.deadline, g_socketPump.turnDeadline);
}

// A connection's turn for its life: the shares of the one it interrupts (a handler that
// polls servers) come back after it.
struct SocketTurn {
  SocketTurn()
      : inTurn(g_socketPump.inTurn),
        messagesLeft(g_socketPump.turnMessagesLeft),
        deadline(g_socketPump.turnDeadline) {
    g_socketPump.inTurn = true;
    g_socketPump.turnMessagesLeft = std::max<int64_t>(g_NetPumpLimits.socketMessages, 1);
    g_socketPump.turnDeadline = Timing_Time() + g_NetPumpLimits.socketMicros;
  }
  ~SocketTurn() {
    g_socketPump.inTurn = inTurn;
    g_socketPump.turnMessagesLeft = messagesLeft;
    g_socketPump.turnDeadline = deadline;
  }
  SocketTurn(const SocketTurn&) = delete;
  SocketTurn& operator=(const SocketTurn&) = delete;
  bool inTurn;
  int64_t messagesLeft;
  int64_t deadline;
};

}  // namespace

UdpFrameShare UdpFrame_Share() {
  const int32_t datagrams =
      std::min(kUdpFrameDatagramsPerSocket, kUdpFrameDatagrams - g_socketPump.datagramsSpent);
  const int64_t bytes =
      std::min(kUdpFrameBytesPerSocket, kUdpFrameBytes - g_socketPump.datagramBytesSpent);
  return {std::max(datagrams, kUdpFrameOverBudgetDatagrams),
          std::max(bytes, kUdpFrameOverBudgetBytes)};
}

void UdpFrame_Spend(int32_t datagrams, int64_t bytes) {
  g_socketPump.datagramsSpent += datagrams;
  g_socketPump.datagramBytesSpent += bytes;
}

namespace {

uint32_t SocketLoad32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Grows a block to at least `wanted` bytes, keeping its contents.
void SocketGrow(uint8_t*& data, int32_t& size, int64_t wanted) {
  if (wanted <= size) return;
  data = static_cast<uint8_t*>(KV_REALLOC(data, size_t(wanted)));
  size = int32_t(wanted);
}

// The first eight bytes of the two packet headers: fewer than 12 bytes that begin like one
// wait for the rest of the header instead of passing as a raw packet.
constexpr uint8_t kFramedStart[8] = {0xDE, 0xC0, 0xAD, 0xDE, 12, 0, 0, 0};
constexpr uint8_t kDebugStart[8] = {0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0, 0};

// The receive buffer's block has room beyond its size: a read at a packet boundary takes
// the slack too, so that one that stops short of it tells that nothing more waits even
// when a packet fills the buffer exactly, and a payload read to the buffer's start can be
// handed to the scripts with the zero byte their buffers carry behind it.
constexpr int32_t kSocketReceiveSlack = 64;
constexpr size_t kSocketReceiveExtra = kSocketReceiveSlack + 1;

bool SocketIsHeaderStart(const uint8_t* p, int64_t have) {
  const int64_t n = std::min<int64_t>(have, 8);
  return memcmp(p, kFramedStart, size_t(n)) == 0 || memcmp(p, kDebugStart, size_t(n)) == 0;
}

}  // namespace

// Keeps [from, end) as the pending bytes of the reassembly buffer.
void Net_KeepPending(NetPending& pending, const uint8_t* from, const uint8_t* end) {
  const int64_t have = end - from;
  if (from >= pending.data && from < pending.data + pending.capacity) {
    memmove(pending.data, from, size_t(have));
  } else {
    SocketGrow(pending.data, pending.capacity, have);
    if (have > 0) memcpy(pending.data, from, size_t(have));
  }
  pending.pending = int32_t(have);
}

// Appends a new range to the pending bytes and makes the joined bytes the range.
void Net_JoinPending(NetPending& pending, uint8_t** start, uint8_t** end) {
  if (pending.pending <= 0) return;
  const int64_t add = *end - *start;
  SocketGrow(pending.data, pending.capacity, int64_t(pending.pending) + add);
  if (add > 0) memcpy(pending.data + pending.pending, *start, size_t(add));
  *start = pending.data;
  *end = pending.data + pending.pending + add;
  pending.pending = 0;
}

vxSocket::vxSocket(int32_t k) : kind(k) {
  g_network_last_connect_result = 0;
}

vxSocket::vxSocket(NetHandle h, int32_t k, bool allocate) : vxSocket(k) {
  handle = h;
  if (allocate) Socket_AllocReceiveBuffer(this, 4096);
}

vxSocket::~vxSocket() {
  Socket_Destroy(this);
}

void Socket_Destroy(vxSocket* s) {
  Socket_DropSends(s);
  NetPlatform_Close(s->handle);
  NetPlatform_Close(s->broadcastHandle);
  s->handle = s->broadcastHandle = kNetNoHandle;
  delete s->packetBuffer;
  s->packetBuffer = nullptr;
  for (uint8_t** block : {&s->receiveBuffer, &s->sendBuffer, &s->packetPending.data,
                          &s->framePending.data, &s->continuation.data, &s->login.data}) {
    if (*block) KV_FREE(*block);
    *block = nullptr;
  }
  s->receiveSize = s->sendSize = 0;
  s->packetPending = NetPending{};
  s->framePending = NetPending{};
  s->continuation = NetContinuation{};
  s->sendQueue = NetSendQueue{};
  s->login = NetPending{};
  s->closing = kSocketOpen;
}

void Socket_AllocReceiveBuffer(vxSocket* s, int32_t size) {
  if (s->receiveBuffer) KV_FREE(s->receiveBuffer);
  s->receiveBuffer =
      static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(std::max(size, 0)) + kSocketReceiveExtra));
  s->receiveSize = size;
}

int32_t Socket_SendPacket(vxSocket* s, const void* payload, int32_t size) {
  if (size < 0) return -1;
  if (g_NetworkDebug) {
    DebugConsole->Output("WRI : ");
    Net_HexDump(DebugConsole, static_cast<const uint8_t*>(payload), size);
  }
  // The header and the payload go out together, without copying the payload behind it.
  const PacketHeader header{kPacketMagic, kPacketHeaderSize, uint32_t(size)};
  return Socket_SendParts(s, &header, int32_t(sizeof(header)), payload, size);
}

int32_t Socket_SendDatagram(vxSocket* s, const char* host, int32_t port, const void* payload,
                            int32_t size, bool withHeader) {
  if (size < 0) return -1;
  const int32_t head = withHeader ? int32_t(kPacketHeaderSize) : 0;
  SocketGrow(s->sendBuffer, s->sendSize, int64_t(size) + head);
  if (withHeader) {
    const PacketHeader header{kPacketMagic, kPacketHeaderSize, uint32_t(size)};
    memcpy(s->sendBuffer, &header, sizeof(header));
  }
  if (size > 0) memcpy(s->sendBuffer + head, payload, size_t(size));
  const int32_t r = Socket_SendTo(s, host, port, s->sendBuffer, size + head);
  return r < 0 ? r : size + head;
}

namespace {

// Grows the receive buffer to at least `wanted` bytes (and its room beyond), keeping them.
void SocketGrowReceive(vxSocket* s, int64_t wanted) {
  if (wanted <= s->receiveSize) return;
  s->receiveBuffer =
      static_cast<uint8_t*>(KV_REALLOC(s->receiveBuffer, size_t(wanted) + kSocketReceiveExtra));
  s->receiveSize = int32_t(wanted);
}

// Reads what waits into the receive buffer from `from` on, at most `most` bytes in all
// (those before `from` included); the bytes now in it. Each read is tried without asking
// first how much waits: one that fails to fill the room it was given has taken
// everything, and only a full buffer asks how far to grow.
int32_t SocketReadWaiting(vxSocket* s, int32_t from, int32_t most) {
  if (!s->receiveBuffer) return 0;
  int32_t total = from;
  while (total < most) {
    if (total >= s->receiveSize) {
      const int32_t waiting = Socket_BytesAvailable(s);
      if (waiting <= 0) break;
      // No larger than the bytes this read may take.
      SocketGrowReceive(s, std::min<int64_t>(int64_t(total) + waiting, most) + 16384);
    }
    const int32_t ask = std::min(s->receiveSize - total, most - total);
    const int32_t n = Socket_Recv(s, s->receiveBuffer + total, ask, MSG_DONTWAIT);
    SocketNoteRead(n);
    if (n <= 0) break;
    g_socketBytesRead += n;
    total += n;
    if (n < ask) break;
  }
  return total;
}

}  // namespace

int32_t Socket_ReadAvailable(vxSocket* s, int32_t most) {
  return SocketReadWaiting(s, 0, most);
}

void Socket_GiveUp(vxSocket* s, uint8_t why) {
  s->packetPending.pending = 0;
  s->framePending.pending = 0;
  s->continuation.length = 0;
  s->login.pending = 0;
  s->held = false;
  s->closing = why;
}

bool Socket_IsOpen(const vxSocket* s) {
  return s->handle != kNetNoHandle && s->closing == kSocketOpen;
}

void Socket_RefusePacket(vxSocket* s, uint64_t size) {
  DebugConsole->Output("Socket(%d): packet of %llu bytes refused, closing\n", s->id,
                       (unsigned long long)size);
  // A server's connection is closed by its server, which must first take the handle out
  // of its set: a number closed before would stay there and be reused by the next client.
  if (s->owningServer) {
    Socket_GiveUp(s, kSocketClosing);
  } else {
    Socket_GiveUp(s, kSocketOpen);
    Socket_Close(s);
  }
}

bool Socket_NextPacket(vxSocket* s, uint8_t** start, uint8_t** end, uint8_t** packet,
                       int32_t* length) {
  Net_JoinPending(s->packetPending, start, end);
  const int64_t have = *end - *start;
  if (have <= 0) return false;
  const uint8_t* p = *start;
  if (have < int64_t(kPacketHeaderSize)) {
    if (SocketIsHeaderStart(p, have)) {
      Net_KeepPending(s->packetPending, p, *end);
      *start = *end;
      return false;
    }
  } else {
    const uint32_t magic = SocketLoad32(p), headerSize = SocketLoad32(p + 4),
                   third = SocketLoad32(p + 8);
    uint64_t total = 0;
    if (magic == kPacketMagic && headerSize == kPacketHeaderSize) {
      total = uint64_t(kPacketHeaderSize) + third;
      if (third > kNetPacketLimit) {
        Socket_RefusePacket(s, total);
        *start = *end;
        return false;
      }
    } else if (magic == kDebugPacketMagic && headerSize == kDebugPacketHeaderSize) {
      total = third;
      if (total < kDebugPacketMinimum || total > kNetPacketLimit) {
        Socket_RefusePacket(s, total);
        *start = *end;
        return false;
      }
    }
    if (total > 0) {
      if (uint64_t(have) < total) {
        Net_KeepPending(s->packetPending, p, *end);
        *start = *end;
        return false;
      }
      *packet = *start;
      *length = int32_t(total);
      *start += total;
      return true;
    }
  }
  *packet = *start;
  *length = int32_t(have);
  *start = *end;
  return true;
}

namespace {

// Below this a payload is copied out of the receive buffer rather than handed over in the
// block it was read into.
constexpr int32_t kSocketDirectPayload = 16384;

// Hands a payload read into a block of its own (`size` bytes and one more, zero) to the
// scripts as Socket_DeliverPacket would.
void SocketDeliverBlock(vxSocket* s, uint8_t* block, int32_t size) {
  NetPump_Message();
  const int32_t index = Buffer_CreateFromMemory(block, size, true, 0, 1);
  if (!Buffer_Get(index)) return;
  if (!Ask(g_NetSocketHooks.PostData, false, s, index, size)) Buffer_Free(index);
}

// The payload copied once, straight into the block the script's buffer takes over (a
// fixed buffer, alignment 1, filled and at its start); the byte past it is the buffer's
// alignment room, zero as in any new buffer.
void SocketDeliverPayload(vxSocket* s, const uint8_t* payload, int32_t size) {
  if (size <= 0) {
    NetPump_Message();
    const int32_t index = Buffer_Create(0, 0, 1);
    if (!Buffer_Get(index)) return;
    if (!Ask(g_NetSocketHooks.PostData, false, s, index, 0)) Buffer_Free(index);
    return;
  }
  auto* block = static_cast<uint8_t*>(KV_ALLOC(size_t(size) + 1));
  memcpy(block, payload, size_t(size));
  block[size] = 0;
  SocketDeliverBlock(s, block, size);
}

// One read that never waits, scattered over the parts: the bytes taken, 0 when the peer
// has closed, -1 when nothing waits or the read failed.
int64_t SocketReceiveParts(vxSocket* s, iovec* parts, int count) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = size_t(count);
  for (;;) {
    const ssize_t n = recvmsg(s->handle, &message, s->flags | MSG_DONTWAIT);
    if (n > 0) g_socketBytesRead += n;
    if (n >= 0 || errno != EINTR) {
      SocketNoteRead(n);
      return n;
    }
  }
}

// Keeps a framed packet cut short as the pending bytes of the reassembly buffer: its
// header, then the part of its payload at `body`.
void SocketKeepShortPacket(vxSocket* s, const uint8_t* head, const uint8_t* body, int64_t have) {
  NetPending& pending = s->packetPending;
  SocketGrow(pending.data, pending.capacity, int64_t(kPacketHeaderSize) + have);
  memcpy(pending.data, head, kPacketHeaderSize);
  if (have > 0) memcpy(pending.data + kPacketHeaderSize, body, size_t(have));
  pending.pending = int32_t(kPacketHeaderSize + have);
}

// The payload size of a framed packet header that the direct read takes whole, or -1.
int64_t SocketFramedPayload(const uint8_t* head) {
  if (SocketLoad32(head) != kPacketMagic || SocketLoad32(head + 4) != kPacketHeaderSize) return -1;
  const uint32_t size = SocketLoad32(head + 8);
  return size > kNetPacketLimit ? -1 : int64_t(size);
}

// A large framed packet still arriving, of which `have` payload bytes are at `body`:
// they are copied once into the payload's block, and the rest read straight into it as
// far as it has come. True when it was whole and handed on; otherwise what came is kept
// as the pending bytes.
bool SocketReadLarge(vxSocket* s, const uint8_t* header, const uint8_t* body, int64_t have,
                     int64_t size) {
  uint8_t head[kPacketHeaderSize];
  memcpy(head, header, sizeof(head));
  auto* block = static_cast<uint8_t*>(KV_ALLOC(size_t(size) + 1));
  block[size] = 0;
  if (have > 0) memcpy(block, body, size_t(have));
  int64_t got = have;
  while (got < size) {
    iovec part{block + got, size_t(size - got)};
    const int64_t r = SocketReceiveParts(s, &part, 1);
    if (r <= 0) break;
    got += r;
    if (r < int64_t(part.iov_len)) break;  // all that has come
  }
  if (got < size) {
    SocketKeepShortPacket(s, head, block, got);
    KV_FREE(block);
    return false;
  }
  SocketDeliverBlock(s, block, int32_t(size));
  return true;
}

// What a read at a packet boundary leaves to cut into packets.
struct SocketRest {
  uint8_t* start;
  uint8_t* end;
  bool more;  // the read filled its room: more may wait behind it
};

// One read at a packet boundary of a plain stream delivered to the scripts: the header
// goes apart and the bytes after it to the start of the receive buffer, so that the
// payload of a framed packet lands where the scripts' buffer takes it over or copies it
// from once, and a large one still on its way is read on straight into a block of its
// own. False when nothing was read.
bool SocketReadAtBoundary(vxSocket* s, SocketRest& rest, int32_t most) {
  uint8_t head[kPacketHeaderSize];
  // No more than the pass may take, but always past the header.
  const int64_t room = std::clamp<int64_t>(int64_t(most) - int64_t(kPacketHeaderSize), 1,
                                           int64_t(s->receiveSize) + kSocketReceiveSlack);
  iovec parts[2] = {{head, kPacketHeaderSize}, {s->receiveBuffer, size_t(room)}};
  const int64_t n = SocketReceiveParts(s, parts, 2);
  if (n <= 0) return false;
  rest.more = n == int64_t(kPacketHeaderSize) + room;
  const int64_t size = n < int64_t(kPacketHeaderSize) ? -1 : SocketFramedPayload(head);
  const int64_t have = n - int64_t(kPacketHeaderSize);
  if (size < 0) {
    // Not a framed packet: the bytes go back together, the header's in front.
    SocketGrowReceive(s, n);
    if (have > 0) memmove(s->receiveBuffer + kPacketHeaderSize, s->receiveBuffer, size_t(have));
    memcpy(s->receiveBuffer, head, size_t(std::min<int64_t>(n, kPacketHeaderSize)));
    rest.start = s->receiveBuffer;
    rest.end = s->receiveBuffer + n;
    return true;
  }
  if (have >= size) {
    uint8_t* body = s->receiveBuffer;
    const int64_t after = have - size;
    if (size >= kSocketDirectPayload && 4 * size >= 3 * int64_t(s->receiveSize)) {
      // A payload filling most of the receive buffer takes its block as the script's
      // buffer; the bytes behind the payload move to a new one.
      auto* fresh = static_cast<uint8_t*>(KV_ALLOC(size_t(s->receiveSize) + kSocketReceiveExtra));
      if (after > 0) memcpy(fresh, body + size, size_t(after));
      s->receiveBuffer = fresh;
      body[size] = 0;
      SocketDeliverBlock(s, body, int32_t(size));
      rest.start = fresh;
      rest.end = fresh + after;
      return true;
    }
    SocketDeliverPayload(s, body, int32_t(size));
    rest.start = body + size;
    rest.end = body + have;
    return true;
  }
  rest.start = rest.end = s->receiveBuffer;
  rest.more = false;
  if (size < kSocketDirectPayload) {
    SocketKeepShortPacket(s, head, s->receiveBuffer, have);
    return true;
  }
  // More may follow it.
  rest.more = SocketReadLarge(s, head, s->receiveBuffer, have, size);
  return true;
}

}  // namespace

namespace {

enum SocketPass { kSocketPassNothing, kSocketPassSome, kSocketPassDropped };

// The turn's share ran out inside a read: the rest of the message at [ps, pe), then the
// bytes after it at [start, end), wait in the reassembly buffers, in order, behind any
// pending there, to be handed on first in the connection's next turn.
void SocketHold(vxSocket* s, uint8_t* ps, uint8_t* pe, uint8_t* start, uint8_t* end) {
  // The message may lie in the frame buffer: it is copied out before the frames move.
  Net_JoinPending(s->packetPending, &ps, &pe);
  Net_KeepPending(s->packetPending, ps, pe);
  Net_JoinPending(s->framePending, &start, &end);
  Net_KeepPending(s->framePending, start, end);
  s->held = true;
}

// Cuts the message at [ps, pe) into packets, which go to the handler (to
// Socket_DeliverPacket without one). When the turn's share runs out inside it, the rest of
// it and the bytes at [start, end) after it are held.
SocketPass SocketCutMessage(vxSocket* s, NetPacketHandler handler, void* context, uint8_t* ps,
                            uint8_t* pe, uint8_t* start, uint8_t* end) {
  uint8_t* packet = nullptr;
  int32_t length = 0;
  while (Socket_IsOpen(s) && Socket_NextPacket(s, &ps, &pe, &packet, &length)) {
    if (!handler)
      Socket_DeliverPacket(s, length, packet);
    else if (!handler(context, s, packet, length))
      return kSocketPassDropped;
    if (SocketTurnOver() && Socket_IsOpen(s) &&
        (ps < pe || start < end || s->framePending.pending > 0)) {
      SocketHold(s, ps, pe, start, end);
      break;
    }
  }
  return kSocketPassSome;
}

// Cuts [start, end) into WebSocket messages (a socket of another kind passes it whole) and
// each message into packets. Empty ranges hand on what an earlier turn held: the rest of
// a message, then the frames after it.
SocketPass SocketCut(vxSocket* s, NetPacketHandler handler, void* context, uint8_t* start,
                     uint8_t* end) {
  if (s->held) {
    s->held = false;
    const SocketPass r = SocketCutMessage(s, handler, context, nullptr, nullptr, nullptr, nullptr);
    if (r != kSocketPassSome || s->held) return r;
  }
  uint8_t* message = nullptr;
  int32_t messageLength = 0;
  while (Socket_IsOpen(s) &&
         Socket_NextWebSocketMessage(s, &start, &end, &message, &messageLength)) {
    const SocketPass r =
        SocketCutMessage(s, handler, context, message, message + messageLength, start, end);
    if (r != kSocketPassSome || s->held) return r;
  }
  return kSocketPassSome;
}

// One read of at most `most` bytes (but for a large packet already begun, which is read
// on to its end), cut into packets that go to the handler (to Socket_DeliverPacket
// without one). *more is set when the read stopped at `most` rather than at the end of
// what waited.
SocketPass SocketReadPass(vxSocket* s, NetPacketHandler handler, void* context, int32_t most,
                          bool* more) {
  const int64_t before = g_socketBytesRead;
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  if (!handler && s->kind != 6 && !g_NetworkDebug) {
    // Read by packets while each read ends where a packet does.
    SocketRest rest{};
    bool any = false;
    for (;;) {
      if (!Socket_IsOpen(s)) break;
      NetPending& pending = s->packetPending;
      if (pending.pending >= int32_t(kPacketHeaderSize) && !s->held) {
        // A large packet begun in an earlier read goes on straight into its block, so
        // that the reads after it begin at a packet again.
        const int64_t size = SocketFramedPayload(pending.data);
        if (size < kSocketDirectPayload) break;
        const int64_t have = pending.pending - int64_t(kPacketHeaderSize);
        pending.pending = 0;
        const int64_t was = g_socketBytesRead;
        const bool whole =
            SocketReadLarge(s, pending.data, pending.data + kPacketHeaderSize, have, size);
        if (!whole && g_socketBytesRead == was) {
          if (!any) return kSocketPassNothing;
          break;
        }
        any = true;
        rest.start = rest.end = s->receiveBuffer;
        rest.more = whole;
        if (!whole || g_socketBytesRead - before >= most || SocketTurnOver()) {
          rest.more = false;
          break;
        }
        continue;
      }
      if (pending.pending != 0) break;
      if (!SocketReadAtBoundary(s, rest, int32_t(most - (g_socketBytesRead - before)))) {
        if (!any) return kSocketPassNothing;
        rest.more = false;
        break;
      }
      any = true;
      if (!rest.more || rest.start != rest.end) break;
      if (g_socketBytesRead - before >= most) break;
      if (SocketTurnOver()) {
        // Nothing read is left over: the rest waits in the kernel.
        rest.more = false;
        break;
      }
    }
    start = rest.start;
    end = rest.end;
    if (!any) {
      // Pending bytes of a packet: the ordinary read joins the rest to them.
      const int32_t n = SocketReadWaiting(s, 0, most);
      if (n <= 0) return kSocketPassNothing;
      start = s->receiveBuffer;
      end = start + n;
    } else if (rest.more && Socket_IsOpen(s) && g_socketBytesRead - before < most) {
      // The buffer filled: the bytes left move to its front and the rest is read behind.
      const int32_t left = int32_t(end - start);
      if (left > 0 && start != s->receiveBuffer) memmove(s->receiveBuffer, start, size_t(left));
      const int64_t room = std::max<int64_t>(most - (g_socketBytesRead - before), 0);
      const int32_t n =
          SocketReadWaiting(s, left, int32_t(std::min<int64_t>(left + room, INT32_MAX)));
      start = s->receiveBuffer;
      end = start + n;
    }
    if (!Socket_IsOpen(s)) return kSocketPassSome;
  } else {
    const int32_t n = SocketReadWaiting(s, 0, most);
    if (n <= 0) return kSocketPassNothing;
    // The read may have grown the buffer.
    start = s->receiveBuffer;
    end = start + n;
  }
  *more = g_socketBytesRead - before >= most;
  return SocketCut(s, handler, context, start, end);
}

// Socket_ReadPackets but for the sending of what its reading answered; `dropped` is set
// when the handler may have dropped the socket. In a pass of the pump this is the
// connection's turn: what an earlier turn held goes first, then reads until the kernel
// has nothing or the turn is used (noted, for another turn while the budget lasts).
// Outside a pass it reads until a read comes short.
bool SocketReadPackets(vxSocket* s, NetPacketHandler handler, void* context, bool* dropped) {
  const bool pumped = g_socketPump.depth > 0;
  const int64_t chunk = std::max<int32_t>(g_NetPumpLimits.readChunk, 1);
  s->turnUsed = false;
  if (pumped && NetPump_Spent()) return true;
  std::optional<SocketTurn> turn;
  if (pumped) turn.emplace();
  // The turn ends with its share used: the connection has another while the pass lasts.
  auto used = [&] {
    s->turnUsed = true;
    g_socketPump.again = true;
    return true;
  };
  bool any = false;
  if (s->held) {
    if (SocketCut(s, handler, context, nullptr, nullptr) == kSocketPassDropped) {
      *dropped = true;
      return true;
    }
    if (!Socket_IsOpen(s)) return false;
    if (s->held) return NetPump_Spent() || used();
    any = true;
  }
  int64_t taken = 0;
  for (;;) {
    int64_t most = chunk;
    if (pumped) {
      // Within the pass's budget: what is left waits in the kernel for the next one.
      if (NetPump_Spent()) return true;
      if (taken >= g_NetPumpLimits.socketBytes) {
        // Such a connection's kernel buffer is made to hold what a pass may take, so that
        // the next frame finds that much waiting: the kernel's own sizing follows a reader
        // that reads without pause, not one that reads once a frame.
        if (!s->wideReceive) {
          s->wideReceive = true;
          Socket_WidenReceive(s, int32_t(std::min<int64_t>(g_NetPumpLimits.frameBytes, INT32_MAX)));
        }
        return used();
      }
      if (SocketTurnOver()) return used();
      most = std::min({most, g_NetPumpLimits.socketBytes - taken, g_socketPump.bytesLeft});
      if (most <= 0) return true;
    }
    bool more = false;
    const int64_t before = g_socketBytesRead;
    g_socketReadEnded = false;
    const SocketPass r = SocketReadPass(s, handler, context, int32_t(most), &more);
    const int64_t took = g_socketBytesRead - before;
    taken += took;
    if (pumped) g_socketPump.bytesLeft -= took;
    if (r == kSocketPassDropped) {
      *dropped = true;
      return true;
    }
    // Nothing now is no end: only a connection that has ended reads nothing at all.
    if (r == kSocketPassNothing) return Socket_IsOpen(s) && (any || !g_socketReadEnded);
    any = true;
    if (!Socket_IsOpen(s)) return false;
    if (s->held) return NetPump_Spent() || used();
    if (!pumped && !more) return true;
  }
}

}  // namespace

bool Socket_ReadPackets(vxSocket* s, NetPacketHandler handler, void* context) {
  if (!Socket_IsOpen(s) || !s->receiveBuffer) return false;
  bool dropped = false;
  const bool open = SocketReadPackets(s, handler, context, &dropped);
  // The answers of the pass (pongs) go out together.
  if (!dropped && s->closing == kSocketOpen) Socket_FlushSends(s);
  return open;
}

void Socket_DeliverPacket(vxSocket* s, int32_t length, const uint8_t* packet) {
  if (!packet) packet = s->receiveBuffer;
  if (length < 0 || (!packet && length > 0)) return;
  if (g_NetworkDebug) {
    DebugConsole->Output("RCV : ");
    Net_HexDump(DebugConsole, packet, length);
  }
  const uint8_t* payload = packet;
  int32_t size = length;
  if (length >= int32_t(kPacketHeaderSize) && SocketLoad32(payload) == kPacketMagic &&
      SocketLoad32(payload + 4) == kPacketHeaderSize) {
    // A header announcing more than the packet carries gives what it carries.
    size = int32_t(
        std::min<uint64_t>(SocketLoad32(payload + 8), uint64_t(length) - kPacketHeaderSize));
    payload += kPacketHeaderSize;
  }
  SocketDeliverPayload(s, payload, size);
}

void Socket_ReadDatagrams(vxSocket* s) {
  // A frame reads its share of what waits and leaves the rest queued, in order, for the
  // next: a sender that never stops holds no frame.
  const UdpFrameShare share = UdpFrame_Share();
  int32_t datagrams = 0;
  int64_t bytes = 0;
  for (; datagrams < share.datagrams && bytes < share.bytes; ++datagrams) {
    // A datagram socket whose buffer holds the largest datagram IPv4 carries need not
    // ask what waits.
    if (s->kind != 1 || s->receiveSize < kNetLargestDatagram) {
      const int32_t waiting = Socket_BytesAvailable(s);
      if (waiting > s->receiveSize)
        SocketGrowReceive(s, std::max<int64_t>(int64_t(s->receiveSize) + 32768, waiting));
    }
    char ip[INET_ADDRSTRLEN] = {};
    int32_t port = 0;
    // Datagrams without bytes are read out too (the waiting count cannot tell them from
    // none), so they never stop the ones behind them.
    const int32_t n = Socket_RecvFrom(s, s->receiveBuffer, s->receiveSize, MSG_DONTWAIT, ip, &port);
    if (n < 0 || (n == 0 && s->kind != 1)) break;
    if (n == 0) continue;
    bytes += n;
    snprintf(s->ipText, 16, "%s", ip);
    s->port = port;
    if (!s->reliableUdp) {
      Socket_DeliverPacket(s, n, s->receiveBuffer);
      continue;
    }
    const int32_t from = Rely_Receive(s->id, s->receiveBuffer, n, ip, port);
    if (from >= 0) Socket_DeliverPacket(s, n - from, s->receiveBuffer + from);
  }
  UdpFrame_Spend(datagrams, bytes);
}

int32_t Socket_ReadSync(vxSocket* s, int32_t timeoutMs, int32_t wanted, uint8_t** data) {
  const int64_t started = Timing_Time();
  const bool framing = s->kind == 6 && s->handshakeStep != 4;
  int32_t ask = wanted;
  if (framing) ask += wanted < 126 ? 2 : wanted < 65536 ? 4 : 6;
  int32_t got = 0;
  uint8_t* out = nullptr;
  for (;;) {
    // A message waiting to go (the reply the peer answers) goes on while this side waits.
    Socket_FlushSends(s);
    const int32_t n = Socket_ReadAvailable(s, ask);
    got = 0;
    if (framing) {
      uint8_t* start = s->receiveBuffer;
      uint8_t* end = start + n;
      uint8_t* message = nullptr;
      int32_t length = 0;
      // A frame begun in an earlier read may be completed by this one.
      if ((n > 0 || s->framePending.pending > 0) &&
          Socket_NextWebSocketMessage(s, &start, &end, &message, &length)) {
        got = length;
        out = message;
      }
    } else if (n > 0) {
      got = n;
      out = s->receiveBuffer;
    }
    if (got == 0) Call(g_NetSocketHooks.ProcessServers);
    const int64_t elapsed = Timing_Time() - started;
    if (elapsed > int64_t(timeoutMs) * 1000) break;
    if (got > 0) {
      *data = out;
      return got;
    }
    // Wait a little for more bytes; a peer that has closed ends the wait at once.
    const int32_t ready = NetPlatform_Wait(s->handle, true, false, 1);
    if (ready < 0) break;
    if (ready == 1 && Socket_BytesAvailable(s) == 0) {
      uint8_t probe;
      if (Socket_Recv(s, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        *data = out;
        return 0;
      }
    }
  }
  if (timeoutMs >= 1) DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", s->id);
  *data = out;
  return got;
}

void Socket_GetPeerName(vxSocket* s) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  if (getpeername(s->handle, reinterpret_cast<sockaddr*>(&a), &length) != 0) return;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
  snprintf(s->ipText, 16, "%s", text);
  s->otherPort = ntohs(a.sin_port);
}

void Net_HexDump(tagIConsole* console, const uint8_t* data, int32_t length) {
  for (int32_t line = 0; line < length; line += 16) {
    char text[16 * 3 + 16 * 2 + 32];
    int pos = snprintf(text, sizeof(text), "%08x :: ", unsigned(line));
    const int32_t count = std::min(16, length - line);
    for (int32_t i = 0; i < count; ++i)
      pos += snprintf(text + pos, sizeof(text) - size_t(pos), " %02x", data[line + i]);
    text[pos++] = '\t';
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t c = data[line + i];
      const bool shown = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      text[pos++] = ' ';
      text[pos++] = shown ? char(c) : '.';
    }
    text[pos++] = '\n';
    text[pos] = 0;
    console->Output("%s", text);
  }
}
