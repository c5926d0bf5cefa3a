// The server object: a listening or bound socket that admits connections (with the
// connection handshake unless raw) or receives datagrams, polled without waiting.
#pragma once
#include <cstdint>

#include "platform/net/net_platform.h"

struct vxSocket;
class IBuffer;

constexpr int32_t kSocketSetSize = 1024;
constexpr int32_t kServerMaxClients = 1014;

// The main socket and every admitted connection: the handles to poll and the sockets.
struct NetSocketSet {
  int32_t count = 0;
  NetHandle handles[kSocketSetSize];
  vxSocket* sockets[kSocketSetSize] = {};
  // One past the last pointer entry ever filled: the polls visit no entry beyond it.
  int32_t entries = 0;
};
void SocketSet_Add(NetSocketSet* set, vxSocket* socket);
// True when the socket was in the set.
bool SocketSet_Remove(NetSocketSet* set, vxSocket* socket);

struct vxServer {
  explicit vxServer(bool raw);
  ~vxServer();
  vxServer(const vxServer&) = delete;
  vxServer& operator=(const vxServer&) = delete;

  vxSocket* mainSocket = nullptr;
  NetSocketSet* socketSet = nullptr;
  NetSocketSet* selectSet = nullptr;
  uint8_t* receiveBuffer = nullptr;
  int32_t receiveSize = 0;
  int32_t packetBufferSize = 131072;
  int32_t id = 0;
  bool raw = false;
  bool debugger = false;
  int32_t kind = 0;
  int32_t maxClients = kServerMaxClients;
  int32_t clientCount = 0;
  // The entry the next poll reads first, when the last one spent the pump's budget.
  int32_t readCursor = 0;
  // No descriptor could be had for a connection: accepting waits until one is freed.
  bool acceptBlocked = false;
  int64_t acceptBlockedAt = 0;  // microseconds
  int64_t closedAtBlock = 0;    // NetPlatform_ClosedCount then
};

// The backlog a stream server listens with: the system's usual one.
extern const int32_t kServerListenBacklog;

// What the server needs of the debugger link (filled by the debugger module; null
// hooks do nothing, and a debug packet then goes to the scripts like any other).
struct NetDebuggerHooks {
  void (*ClearBreakpoints)() = nullptr;
  void (*SetPaused)(bool paused) = nullptr;
  void (*SetConnected)(bool connected) = nullptr;
  void (*DestroyIPSocket)() = nullptr;  // stops the debugger's pings
  bool (*ProcessDebugPacket)(vxSocket* connection, IBuffer* reply, const uint8_t* packet,
                             int32_t length) = nullptr;
  // Sent to a debugger connection after the greeting: the challenge of its login.
  void (*SendChallenge)(vxSocket* connection) = nullptr;
  // Takes a debugger connection's login bytes as they arrive (the reply must also answer
  // the challenge): the bytes the login used once it is complete and right, 0 while more
  // are to come, -1 when refused; null: no debugger connection logs in.
  int32_t (*CheckLogin)(vxSocket* connection, const uint8_t* packet, int32_t length) = nullptr;
};
extern NetDebuggerHooks g_NetDebuggerHooks;

int32_t Server_Create(vxServer* server, int32_t kind, int32_t port, int32_t maxClients,
                      bool debugger);
void Server_SetId(vxServer* server, int32_t id);
void Server_Process(vxServer* server);
void Server_ProcessStream(vxServer* server);
// Another turn of the open pass of the pump for each connection that used its whole turn.
void Server_ReadAgain(vxServer* server);
void Server_ProcessDatagram(vxServer* server);
// One received packet by the connection's client state; false when the connection was
// dropped.
bool Server_OnPacket(vxServer* server, vxSocket* connection, uint8_t* packet, int32_t length);
bool Server_RemoveClient(vxServer* server, vxSocket* socket);
void Server_Destroy(vxServer* server);
