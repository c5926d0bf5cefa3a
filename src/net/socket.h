// The socket object: one connection or datagram endpoint with its buffers, and the
// packet framing, reading and delivery over it.
#pragma once
#include <cstdint>

#include "platform/net/net_platform.h"

class IBuffer;
struct vxServer;

// The largest packet, WebSocket frame or message accepted from a peer; a larger one
// closes the connection.
constexpr uint64_t kNetPacketLimit = 16u << 20;

// 65535 bytes of an IPv4 packet less its 20-byte header and UDP's 8: a receive buffer
// this large takes any datagram without asking first how large the next one is.
constexpr int32_t kNetLargestDatagram = 65507;

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketHeaderSize = 44;
// The smallest debugger packet: its words up to the total and one more.
constexpr uint32_t kDebugPacketMinimum = 16;

// The frame before a packet's payload on a stream or in a datagram (little-endian).
struct PacketHeader {
  uint32_t magic;
  uint32_t headerSize;
  uint32_t payloadSize;
};
static_assert(sizeof(PacketHeader) == 12);

// Bytes of an incomplete packet or frame kept for the next read.
struct NetPending {
  uint8_t* data = nullptr;
  int32_t pending = 0;
  int32_t capacity = 0;
};

// Bytes a stream connection would not take when they were sent; the per-frame pump sends
// them on, in order, before anything sent later.
struct NetSendQueue {
  uint8_t* data = nullptr;
  int32_t start = 0;  // the first byte still to send
  int32_t end = 0;
  int32_t capacity = 0;
  // Microseconds since which the peer has taken none of the waiting bytes: when the
  // queue last sent some, or began to fill.
  int64_t stalledSince = 0;
};

// Past this many bytes waiting to be sent (64 MiB; tests lower it) the peer is taken not
// to read: the connection is closed, with a line saying why and a disconnect event.
extern int64_t g_NetSendLimit;

// Past this many bytes waiting to be sent by all connections together (256 MiB; tests
// lower it) the connection whose peer has gone longest without taking any of its waiting
// bytes is closed as for its own limit: a peer that reads is never taken for one that
// does not, however large what it is sent.
extern int64_t g_NetSendTotalLimit;
// The bytes waiting to be sent by all connections now.
extern int64_t g_NetSendQueued;

// What one pass of the network pump (a frame's, or a server poll outside it) takes from
// the kernel: in all `frameBytes`, `frameMessages` packets handed on and the time up to
// `frameMicros`, shared among the connections that have data in turns of `socketBytes`,
// `socketMessages` packets or `socketMicros`, whichever comes first: each connection in
// turn reads until the kernel has nothing for it or its turn is used, and those that used
// their turn have another while the budget lasts. Reads take at most `readChunk` bytes;
// the shares are checked after every packet handed on, and what a read brought beyond
// them is kept, in order, to be handed on first in the connection's next turn. What is
// not read waits in the kernel. Tests lower them.
struct NetPumpLimits {
  int64_t socketBytes = 256 << 10;
  int64_t frameBytes = 4 << 20;
  int64_t frameMessages = 4096;
  int64_t frameMicros = 8000;
  int32_t readChunk = 16 << 10;
  int64_t socketMessages = 256;
  int64_t socketMicros = 500;
};
extern NetPumpLimits g_NetPumpLimits;

// Opens a pass of the pump for its life (nested scopes share the outermost's budget).
struct NetPumpScope {
  NetPumpScope();
  ~NetPumpScope();
  NetPumpScope(const NetPumpScope&) = delete;
  NetPumpScope& operator=(const NetPumpScope&) = delete;
};
// Whether the open pass has spent its budget (false outside a pass).
bool NetPump_Spent();
// Counts one packet handed on.
void NetPump_Message();
// Whether the scope is the outermost of the open pass (the one that gives further turns).
bool NetPump_Outermost();
// Whether some connection used its whole turn since the last call (or the pass began):
// another round of turns may find more.
bool NetPump_TakeAgain();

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
// What the next datagram socket may read in the open pass of the pump.
UdpFrameShare UdpFrame_Share();
// Charges what a socket read to the pass.
void UdpFrame_Spend(int32_t datagrams, int64_t bytes);

// Why this side has given up on a connection. Nothing more is read from it or sent to it,
// and its owner closes it on its next poll: its server after taking it out of its set, or
// the socket table's pump.
enum : uint8_t {
  kSocketOpen = 0,
  kSocketClosing = 1,        // a refused packet from a server's client, an answered close
  kSocketClosingUnsent = 2,  // more waited to be sent than the limit
};

// The frames of a WebSocket message that arrives in several frames.
struct NetContinuation {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
};

// Client states of a connection accepted by a server.
enum : int32_t {
  kClientNone = 0,
  kClientAwaitingLogin = 1,
  kClientConnected = 2,
  kClientDisconnected = 3,
  kClientAwaitingUpgrade = 4,
};

struct vxSocket {
  // A socket of the kind with no handle; both timeouts 120 ms. Resets the last connect
  // result.
  explicit vxSocket(int32_t kind);
  // The same over an existing handle; with `allocate` a 4096-byte receive buffer.
  vxSocket(NetHandle handle, int32_t kind, bool allocate);
  ~vxSocket();
  vxSocket(const vxSocket&) = delete;
  vxSocket& operator=(const vxSocket&) = delete;

  NetHandle handle = kNetNoHandle;
  NetHandle broadcastHandle = kNetNoHandle;
  int32_t kind = 0;  // 0, 3, 6 stream kinds (6 WebSocket); 1, 4, 5 datagram kinds
  int32_t flags = 0;
  int32_t peerAddressLength = 0;
  uint8_t peerAddress[16] = {};
  int32_t clientState = kClientNone;
  bool linger = false;  // abortive close (the debugger's server and its connections)
  bool connecting = false;
  bool handshakeWanted = false;
  uint8_t handshakeKind = 0;  // 1 greeting and login, 0 WebSocket upgrade alone
  bool handshaking = false;
  bool reliableUdp = false;
  int32_t handshakeStep = 0;  // 0 start, 1 greeting, 3 answer, 4 WebSocket response
  int64_t stepStartTime = 0;
  int64_t connectStartTime = 0;
  IBuffer* packetBuffer = nullptr;  // owned
  uint8_t* receiveBuffer = nullptr;
  int32_t receiveSize = 0;
  uint8_t* sendBuffer = nullptr;
  int32_t sendSize = 0;
  NetPending packetPending;
  NetPending framePending;
  int32_t id = 0;
  char ipText[64] = {};
  int32_t port = 0;
  int32_t otherPort = 0;
  int32_t readTimeout = 120;
  int32_t writeTimeout = 120;
  vxServer* owningServer = nullptr;  // set: the server side of a WebSocket connection
  NetContinuation continuation;
  // The key of this client's WebSocket upgrade request, to check the server's answer.
  char webSocketKey[32] = {};
  NetSendQueue sendQueue;
  uint8_t closing = kSocketOpen;
  // The bytes of a login reply that came in pieces, on a server's connection.
  NetPending login;
  // A turn of the pump ended inside a read: the packets still to hand on wait in the
  // reassembly buffers, to go before anything the kernel holds.
  bool held = false;
  // Its last turn of the pump ended with the turn used: more may wait.
  bool turnUsed = false;
  // Its kernel receive buffer has been made to hold what a pass may take.
  bool wideReceive = false;
};

// Closes both handles and frees every buffer of the socket (the object stays).
void Socket_Destroy(vxSocket* socket);
// Replaces the receive buffer by a new one of the size.
void Socket_AllocReceiveBuffer(vxSocket* socket, int32_t size);

// Sends header and payload as one block; bytes sent (header included) or -1.
int32_t Socket_SendPacket(vxSocket* socket, const void* payload, int32_t size);
// One datagram to the host and port, with the header when asked; the negative result of
// the send or the datagram's total size.
int32_t Socket_SendDatagram(vxSocket* socket, const char* host, int32_t port, const void* payload,
                            int32_t size, bool withHeader);
// Reads what is waiting into the receive buffer from its start, at most `most` bytes.
int32_t Socket_ReadAvailable(vxSocket* socket, int32_t most);
// Takes the next packet out of [*start, *end), which may move into the socket's
// reassembly buffer. A packet announcing more than kNetPacketLimit closes the socket.
bool Socket_NextPacket(vxSocket* socket, uint8_t** start, uint8_t** end, uint8_t** packet,
                       int32_t* length);

// Receives one packet read from a stream socket; false stops the reading (the handler
// may have dropped the socket).
using NetPacketHandler = bool (*)(void* context, vxSocket* socket, uint8_t* packet, int32_t length);
// Reads a stream socket and hands every complete packet to the handler (to
// Socket_DeliverPacket without one), within the open pass's shares (see NetPumpLimits);
// false when the connection has ended (nothing could be read, the peer having closed it
// or the read failed) or was closed for a refused packet.
bool Socket_ReadPackets(vxSocket* socket, NetPacketHandler handler = nullptr,
                        void* context = nullptr);
// Turns one packet (null: the receive buffer) into a fixed script buffer of its payload's
// size and posts the data event.
void Socket_DeliverPacket(vxSocket* socket, int32_t length, const uint8_t* packet);
// Reads and delivers every waiting datagram.
void Socket_ReadDatagrams(vxSocket* socket);
// Waits up to the timeout for up to `wanted` bytes (one WebSocket message on a WebSocket
// connection); the count obtained, with *data pointing at them.
int32_t Socket_ReadSync(vxSocket* socket, int32_t timeoutMs, int32_t wanted, uint8_t** data);
// The peer's dotted address into the IP text, its port into the other port.
void Socket_GetPeerName(vxSocket* socket);

struct tagIConsole;
// 16 bytes a line: offset, hex bytes, then letters and digits ('.' for the rest).
void Net_HexDump(tagIConsole* console, const uint8_t* data, int32_t length);

// Closes the connection for a size announced by the peer that is refused: a server's
// connection is given up (its server closes it), any other socket closed at once.
void Socket_RefusePacket(vxSocket* socket, uint64_t size);
// Gives up on the connection for the reason (kSocketClosing...): the bytes of incomplete
// packets and frames are dropped; those waiting to be sent still go before it closes.
void Socket_GiveUp(vxSocket* socket, uint8_t why);
// Whether the socket has a handle and has not been given up.
bool Socket_IsOpen(const vxSocket* socket);

// Reassembly: keeps [from, end) as the pending bytes (moving them to the front when they
// already lie in the buffer), and joins pending bytes with a new range, which then names
// the joined bytes.
void Net_KeepPending(NetPending& pending, const uint8_t* from, const uint8_t* end);
void Net_JoinPending(NetPending& pending, uint8_t** start, uint8_t** end);
