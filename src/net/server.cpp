// The server object: creation, the stream and datagram polls, the handling of each
// received packet by the connection's state, and the removal of clients.
#include "net/server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "net/handshake.h"
#include "net/handshake_words.h"
#include "net/net_events.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "net/websocket.h"

NetDebuggerHooks g_NetDebuggerHooks;
const int32_t kServerListenBacklog = SOMAXCONN;

namespace {

bool ServerIsStreamKind(int32_t kind) {
  return kind == 0 || kind == 3 || kind == 6;
}

bool ServerIsDatagramKind(int32_t kind) {
  return kind == 1 || kind == 4 || kind == 5;
}

// The handles of the set that are readable now (sorted); false on an error or when
// nothing is ready.
bool ServerReadyHandles(vxServer* server, std::vector<NetHandle>& ready) {
  // Only the listed handles are copied: the rest of the set is not polled.
  NetSocketSet& set = *server->selectSet;
  set.count = server->socketSet->count;
  std::copy_n(server->socketSet->handles, set.count, set.handles);
  if (set.count <= 0) return false;
  // Kept between polls (each thread that polls has its own).
  thread_local std::vector<pollfd> fds;
  fds.resize(size_t(set.count));
  for (int32_t i = 0; i < set.count; ++i) fds[size_t(i)] = pollfd{set.handles[i], POLLIN, 0};
  const int r = poll(fds.data(), fds.size(), 0);
  if (r < 0) {
    Socket_LogError();
    return false;
  }
  if (r == 0) return false;
  for (const pollfd& f : fds)
    if (f.revents != 0) ready.push_back(f.fd);
  std::sort(ready.begin(), ready.end());
  return !ready.empty();
}

bool ServerIsReady(const std::vector<NetHandle>& ready, NetHandle h) {
  return h != kNetNoHandle && std::binary_search(ready.begin(), ready.end(), h);
}

// Farewell to a client that cannot be admitted.
void ServerRefuse(vxSocket* connection) {
  Socket_GetPeerName(connection);
  // A storm of connections to a full server writes the line once, then counts it.
  static ConsoleRepeat refusedRepeats;
  Console_Repeated(DebugConsole, refusedRepeats, Timing_Time(), "Client Refused: %s\n",
                   connection->ipText);
  if (Socket_Send(connection, kHandshakeFarewell, kHandshakeFarewellSize) < kHandshakeFarewellSize)
    DebugConsole->Output("send error");
  Socket_Close(connection);
  delete connection;
}

// A connection the server gives up on (failed greeting, login or upgrade): out of the
// set and the count, its slot freed.
void ServerDrop(vxServer* server, vxSocket* connection) {
  Server_RemoveClient(server, connection);
  if (server->debugger) {
    delete connection;
    return;
  }
  if (FreeSocketByPointer(connection) < 0) delete connection;
}

// Accepts one waiting connection; false when none could be.
bool ServerAccept(vxServer* server) {
  vxSocket* main = server->mainSocket;
  const NetHandle h = Socket_Accept(main);
  if (h == kNetNoHandle) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      server->acceptBlocked = true;
      server->acceptBlockedAt = Timing_Time();
      server->closedAtBlock = NetPlatform_ClosedCount();
    }
    return false;
  }
  auto* connection = new vxSocket(h, server->kind, true);
  connection->owningServer = server;
  if (server->clientCount >= server->maxClients) {
    ServerRefuse(connection);
    return true;
  }
  int32_t slot = -1;
  if (!server->debugger) {
    slot = SocketSlot_Alloc();
    if (slot < 0) {
      ServerRefuse(connection);
      return true;
    }
    g_SocketSlots[slot].acceptedConnection = true;
    g_SocketSlots[slot].socket = connection;
  } else {
    connection->linger = true;
  }
  ++server->clientCount;
  SocketSet_Add(server->socketSet, connection);
  Socket_GetPeerName(connection);
  DebugConsole->Output("Client(%d) Connected: %s\n", slot, connection->ipText);
  connection->port = main->port;
  connection->id = slot;
  if (!server->raw && server->kind != 6) {
    connection->clientState = kClientAwaitingLogin;
    if (!Handshake_SendGreeting(connection)) {
      DebugConsole->Output("send error");
      ServerDrop(server, connection);
      return true;
    }
    if (server->debugger) Call(g_NetDebuggerHooks.SendChallenge, connection);
  }
  if (server->debugger) connection->packetBuffer = new IBuffer(server->packetBufferSize, 1, 1);
  if (server->kind == 6) {
    connection->clientState = kClientAwaitingUpgrade;
  } else if (server->raw) {
    connection->clientState = kClientConnected;
    NetEvent_Connection(server->id, connection->id, connection->port, connection->otherPort,
                        connection->ipText, true);
  }
  return true;
}

// Accepts every connection that waits, within the pump's budget (and at most a socket
// set's worth a poll). While no descriptor can be had, accepting waits until one has been
// freed, or a second has passed, and the waiting connections wait in the backlog.
void ServerAcceptWaiting(vxServer* server) {
  if (server->acceptBlocked) {
    if (NetPlatform_ClosedCount() == server->closedAtBlock &&
        Timing_Time() - server->acceptBlockedAt < 1000000)
      return;
    server->acceptBlocked = false;
  }
  // The debugger's link takes one a poll: each newcomer there may shed a connection that
  // waits for its login, and a peer that reconnects the moment it is shed would otherwise
  // churn through every waiting login, a real debugger's among them, within one poll.
  const int32_t most = server->debugger ? 1 : kSocketSetSize;
  for (int32_t n = 0; n < most && server->mainSocket; ++n) {
    if (!ServerAccept(server) || NetPump_Spent()) return;
  }
}

// The peer of a connection has closed it.
void ServerDisconnected(vxServer* server, vxSocket* connection) {
  const int32_t state = connection->clientState;
  DebugConsole->Output("Client(%d) Disconnected: %s\n", connection->id, connection->ipText);
  const int32_t port = connection->port, otherPort = connection->otherPort;
  const std::string ip = connection->ipText;
  if (server->debugger) {
    Call(g_NetDebuggerHooks.ClearBreakpoints);
    Call(g_NetDebuggerHooks.SetPaused, false);
    Call(g_NetDebuggerHooks.SetConnected, false);
  }
  Server_RemoveClient(server, connection);
  Socket_Close(connection);
  connection->clientState = kClientDisconnected;
  if (server->debugger) {
    delete connection;
    return;
  }
  const int32_t slot = FreeSocketByPointer(connection);
  if (slot < 0) delete connection;
  if (state > kClientAwaitingLogin)
    NetEvent_Connection(server->id, slot, port, otherPort, ip.c_str(), false);
}

bool ServerPacketHandler(void* context, vxSocket* socket, uint8_t* packet, int32_t length) {
  return Server_OnPacket(static_cast<vxServer*>(context), socket, packet, length);
}

uint32_t ServerLoad32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A debugger's login reply also carries the HMAC-SHA1 of its challenge.
constexpr int32_t kServerDebugLoginProofSize = 20;

bool ServerLogin(vxServer* server, vxSocket* c, const uint8_t* packet, int32_t length) {
  if (length < 12 || ServerLoad32(packet) != kHandshakeReplyWord1 ||
      ServerLoad32(packet + 4) != kHandshakeReplyWord2 || ServerLoad32(packet + 8) != 16 ||
      (server->debugger && Ask(g_NetDebuggerHooks.CheckLogin, -1, c, packet, length) <= 0))
    return false;
  uint8_t answer[kHandshakeAnswerSize];
  const uint32_t words[3] = {kHandshakeAnswerWord1, kHandshakeAnswerWord2,
                             uint32_t(kHandshakeAnswerSize)};
  std::memcpy(answer, words, sizeof(answer));
  if (server->kind == 6)
    Socket_SendWebSocketFrame(c, answer, kHandshakeAnswerSize, false);
  else
    Socket_Send(c, answer, kHandshakeAnswerSize);
  if (server->debugger) {
    Call(g_NetDebuggerHooks.DestroyIPSocket);
    Call(g_NetDebuggerHooks.SetConnected, true);
  } else {
    NetEvent_Connection(server->id, c->id, c->port, c->otherPort, c->ipText, true);
  }
  c->clientState = kClientConnected;
  return true;
}

// The login reply of a connection awaiting it, however its bytes arrive: they are kept
// until the reply is whole (bytes that already differ from its words fail at once), and
// the bytes after it are the connection's first packets. False when the connection was
// dropped.
bool ServerCollectLogin(vxServer* server, vxSocket* c, uint8_t* packet, int32_t length) {
  const int32_t size = kHandshakeReplySize + (server->debugger ? kServerDebugLoginProofSize : 0);
  uint8_t* start = packet;
  uint8_t* end = packet + length;
  Net_JoinPending(c->login, &start, &end);
  const int32_t have = int32_t(end - start);
  uint8_t words[12];
  const uint32_t expected[3] = {kHandshakeReplyWord1, kHandshakeReplyWord2,
                                uint32_t(kHandshakeReplySize)};
  std::memcpy(words, expected, sizeof(words));
  const bool sofar = std::memcmp(start, words, size_t(std::min(have, 12))) == 0;
  if (sofar && have < size) {
    Net_KeepPending(c->login, start, end);
    return true;
  }
  c->login.pending = 0;
  if (!ServerLogin(server, c, start, std::min(have, size))) {
    // Peers that reconnect and fail again and again write the line once, then count it.
    static ConsoleRepeat failedRepeats;
    Console_Repeated(DebugConsole, failedRepeats, Timing_Time(), "ERROR: login failed\n");
    ServerDrop(server, c);
    return false;
  }
  uint8_t* rest = start + size;
  uint8_t* restEnd = end;
  uint8_t* next = nullptr;
  int32_t nextLength = 0;
  while (rest < restEnd && Socket_IsOpen(c) &&
         Socket_NextPacket(c, &rest, &restEnd, &next, &nextLength))
    if (!Server_OnPacket(server, c, next, nextLength)) return false;
  return true;
}

}  // namespace

void SocketSet_Add(NetSocketSet* set, vxSocket* socket) {
  for (int32_t i = 0; i < kSocketSetSize; ++i) {
    if (!set->sockets[i]) {
      set->sockets[i] = socket;
      set->entries = std::max(set->entries, i + 1);
      break;
    }
  }
  if (socket->handle == kNetNoHandle || set->count >= kSocketSetSize) return;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->handles[i] == socket->handle) return;
  set->handles[set->count++] = socket->handle;
}

bool SocketSet_Remove(NetSocketSet* set, vxSocket* socket) {
  bool found = false;
  for (vxSocket*& entry : set->sockets) {
    if (entry == socket) {
      entry = nullptr;
      found = true;
      break;
    }
  }
  if (!found) return false;
  for (int32_t i = 0; i < set->count; ++i) {
    if (set->handles[i] == socket->handle) {
      std::memmove(set->handles + i, set->handles + i + 1,
                   sizeof(NetHandle) * size_t(set->count - i - 1));
      --set->count;
      break;
    }
  }
  return true;
}

vxServer::vxServer(bool isRaw) : raw(isRaw) {
  receiveSize = 65536;
  receiveBuffer = static_cast<uint8_t*>(KV_ALLOC_ZERO(receiveSize));
  Socket_InitWinsock();
}

vxServer::~vxServer() {
  Server_Destroy(this);
}

int32_t Server_Create(vxServer* server, int32_t kind, int32_t port, int32_t maxClients,
                      bool debugger) {
  server->kind = kind;
  server->maxClients = maxClients;
  server->debugger = debugger;
  if (!ServerIsStreamKind(kind) && !ServerIsDatagramKind(kind)) return -1;
  delete server->mainSocket;
  server->mainSocket = nullptr;
  auto* main = new vxSocket(kind);
  if (debugger) main->linger = true;
  Socket_OpenServerSocket(main);
  if (main->handle == kNetNoHandle) {
    DebugConsole->Output("Error: Can't open main server socket\n");
    delete main;
    return -1;
  }
  // The debugger's server answers to this machine only.
  int32_t r;
  if (debugger) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    r = Socket_Bind(main, &a, sizeof(a));
  } else {
    r = Socket_BindAny(main, port);
  }
  if (r != 0) {
    DebugConsole->Output("cannot bind port ");
    delete main;
    return r < 0 ? r : -1;
  }
  if (ServerIsStreamKind(kind)) {
    r = Socket_Listen(main, kServerListenBacklog);
    if (r != 0) {
      DebugConsole->Output("cannot listen on selected port");
      delete main;
      return r < 0 ? r : -1;
    }
  } else {
    main->packetBuffer = new IBuffer(server->packetBufferSize, 1, 1);
  }
  server->mainSocket = main;
  // Port 0 asks for any free port: the one taken is the server's port.
  if (port == 0) {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (getsockname(main->handle, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port = ntohs(a.sin_port);
  }
  main->port = port;
  if (!server->socketSet) server->socketSet = new NetSocketSet;
  if (!server->selectSet) server->selectSet = new NetSocketSet;
  SocketSet_Add(server->socketSet, main);
  return 0;
}

void Server_SetId(vxServer* server, int32_t id) {
  server->id = id;
  if (server->mainSocket) server->mainSocket->id = id;
}

void Server_Process(vxServer* server) {
  if (!server->mainSocket) return;
  NetPumpScope pass;
  if (ServerIsStreamKind(server->kind)) {
    Server_ProcessStream(server);
    // Polled outside the frame's pump, the server shares the pass's budget among its own
    // connections.
    while (NetPump_Outermost() && !NetPump_Spent() && NetPump_TakeAgain()) Server_ReadAgain(server);
  } else {
    Server_ProcessDatagram(server);
  }
}

namespace {

// A connection's turn of the pump: a peer that has closed is disconnected.
void ServerReadTurn(vxServer* server, vxSocket* s) {
  if (!Socket_ReadPackets(s, ServerPacketHandler, server)) ServerDisconnected(server, s);
}

}  // namespace

void Server_ProcessStream(vxServer* server) {
  SocketMutexHold hold;
  // What waits to be sent goes first; a connection given up is closed, after it has left
  // the set.
  bool held = false;
  for (int32_t i = 0; i < server->socketSet->entries; ++i) {
    vxSocket* s = server->socketSet->sockets[i];
    if (!s || s == server->mainSocket) continue;
    Socket_FlushSends(s);
    if (s->closing != kSocketOpen)
      ServerDisconnected(server, s);
    else
      held = held || s->held;
  }
  std::vector<NetHandle> ready;
  // A connection holding packets from an earlier pass is read whether its handle is
  // ready or not.
  if (!ServerReadyHandles(server, ready) && !held) return;
  // Entries are read from where the last poll spent the budget, so that no connection
  // waits behind busier ones for ever.
  const int32_t count = server->socketSet->entries;
  const int32_t first = server->readCursor < count ? server->readCursor : 0;
  server->readCursor = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = (first + k) % count;
    vxSocket* s = server->socketSet->sockets[i];
    if (!s || !(s->held || ServerIsReady(ready, s->handle))) continue;
    if (NetPump_Spent()) {
      if (server->readCursor == 0) server->readCursor = i;
      continue;
    }
    if (s == server->mainSocket) {
      ServerAcceptWaiting(server);
      continue;
    }
    ServerReadTurn(server, s);
  }
}

void Server_ReadAgain(vxServer* server) {
  if (!server->mainSocket || !ServerIsStreamKind(server->kind)) return;
  SocketMutexHold hold;
  for (int32_t i = 0; i < server->socketSet->entries && !NetPump_Spent(); ++i) {
    vxSocket* s = server->socketSet->sockets[i];
    if (!s || s == server->mainSocket || !s->turnUsed || !Socket_IsOpen(s)) continue;
    ServerReadTurn(server, s);
  }
}

void Server_ProcessDatagram(vxServer* server) {
  std::vector<NetHandle> ready;
  if (!ServerReadyHandles(server, ready)) return;
  for (int32_t i = 0; i < server->socketSet->entries; ++i) {
    vxSocket* s = server->socketSet->sockets[i];
    if (!s || !ServerIsReady(ready, s->handle)) continue;
    // Each socket reads its share of the pass's datagrams; the rest waits in the kernel.
    const UdpFrameShare share = UdpFrame_Share();
    int32_t datagrams = 0;
    int64_t bytes = 0;
    for (; datagrams < share.datagrams && bytes < share.bytes; ++datagrams) {
      // A buffer that holds the largest datagram need not ask how large the next one is.
      const int32_t waiting =
          server->receiveSize >= kNetLargestDatagram ? 0 : Socket_BytesAvailable(s);
      while (waiting > server->receiveSize) {
        server->receiveSize += 32768;
        server->receiveBuffer =
            static_cast<uint8_t*>(KV_REALLOC(server->receiveBuffer, size_t(server->receiveSize)));
      }
      char ip[64] = {};
      int32_t port = 0;
      // Reading on until the queue is empty also takes out datagrams without bytes,
      // which would otherwise stay at its head.
      const int32_t n =
          Socket_RecvFrom(s, server->receiveBuffer, server->receiveSize, MSG_DONTWAIT, ip, &port);
      if (n < 0) break;
      if (n == 0) continue;
      bytes += n;
      snprintf(s->ipText, 16, "%s", ip);
      s->port = s->otherPort = port;
      Server_OnPacket(server, s, server->receiveBuffer, n);
      if (server->socketSet->sockets[i] != s) break;
    }
    UdpFrame_Spend(datagrams, bytes);
  }
}

bool Server_OnPacket(vxServer* server, vxSocket* c, uint8_t* packet, int32_t length) {
  const bool datagram = ServerIsDatagramKind(server->kind);
  if (!datagram && c->clientState == kClientAwaitingUpgrade) {
    const WebSocketUpgrade r = Server_UpgradeWebSocket(c, server->raw, packet, length);
    if (r == kWebSocketUpgradeFailed) {
      ServerDrop(server, c);
      return false;
    }
    if (r == kWebSocketUpgraded && server->raw)
      NetEvent_Connection(server->id, c->id, c->port, c->otherPort, c->ipText, true);
    return true;
  }
  if (!datagram && c->clientState == kClientAwaitingLogin)
    return ServerCollectLogin(server, c, packet, length);
  if (datagram || c->clientState == kClientConnected) {
    if (server->debugger && c->packetBuffer && g_NetDebuggerHooks.ProcessDebugPacket &&
        length >= 8 && ServerLoad32(packet) == kDebugPacketMagic &&
        ServerLoad32(packet + 4) == kDebugPacketHeaderSize) {
      c->packetBuffer->Seek(0, 0);
      g_NetDebuggerHooks.ProcessDebugPacket(c, c->packetBuffer, packet, length);
      return true;
    }
    Socket_DeliverPacket(c, length, packet);
  }
  return true;
}

bool Server_RemoveClient(vxServer* server, vxSocket* socket) {
  if (!server->socketSet || !SocketSet_Remove(server->socketSet, socket)) return false;
  --server->clientCount;
  return true;
}

void Server_Destroy(vxServer* server) {
  // A debugger's connections belong to its server alone (other servers' are held by their
  // socket slots): one still open when the link closes, a debugger whose goodbye the last
  // frame did not read, is closed and freed with it.
  if (server->debugger && server->socketSet) {
    for (int32_t i = 0; i < server->socketSet->entries; ++i) {
      vxSocket* s = server->socketSet->sockets[i];
      if (s && s != server->mainSocket) delete s;
    }
  }
  delete server->mainSocket;
  server->mainSocket = nullptr;
  delete server->socketSet;
  delete server->selectSet;
  server->socketSet = server->selectSet = nullptr;
  if (server->receiveBuffer) KV_FREE(server->receiveBuffer);
  server->receiveBuffer = nullptr;
  server->receiveSize = 0;
}
