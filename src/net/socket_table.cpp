// The socket table: its slots and lock, the freeing of slots with their sockets and
// servers, the per-frame pump and the datagram-sending worker.
#include "net/socket_table.h"

#include <algorithm>

#include "core/console.h"
#include "core/mutex.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/rely.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"

SocketSlot g_SocketSlots[kSocketSlotCount];

namespace {

// One past the highest slot ever handed out since the table was last cleared: the slots
// above it are unused, and the per-frame pump does not walk them.
int32_t g_SlotsInUseBelow = 0;

Mutex& SocketTableMutex() {
  static Mutex mutex("SocketMutex");
  return mutex;
}

}  // namespace

void SocketMutex_Lock() {
  SocketTableMutex().Lock();
}

void SocketMutex_Unlock() {
  SocketTableMutex().Unlock();
}

int32_t SocketSlot_Alloc() {
  SocketMutexHold hold;
  for (int32_t i = 0; i < kSocketSlotCount; ++i) {
    if (!g_SocketSlots[i].used) {
      g_SocketSlots[i] = SocketSlot{};
      g_SocketSlots[i].used = true;
      g_SlotsInUseBelow = std::max(g_SlotsInUseBelow, i + 1);
      return i;
    }
  }
  return -1;
}

SocketSlot* SocketSlot_Get(int32_t index) {
  if (index < 0 || index >= kSocketSlotCount || !g_SocketSlots[index].used) return nullptr;
  return &g_SocketSlots[index];
}

vxSocket* SocketSlot_Socket(int32_t index) {
  SocketSlot* slot = SocketSlot_Get(index);
  if (!slot) return nullptr;
  if (slot->socket) return slot->socket;
  return slot->server ? slot->server->mainSocket : nullptr;
}

void FreeSocket(int32_t index) {
  if (index < 0 || index >= kSocketSlotCount) {
    DebugConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
    return;
  }
  SocketMutexHold hold;
  SocketSlot& slot = g_SocketSlots[index];
  if (!slot.used) return;
  slot.used = false;
  slot.acceptedConnection = false;
  if (vxServer* server = slot.server) {
    for (SocketSlot& other : g_SocketSlots) {
      if (other.acceptedConnection && other.socket && Server_RemoveClient(server, other.socket)) {
        delete other.socket;
        other = SocketSlot{};
      }
    }
    delete server;
  }
  if (vxSocket* socket = slot.socket) {
    for (SocketSlot& other : g_SocketSlots)
      if (other.server) Server_RemoveClient(other.server, socket);
    Socket_Close(socket);
    socket->clientState = kClientDisconnected;
    delete socket;
    Rely_ForgetSocket(index);
  }
  slot.socket = nullptr;
  slot.server = nullptr;
}

int32_t FreeSocketByPointer(vxSocket* socket) {
  SocketMutexHold hold;
  for (int32_t i = 0; i < kSocketSlotCount; ++i) {
    if (g_SocketSlots[i].used && g_SocketSlots[i].socket == socket) {
      FreeSocket(i);
      return i;
    }
  }
  return -1;
}

void Network_FreeAll() {
  for (int32_t i = 0; i < kSocketSlotCount; ++i) FreeSocket(i);
  Rely_Reset();
}

void SocketTable_Clear() {
  SocketMutexHold hold;
  for (SocketSlot& slot : g_SocketSlots) slot = SocketSlot{};
  g_SlotsInUseBelow = 0;
}

namespace {

// Sends what waits for a socket of the table (not a server's connection, which its server
// serves) and closes it when this side has given up on it: true when it was closed.
bool NetServeSends(int32_t index, vxSocket* s) {
  Socket_FlushSends(s);
  if (s->closing == kSocketOpen) return false;
  const bool unsent = s->closing == kSocketClosingUnsent;
  Socket_Close(s);
  if (unsent) NetEvent_Connection(index, index, s->port, s->otherPort, s->ipText, false);
  return true;
}

}  // namespace

vxSocket* SocketTable_StalestQueue() {
  vxSocket* stalest = nullptr;
  for (int32_t i = 0; i < g_SlotsInUseBelow; ++i) {
    vxSocket* s = g_SocketSlots[i].used ? g_SocketSlots[i].socket : nullptr;
    if (!s || s->closing != kSocketOpen || s->sendQueue.end == s->sendQueue.start) continue;
    if (!stalest || s->sendQueue.stalledSince < stalest->sendQueue.stalledSince) stalest = s;
  }
  return stalest;
}

namespace {

// A socket of the table's own reading (neither a server's connection nor one still
// connecting), read by kind; what the reading answered (pongs, a close) goes now.
void NetReadSocket(int32_t index, vxSocket* s) {
  if (!s->receiveBuffer || s->connecting || s->handshaking || s->handle == kNetNoHandle) return;
  if (s->kind == 0 || s->kind == 3 || s->kind == 6)
    Socket_ReadPackets(s);
  else if (s->kind == 1 || s->kind == 4 || s->kind == 5)
    Socket_ReadDatagrams(s);
  NetServeSends(index, s);
}

}  // namespace

void Network_Process() {
  SocketMutexHold hold;
  NetPumpScope pass;
  // A pass that spends its budget before the last slot starts the next one where it
  // stopped, so that no socket waits behind busier ones for ever.
  static int32_t resumeAt = 0;
  const int32_t count = g_SlotsInUseBelow;
  const int32_t first = resumeAt < count ? resumeAt : 0;
  resumeAt = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = (first + k) % count;
    if (NetPump_Spent() && resumeAt == 0) resumeAt = i;
    SocketSlot& slot = g_SocketSlots[i];
    if (!slot.used) continue;
    if (vxSocket* s = slot.socket) {
      if (!slot.acceptedConnection && NetServeSends(i, s)) continue;
      Socket_PollConnect(s);
      if (slot.server) {
        Server_Process(slot.server);
        continue;
      }
      if (!slot.used || slot.socket != s || slot.acceptedConnection) continue;
      NetReadSocket(i, s);
    } else if (slot.server) {
      Server_Process(slot.server);
    }
  }
  // The budget left goes round again to the connections that used their whole turn, until
  // it is spent or none has more.
  while (!NetPump_Spent() && NetPump_TakeAgain()) {
    for (int32_t i = 0; i < g_SlotsInUseBelow && !NetPump_Spent(); ++i) {
      SocketSlot& slot = g_SocketSlots[i];
      if (!slot.used || slot.acceptedConnection) continue;
      if (slot.server)
        Server_ReadAgain(slot.server);
      else if (vxSocket* s = slot.socket; s && s->turnUsed)
        NetReadSocket(i, s);
    }
  }
  Rely_Tick();
  Console_FlushRepeats(Timing_Time());
}

void Network_ProcessServers() {
  SocketMutexHold hold;
  NetPumpScope pass;
  for (SocketSlot& slot : g_SocketSlots)
    if (slot.used && slot.server) Server_Process(slot.server);
}

int32_t Network_SendUdpBytes(int32_t socket, const char* host, int32_t port, const void* data,
                             int32_t size, bool withHeader) {
  SocketMutexHold hold;
  vxSocket* s = SocketSlot_Socket(socket);
  if (!s) return -1;
  return Socket_SendDatagram(s, host, port, data, size, withHeader);
}

int32_t Network_SendUdp(int32_t socket, const char* host, int32_t port, int32_t buffer,
                        int32_t size, bool withHeader) {
  SocketMutexHold hold;
  SocketSlot* slot = SocketSlot_Get(socket);
  IBuffer* b = Buffer_Get(buffer);
  if (!slot || !b) return -1;
  size = std::clamp(size, 0, b->size);
  if (withHeader && slot->socket && slot->socket->reliableUdp)
    return Rely_SendData(socket, host, port, b->data, size);
  return Network_SendUdpBytes(socket, host, port, b->data, size, withHeader);
}
