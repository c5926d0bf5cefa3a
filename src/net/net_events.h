// The networking asynchronous event (other event 68): the maps of connections, data and
// connect outcomes handed to the asynchronous-event pump.
#pragma once
#include <cstdint>

constexpr int32_t kAsyncEventNetworking = 68;

enum : int32_t {
  kNetEventConnect = 1,
  kNetEventDisconnect = 2,
  kNetEventData = 3,
  kNetEventNonBlockingConnect = 4,
};

// Type 1 when connected, 2 otherwise. Takes only DsMutex: its callers hold SocketMutex.
void NetEvent_Connection(int32_t serverId, int32_t connectionId, int32_t port, int32_t otherPort,
                         const char* ip, bool connected);
// Type 3 with the buffer attached (deleted after the event); address and port come from
// the socket's slot. True when the event took the buffer.
bool NetEvent_Data(int32_t socketId, int32_t buffer, int32_t size);
// Type 4.
void NetEvent_ConnectResult(int32_t socketId, bool succeeded);
