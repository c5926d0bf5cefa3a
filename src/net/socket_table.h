// The socket table: 1024 slots whose indices are the ids scripts hold for sockets and
// servers, the lock that guards it, the per-frame pump and the datagram-sending worker.
#pragma once
#include <cstdint>

struct vxSocket;
struct vxServer;

constexpr int32_t kSocketSlotCount = 1024;

struct SocketSlot {
  bool used = false;
  bool acceptedConnection = false;  // a connection admitted by a server
  vxSocket* socket = nullptr;
  vxServer* server = nullptr;
};

extern SocketSlot g_SocketSlots[kSocketSlotCount];

// "SocketMutex": re-entrant, made on first use, always taken before DsMutex.
void SocketMutex_Lock();
void SocketMutex_Unlock();
class SocketMutexHold {
 public:
  SocketMutexHold() { SocketMutex_Lock(); }
  ~SocketMutexHold() { SocketMutex_Unlock(); }
  SocketMutexHold(const SocketMutexHold&) = delete;
  SocketMutexHold& operator=(const SocketMutexHold&) = delete;
};

// The first unused slot, marked used with nothing in it; -1 when all are used.
int32_t SocketSlot_Alloc();
// The used slot of the index, or null for an index outside the table or an unused slot.
SocketSlot* SocketSlot_Get(int32_t index);
// The slot's socket, or the main socket of its server; null when neither.
vxSocket* SocketSlot_Socket(int32_t index);
// Frees the slot with what it holds (a server with every connection it admitted).
void FreeSocket(int32_t index);
// Frees the slot holding the socket; its index, or -1 when no slot holds it.
int32_t FreeSocketByPointer(vxSocket* socket);
void Network_FreeAll();
void SocketTable_Clear();

// The frame step's network stage: connect polls, servers, reads, reliable UDP.
void Network_Process();
// The open socket of the table (a connection of a server's too) whose peer has gone
// longest without taking any of the bytes waiting to be sent to it; null when none waits.
vxSocket* SocketTable_StalestQueue();
// Polls every server once (while a synchronous read waits).
void Network_ProcessServers();
// One datagram of the buffer's first size bytes (clipped to the buffer) through the
// socket, reliably when it has reliable UDP on and the header is asked for; -1 for an
// invalid socket or buffer.
int32_t Network_SendUdp(int32_t socket, const char* host, int32_t port, int32_t buffer,
                        int32_t size, bool withHeader);
// The same for bytes in memory, never reliably: the worker under reliable UDP's sends.
int32_t Network_SendUdpBytes(int32_t socket, const char* host, int32_t port, const void* data,
                             int32_t size, bool withHeader);

// Registers the network built-ins, then the HTTP built-ins, clearing the table first.
void Network_RegisterFunctions();
void Http_RegisterFunctions();
