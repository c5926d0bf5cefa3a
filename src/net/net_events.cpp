// The networking event's maps: connections, data and connect outcomes, posted to the
// asynchronous-event pump with event kind 68.
#include "net/net_events.h"

#include "data/ds_common.h"
#include "data/ds_map.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "run/async_events.h"

namespace {

// The maps are built under DsMutex and posted after it is released: posting takes
// "HttpMutex", which comes before DsMutex.
int32_t NetEventMap(int32_t count, const DsMapPair* pairs) {
  // Held until the return value is ready, so the map is complete before the lock goes.
  DsMutexHold ds;
  return DsMap_CreateFromPairs(count, pairs);
}

}  // namespace

void NetEvent_Connection(int32_t serverId, int32_t connectionId, int32_t port, int32_t otherPort,
                         const char* ip, bool connected) {
  // Number entries leave the third field null, so a null ip becomes empty text to stay a string.
  // Client 7 joining server 3 gives type 1, id 3, socket 7.
  const DsMapPair pairs[] = {
      {"type", double(connected ? kNetEventConnect : kNetEventDisconnect), nullptr},
      {"id", double(serverId), nullptr},
      {"socket", double(connectionId), nullptr},
      {"port", double(port), nullptr},
      {"other_port", double(otherPort), nullptr},
      {"ip", 0, ip ? ip : ""},
  };
  CreateAsyncEventWithDSMap(NetEventMap(6, pairs), kAsyncEventNetworking);
}

// The answer reaches the PostData hook's caller, which on true must not free the buffer.
bool NetEvent_Data(int32_t socketId, int32_t buffer, int32_t size) {
  // Held past the post because the pairs borrow the socket's ipText; SocketMutex therefore comes
  // before HttpMutex and DsMutex.
  SocketMutexHold hold;
  const vxSocket* s = SocketSlot_Socket(socketId);
  // An empty slot still posts, with empty ip and port 0. For an accepted connection the port is
  // the server's listening port.
  const DsMapPair pairs[] = {
      {"type", double(kNetEventData), nullptr},
      {"id", double(socketId), nullptr},
      {"buffer", double(buffer), nullptr},
      {"size", double(size), nullptr},
      {"ip", 0, s ? s->ipText : ""},
      {"port", double(s ? s->port : 0), nullptr},
  };
  CreateAsyncEventWithDSMapAndBuffer(NetEventMap(6, pairs), buffer, kAsyncEventNetworking);
  return true;
}

void NetEvent_ConnectResult(int32_t socketId, bool succeeded) {
  SocketMutexHold hold;
  const vxSocket* s = SocketSlot_Socket(socketId);
  // Unlike in connection events, id and socket are the same number here.
  const DsMapPair pairs[] = {
      {"type", double(kNetEventNonBlockingConnect), nullptr},
      {"socket", double(socketId), nullptr},
      {"id", double(socketId), nullptr},
      {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
      {"ip", 0, s ? s->ipText : ""},
      {"port", double(s ? s->port : 0), nullptr},
  };
  CreateAsyncEventWithDSMap(NetEventMap(6, pairs), kAsyncEventNetworking);
}
