// The operating-system layer of the sockets over POSIX: every failure is a line on the
// debug console, never a script error.
#include "net/socket_layer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "net/socket.h"
#include "net/socket_table.h"

int32_t g_network_connect_timeout = 50000;
bool g_network_async_connect = false;
int32_t g_network_last_connect_result = 0;
int64_t g_NetSendLimit = int64_t(64) << 20;
int64_t g_NetSendTotalLimit = int64_t(256) << 20;
int64_t g_NetSendQueued = 0;

namespace {

constexpr int kSocketAddressSize = 16;
static_assert(sizeof(sockaddr_in) == kSocketAddressSize);

void SocketLayerLog(const char* text) {
  DebugConsole->Output("%s", text);
}

}  // namespace

int32_t Socket_InitWinsock() {
  return 0;
}

NetHandle Socket_CreateHandle(vxSocket* socket) {
  socket->handle = NetPlatform_Open(socket->kind == 1);
  return socket->handle;
}

int32_t Socket_OpenServerSocket(vxSocket* socket) {
  const int32_t kind = socket->kind;
  if (kind != 0 && kind != 1 && kind != 6) return -1;
  if (socket->handle == kNetNoHandle) {
    socket->handle = NetPlatform_Open(kind == 1);
    if (socket->handle == kNetNoHandle) {
      SocketLayerLog("Error: Can't create socket\n");
      return -1;
    }
  }
  if (kind != 1) {
    if (NetPlatform_SetIntOption(socket->handle, IPPROTO_TCP, TCP_NODELAY, 1) != 0) {
      DebugConsole->Output("Error (0x%8x): Could not set socket option\n",
                           unsigned(NetPlatform_LastError()));
      return -1;
    }
    if (NetPlatform_SetLinger(socket->handle, socket->linger, 0) != 0) {
      DebugConsole->Output("Error (0x%08x): Could not set socket option\n",
                           unsigned(NetPlatform_LastError()));
      return -1;
    }
  }
  if (NetPlatform_SetNonBlocking(socket->handle, true) != 0)
    SocketLayerLog("Error: Can't put socket into ASYNC mode\n");
  return Socket_SetTimeouts(socket, socket->readTimeout, socket->writeTimeout);
}

int32_t Socket_Bind(vxSocket* socket, const void* address, int32_t length) {
  const sockaddr* a = static_cast<const sockaddr*>(address);
  if (bind(socket->handle, a, socklen_t(length)) == 0) return 0;
  DebugConsole->Output("Error (0x%8x): Can't bind port\n", unsigned(NetPlatform_LastError()));
  DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
  // Address reuse only: a port another socket listens on stays refused.
  NetPlatform_SetIntOption(socket->handle, SOL_SOCKET, SO_REUSEADDR, 1);
  if (bind(socket->handle, a, socklen_t(length)) == 0) return 0;
  DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                       unsigned(NetPlatform_LastError()));
  return -1;
}

int32_t Socket_BindAny(vxSocket* socket, int32_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  return Socket_Bind(socket, &a, sizeof(a));
}

int32_t Socket_Listen(vxSocket* socket, int32_t backlog) {
  const int r = listen(socket->handle, backlog);
  if (r != 0) SocketLayerLog("Error: Can't listen to socket\n");
  return r;
}

NetHandle Socket_Accept(vxSocket* socket) {
  socklen_t length = kSocketAddressSize;
  socket->peerAddressLength = kSocketAddressSize;
  // Connections never block: what a peer does not read waits in the send queue.
  const NetHandle h = accept4(socket->handle, reinterpret_cast<sockaddr*>(socket->peerAddress),
                              &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // Nothing more waiting ends a server's accepting, and is no failure.
  if (h == kNetNoHandle && errno != EAGAIN && errno != EWOULDBLOCK) {
    const int saved = errno;
    Socket_LogError();
    errno = saved;
  }
  socket->peerAddressLength = int32_t(length);
  return h;
}

int32_t Socket_ConnectRaw(vxSocket* socket, const char* host, int32_t port) {
  sockaddr_in* a = static_cast<sockaddr_in*>(Socket_ResolveAddress(host));
  if (!a) return -1;
  a->sin_port = htons(uint16_t(port));
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
  snprintf(socket->ipText, 16, "%s", text);
  socket->port = port;
  if (socket->handle == kNetNoHandle) socket->handle = NetPlatform_Open(false);
  NetPlatform_SetIntOption(socket->handle, IPPROTO_TCP, TCP_NODELAY, 1);
  // A connection closes gracefully, so bytes sent just before a destroy still arrive;
  // only network_set_config option 4 makes it abortive.
  if (NetPlatform_SetNonBlocking(socket->handle, true) != 0)
    DebugConsole->Output("ioctlsocket failed with error: %ld\n", long(-1));

  int32_t result = connect(socket->handle, reinterpret_cast<sockaddr*>(a), sizeof(*a));
  if (result != 0) {
    const int32_t error = NetPlatform_LastError();
    if (error != kNetErrWouldBlock && error != kNetErrInProgress) {
      g_network_last_connect_result = result;
      DebugConsole->Output("Error (0x%8x): Could not set socket option\n", unsigned(error));
      Socket_Close(socket);
      KV_FREE(a);
      return result;
    }
    result = 0;
  }
  g_network_last_connect_result = result;
  if (g_network_async_connect) {
    socket->connecting = true;
    socket->connectStartTime = Timing_Time();
    KV_FREE(a);
    return 0;
  }
  if (NetPlatform_Wait(socket->handle, true, true, g_network_connect_timeout) != 1) {
    SocketLayerLog("Socket timeout connecting\n");
    Socket_Close(socket);
    result = -1;
  } else {
    int error = 0;
    NetPlatform_GetIntOption(socket->handle, SOL_SOCKET, SO_ERROR, &error);
    // The handle stays non-blocking once connected, so that no frame waits on a peer that
    // does not read: what it will not take waits in the send queue.
    if (error != 0) {
      // A refused or unreachable peer is a failed connect, not a connection.
      errno = error;
      Socket_LogError();
      Socket_Close(socket);
      result = -1;
    }
  }
  KV_FREE(a);
  return result;
}

void Socket_Close(vxSocket* socket) {
  Socket_DropSends(socket);
  // Nothing read from this connection goes to the next one the socket makes.
  Socket_GiveUp(socket, kSocketOpen);
  socket->turnUsed = socket->wideReceive = false;
  if (socket->handle == kNetNoHandle) return;
  NetPlatform_Close(socket->handle);
  socket->handle = kNetNoHandle;
}

namespace {

// One send that never waits, gathering the parts: the bytes taken, 0 when the connection
// takes none now, -1 when it has failed.
int64_t SocketLayerSendNow(vxSocket* socket, iovec* parts, int count) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = size_t(count);
  for (;;) {
    const ssize_t n =
        sendmsg(socket->handle, &message, socket->flags | MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int64_t SocketLayerSendNow(vxSocket* socket, const uint8_t* data, int64_t length) {
  iovec part{const_cast<uint8_t*>(data), size_t(length)};
  return SocketLayerSendNow(socket, &part, 1);
}

// A queue emptied whose block is larger than this gives the block back.
constexpr int32_t kSocketLayerKeptQueue = 1 << 20;

// Gives up on a connection whose peer does not read: what waits for it is dropped.
void SocketLayerGiveUpUnsent(vxSocket* socket) {
  Socket_DropSends(socket);
  Socket_GiveUp(socket, kSocketClosingUnsent);
}

// Makes room in the send queue for `length` more bytes; false (the connection given up)
// past its limit. Past the limit of all connections together the one whose peer has gone
// longest without taking any of its waiting bytes goes, this one when that is it: a peer
// that reads takes some every frame, however much it is sent.
bool SocketLayerReserve(vxSocket* socket, int64_t length) {
  NetSendQueue& q = socket->sendQueue;
  const int64_t waiting = int64_t(q.end) - q.start;
  if (waiting + length > g_NetSendLimit) {
    DebugConsole->Output(
        "Socket(%d): the peer does not read: %lld bytes would wait to be sent, more than %lld, "
        "closing\n",
        socket->id, (long long)(waiting + length), (long long)g_NetSendLimit);
    SocketLayerGiveUpUnsent(socket);
    return false;
  }
  while (g_NetSendQueued + length > g_NetSendTotalLimit) {
    vxSocket* stalest = SocketTable_StalestQueue();
    // Bytes queued now have not waited at all; of two queues stalled since the same time
    // the one growing goes.
    const bool self = !stalest || stalest == socket ||
                      (waiting > 0 && q.stalledSince <= stalest->sendQueue.stalledSince);
    vxSocket* gone = self ? socket : stalest;
    const NetSendQueue& its = gone->sendQueue;
    const long long bytes = (long long)(int64_t(its.end) - its.start + (self ? length : 0));
    const long long ms =
        its.end > its.start ? (long long)((Timing_Time() - its.stalledSince) / 1000) : 0;
    DebugConsole->Output(
        "Socket(%d): the peer does not read: none of the %lld bytes waiting to be sent taken for "
        "%lld ms, the longest of all connections, which together would hold more than %lld, "
        "closing\n",
        gone->id, bytes, ms, (long long)g_NetSendTotalLimit);
    SocketLayerGiveUpUnsent(gone);
    if (self) return false;
  }
  if (q.start > 0) {
    memmove(q.data, q.data + q.start, size_t(waiting));
    q.start = 0;
    q.end = int32_t(waiting);
  }
  if (waiting + length > q.capacity) {
    // Doubling, but never beyond what the limit lets wait.
    const int64_t grown = std::min(std::max<int64_t>(waiting + length, int64_t(q.capacity) * 2),
                                   std::max(g_NetSendLimit, waiting + length));
    q.data = static_cast<uint8_t*>(KV_REALLOC(q.data, size_t(grown)));
    q.capacity = int32_t(grown);
  }
  return true;
}

// Appends to the send queue, whose room has been reserved.
void SocketLayerAppend(vxSocket* socket, const uint8_t* data, int64_t length) {
  NetSendQueue& q = socket->sendQueue;
  if (q.start == q.end && length > 0) q.stalledSince = Timing_Time();
  if (length > 0) memcpy(q.data + q.end, data, size_t(length));
  q.end += int32_t(length);
  g_NetSendQueued += length;
}

}  // namespace

int32_t Socket_Send(vxSocket* socket, const void* data, int32_t length) {
  return Socket_SendParts(socket, data, length, nullptr, 0);
}

int32_t Socket_SendParts(vxSocket* socket, const void* head, int32_t headLength, const void* body,
                         int32_t bodyLength) {
  if (socket->handle == kNetNoHandle || socket->closing != kSocketOpen || headLength < 0 ||
      bodyLength < 0 || int64_t(headLength) + bodyLength > INT32_MAX)
    return -1;
  iovec parts[2] = {{const_cast<void*>(head), size_t(headLength)},
                    {const_cast<void*>(body), size_t(bodyLength)}};
  const int count = bodyLength > 0 ? 2 : 1;
  // A datagram goes whole or not at all.
  if (socket->kind == 1) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = size_t(count);
    return int32_t(sendmsg(socket->handle, &message, socket->flags | MSG_NOSIGNAL));
  }
  int64_t sent = 0;
  if (socket->sendQueue.start == socket->sendQueue.end) {
    sent = SocketLayerSendNow(socket, parts, count);
    if (sent < 0) return -1;
  }
  // What the connection did not take waits, the rest of the head before the rest of the
  // body; the limit is checked against both together, as for one block.
  const int64_t headLeft = std::max<int64_t>(0, headLength - sent);
  const int64_t bodySent = std::max<int64_t>(0, sent - headLength);
  const int64_t bodyLeft = bodyLength - bodySent;
  if (headLeft + bodyLeft > 0) {
    if (!SocketLayerReserve(socket, headLeft + bodyLeft)) return -1;
    SocketLayerAppend(socket, static_cast<const uint8_t*>(head) + (headLength - headLeft),
                      headLeft);
    SocketLayerAppend(socket, static_cast<const uint8_t*>(body) + bodySent, bodyLeft);
  }
  return headLength + bodyLength;
}

int32_t Socket_Queue(vxSocket* socket, const void* data, int32_t length) {
  if (socket->handle == kNetNoHandle || socket->closing != kSocketOpen || length < 0) return -1;
  if (socket->kind == 1) return Socket_Send(socket, data, length);
  if (!SocketLayerReserve(socket, length)) return -1;
  SocketLayerAppend(socket, static_cast<const uint8_t*>(data), length);
  return length;
}

void Socket_FlushSends(vxSocket* socket) {
  NetSendQueue& q = socket->sendQueue;
  while (q.start < q.end && socket->handle != kNetNoHandle) {
    const int64_t n = SocketLayerSendNow(socket, q.data + q.start, int64_t(q.end) - q.start);
    if (n == 0) return;
    // A connection that has failed can take nothing more; its reads tell the peer gone.
    const int32_t sent = n < 0 ? q.end - q.start : int32_t(n);
    q.start += sent;
    g_NetSendQueued -= sent;
    q.stalledSince = Timing_Time();
  }
  if (q.start < q.end) return;  // no handle: Socket_Close drops the rest
  q.start = q.end = 0;
  if (q.capacity > kSocketLayerKeptQueue) Socket_DropSends(socket);
}

void Socket_DropSends(vxSocket* socket) {
  NetSendQueue& q = socket->sendQueue;
  g_NetSendQueued -= int64_t(q.end) - q.start;
  if (q.data) KV_FREE(q.data);
  q = NetSendQueue{};
}

int32_t Socket_Recv(vxSocket* socket, void* destination, int32_t length, int32_t extraFlags) {
  if (socket->handle == kNetNoHandle) return -1;
  return int32_t(recv(socket->handle, destination, size_t(length), socket->flags | extraFlags));
}

int32_t Socket_RecvFrom(vxSocket* socket, void* destination, int32_t length, int32_t extraFlags,
                        char* ipOut, int32_t* port) {
  if (socket->handle == kNetNoHandle) return -1;
  sockaddr_in from{};
  socklen_t fromLength = sizeof(from);
  const ssize_t n =
      recvfrom(socket->handle, destination, size_t(length), socket->flags | extraFlags,
               reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) return -1;
  if (ipOut && !inet_ntop(AF_INET, &from.sin_addr, ipOut, INET_ADDRSTRLEN)) ipOut[0] = 0;
  if (port) *port = ntohs(from.sin_port);
  return int32_t(n);
}

namespace {

int32_t SocketLayerSendDatagram(NetHandle handle, const sockaddr_in* to, const void* data,
                                int32_t length, int flags) {
  const ssize_t n = sendto(handle, data, size_t(length), flags | MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(to), sizeof(*to));
  if (n < 0) {
    Socket_LogError();
    return -2;
  }
  return n == length ? 0 : -3;
}

}  // namespace

int32_t Socket_SendTo(vxSocket* socket, const char* host, int32_t port, const void* data,
                      int32_t length) {
  sockaddr_in* a = static_cast<sockaddr_in*>(Socket_ResolveAddress(host));
  if (!a) return -1;
  a->sin_port = htons(uint16_t(port));
  const int32_t r = SocketLayerSendDatagram(socket->handle, a, data, length, socket->flags);
  KV_FREE(a);
  return r;
}

int32_t Socket_SendBroadcast(vxSocket* socket, int32_t port, const void* data, int32_t length) {
  if (socket->broadcastHandle == kNetNoHandle) {
    socket->broadcastHandle = NetPlatform_Open(true);
    if (socket->broadcastHandle == kNetNoHandle) return -1;
    NetPlatform_SetIntOption(socket->broadcastHandle, SOL_SOCKET, SO_BROADCAST, 1);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  return SocketLayerSendDatagram(socket->broadcastHandle, &to, data, length, socket->flags);
}

int32_t Socket_SetTimeouts(vxSocket* socket, int32_t readMs, int32_t writeMs) {
  socket->readTimeout = readMs;
  socket->writeTimeout = writeMs;
  if (NetPlatform_SetTimeout(socket->handle, true, readMs) != 0) return -1;
  if (NetPlatform_SetTimeout(socket->handle, false, writeMs) != 0) return -1;
  return 0;
}

int32_t Socket_SetLingerZero(vxSocket* socket) {
  if (NetPlatform_SetLinger(socket->handle, true, 0) != 0) {
    DebugConsole->Output("Error (0x%08x): Could not set socket option\n",
                         unsigned(NetPlatform_LastError()));
    return -1;
  }
  return 0;
}

int32_t Socket_BytesAvailable(vxSocket* socket) {
  return NetPlatform_BytesAvailable(socket->handle);
}

void Socket_WidenReceive(vxSocket* socket, int32_t bytes) {
  // The kernel reports twice the size asked for, the half beyond for its own records.
  int current = 0;
  if (NetPlatform_GetIntOption(socket->handle, SOL_SOCKET, SO_RCVBUF, &current) == 0 &&
      current / 2 >= bytes)
    return;
  NetPlatform_SetIntOption(socket->handle, SOL_SOCKET, SO_RCVBUF, bytes);
}

void* Socket_ResolveAddress(const char* host) {
  sockaddr_in* a = static_cast<sockaddr_in*>(KV_ALLOC_ZERO(sizeof(sockaddr_in)));
  a->sin_family = AF_INET;
  if (!host) {
    KV_FREE(a);
    return nullptr;
  }
  if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
  if (inet_pton(AF_INET, host, &a->sin_addr) == 1) return a;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const int r = getaddrinfo(host, nullptr, &hints, &found);
  g_network_last_connect_result = r;
  if (r != 0 || !found) {
    if (found) freeaddrinfo(found);
    KV_FREE(a);
    return nullptr;
  }
  a->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return a;
}

char* Socket_ResolveToText(const char* host) {
  sockaddr_in* a = static_cast<sockaddr_in*>(Socket_ResolveAddress(host));
  if (!a) return nullptr;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&a->sin_addr);
  char* text = static_cast<char*>(KV_ALLOC_ZERO(16));
  snprintf(text, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  KV_FREE(a);
  return text;
}

const char* Socket_ErrorText(int32_t code) {
  switch (code) {
    case 10004:
      return "Error (WSAEINTR): interrupted system call\n";
    case 10009:
      return "Error (WSAEBADF): bad file number\n";
    case 10013:
      return "Error (WSAEACCES): permission denied\n";
    case 10014:
      return "Error (WSAEFAULT): bad address\n";
    case 10022:
      return "Error (WSAEINVAL): invalid argument\n";
    case 10024:
      return "Error (WSAEMFILE): too many open files\n";
    case 10035:
      return "Error (WSAEWOULDBLOCK): operation would block\n";
    case 10036:
      return "Error (WSAEINPROGRESS): operation now in progress\n";
    case 10037:
      return "Error (WSAEALREADY): operation already in progress\n";
    case 10038:
      return "Error (WSAENOTSOCK): socket operation on non-socket\n";
    case 10039:
      return "Error (WSAEDESTADDRREQ): destination address required\n";
    case 10040:
      return "Error (WSAEDESTADDRREQ): message too long\n";
    case 10041:
      return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
    case 10042:
      return "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n";
    case 10043:
      return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
    case 10045:
      return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
    case 10060:
      return "Error (WSAETIMEDOUT): Connection timed out.\n";
    case 10061:
      return "Error (WSAECONNREFUSED): Connection refused.\n";
    case 10108:
      return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
    default:
      return nullptr;
  }
}

void Socket_LogError() {
  const int32_t code = NetPlatform_LastError();
  const char* text = Socket_ErrorText(code);
  if (!text) return;
  // A failure met again every frame (a listener without descriptors) is written once,
  // then counted; each code counts apart.
  static ConsoleRepeat repeats[10200 - 10004 + 1];
  if (code < 10004 || code > 10200) {
    SocketLayerLog(text);
    return;
  }
  Console_Repeated(DebugConsole, repeats[code - 10004], Timing_Time(), "%s", text);
}
