// The network built-ins: sockets and servers by table index, connecting, sending,
// name resolution, timeouts and the network settings.
#include <algorithm>

#include "core/builtin_signature.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/handshake.h"
#include "net/net_events.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "net/websocket.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

void NetResult(RValue& result, double value) {
  RValue_Free(&result);
  result = RValue(value);
}

void NetNeed(int argc, int wanted) {
  if (argc != wanted) VM_ThrowError("Illegal argument count");
}

// A socket index that names a used slot; otherwise "Illegal socket index".
vxSocket* NetSocketArgument(RValue* args, int i) {
  vxSocket* s = SocketSlot_Socket(VXGetInt32(args, i));
  if (!s) VM_ThrowError("Illegal socket index");
  return s;
}

// The bytes of a buffer to send: the size clipped to the buffer.
bool NetBufferBytes(int32_t index, int32_t size, const uint8_t** data, int32_t* count) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return false;
  *data = b->data;
  *count = std::clamp(size, 0, b->size);
  return true;
}

void NetRefuseBluetooth(int32_t kind) {
  if (kind == 2) VM_ThrowError("Error: Bluetooth not yet implemented");
}

int32_t NetCreateSocket(int32_t kind, bool bound, int32_t port) {
  NetRefuseBluetooth(kind);
  Socket_InitWinsock();
  SocketMutexHold hold;
  const int32_t index = SocketSlot_Alloc();
  if (index < 0) VM_ThrowError("Cannot allocate any more sockets");
  auto* s = new vxSocket(kind);
  s->id = index;
  Socket_AllocReceiveBuffer(s, 65536);
  g_SocketSlots[index].socket = s;
  if (bound || kind == 1 || kind == 4 || kind == 5) Socket_CreateHandle(s);
  if (bound && kind != 3 && Socket_BindAny(s, port) != 0) {
    FreeSocket(index);
    return -1;
  }
  return index;
}

KV_BUILTIN(F_NetworkCreateSocket) {
  NetResult(result, -1);
  NetResult(result, NetCreateSocket(VXGetInt32(args, 0), false, 0));
}

KV_BUILTIN(F_NetworkCreateSocketExt) {
  NetResult(result, -1);
  NetResult(result, NetCreateSocket(VXGetInt32(args, 0), true, VXGetInt32(args, 1)));
}

void NetCreateServer(RValue& result, RValue* args, bool raw) {
  NetResult(result, -1);
  const int32_t kind = VXGetInt32(args, 0), port = VXGetInt32(args, 1),
                maximum = VXGetInt32(args, 2);
  if (maximum > kServerMaxClients)
    VM_ThrowError("Maximum number of clients for server must be less than %d on this platform",
                  kServerMaxClients);
  if (maximum < 1) VM_ThrowError("Maximum number of clients for server cannot be less than 1");
  NetRefuseBluetooth(kind);
  SocketMutexHold hold;
  const int32_t index = SocketSlot_Alloc();
  if (index < 0) VM_ThrowError("Cannot allocate anymore sockets");
  auto* server = new vxServer(raw);
  g_SocketSlots[index].server = server;
  if (Server_Create(server, kind, port, maximum, false) != 0) {
    delete server;
    g_SocketSlots[index] = SocketSlot{};
    return;
  }
  Server_SetId(server, index);
  NetResult(result, index);
}

KV_BUILTIN(F_NetworkCreateServer) {
  NetCreateServer(result, args, false);
}

KV_BUILTIN(F_NetworkCreateServerRaw) {
  NetCreateServer(result, args, true);
}

int32_t NetConnect(int argc, RValue* args, bool raw, bool async) {
  if (!raw) NetNeed(argc, 3);
  Socket_InitWinsock();
  SocketMutexHold hold;
  vxSocket* s = NetSocketArgument(args, 0);
  const char* host = VXGetString(args, 1);
  const int32_t port = VXGetInt32(args, 2);
  int32_t r;
  if (!raw)
    r = ConnectWrap(s, host, port, 1);
  else if (s->kind == 6)
    r = ConnectWrap(s, host, port, 0);
  else
    r = Socket_ConnectRaw(s, host, port);
  if (!async || r < 0) return r;
  NetEvent_ConnectResult(VXGetInt32(args, 0), true);
  return VXGetInt32(args, 0);
}

KV_BUILTIN(F_NetworkConnect) {
  NetResult(result, 0);
  NetResult(result, NetConnect(argc, args, false, false));
}

KV_BUILTIN(F_NetworkConnectAsync) {
  NetResult(result, -1);
  NetResult(result, NetConnect(argc, args, false, true));
}

KV_BUILTIN(F_NetworkConnectRaw) {
  NetResult(result, -1);
  NetResult(result, NetConnect(argc, args, true, false));
}

KV_BUILTIN(F_NetworkConnectRawAsync) {
  NetResult(result, -1);
  NetResult(result, NetConnect(argc, args, true, true));
}

void NetSend(RValue& result, RValue* args, bool withHeader) {
  NetResult(result, -1);
  SocketMutexHold hold;
  vxSocket* s = SocketSlot_Socket(VXGetInt32(args, 0));
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (!s || !NetBufferBytes(VXGetInt32(args, 1), VXGetInt32(args, 2), &data, &size)) return;
  int32_t r;
  if (s->kind == 6)
    r = Socket_SendWebSocketFrame(s, data, size, withHeader);
  else if (withHeader)
    r = Socket_SendPacket(s, data, size);
  else
    r = Socket_Send(s, data, size);
  NetResult(result, r);
}

KV_BUILTIN(F_NetworkSendPacket) {
  NetSend(result, args, true);
}

KV_BUILTIN(F_NetworkSendRaw) {
  NetSend(result, args, false);
}

KV_BUILTIN(F_NetworkSendBroadcast) {
  NetResult(result, -1);
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (!NetBufferBytes(VXGetInt32(args, 2), VXGetInt32(args, 3), &data, &size))
    VM_ThrowError("Illegal Buffer ID");
  Socket_InitWinsock();
  SocketMutexHold hold;
  vxSocket* s = SocketSlot_Socket(VXGetInt32(args, 0));
  if (!s) return;
  const int32_t r = Socket_SendBroadcast(s, VXGetInt32(args, 1), data, size);
  NetResult(result, r < 0 ? r : size);
}

KV_BUILTIN(F_NetworkSendUdp) {
  NetResult(result, -1);
  NetResult(result, Network_SendUdp(VXGetInt32(args, 0), VXGetString(args, 1), VXGetInt32(args, 2),
                                    VXGetInt32(args, 3), VXGetInt32(args, 4), true));
}

KV_BUILTIN(F_NetworkSendUdpRaw) {
  NetResult(result, -1);
  NetResult(result, Network_SendUdp(VXGetInt32(args, 0), VXGetString(args, 1), VXGetInt32(args, 2),
                                    VXGetInt32(args, 3), VXGetInt32(args, 4), false));
}

KV_BUILTIN(F_NetworkResolve) {
  Socket_InitWinsock();
  char* text = Socket_ResolveToText(VXGetString(args, 0));
  RValue_Free(&result);
  RValue_CreateString(&result, text ? text : "");
  if (text) KV_FREE(text);
}

KV_BUILTIN(F_NetworkDestroy) {
  FreeSocket(VXGetInt32(args, 0));
}

KV_BUILTIN(F_NetworkSetTimeout) {
  NetResult(result, 0);
  SocketMutexHold hold;
  vxSocket* s = SocketSlot_Socket(VXGetInt32(args, 0));
  if (!s) return;
  NetResult(result, Socket_SetTimeouts(s, VXGetInt32(args, 1), VXGetInt32(args, 2)));
}

KV_BUILTIN(F_NetworkSetConfig) {
  NetResult(result, 0);
  const int32_t option = VXGetInt32(args, 0);
  switch (option) {
    case 0:
      g_network_connect_timeout = VXGetInt32(args, 1);
      return;
    case 1:
      g_network_async_connect = VXGetBool(args, 1);
      return;
    case 2:
    case 3:
    case 4: {
      SocketMutexHold hold;
      SocketSlot* slot = SocketSlot_Get(VXGetInt32(args, 1));
      if (!slot) return;
      if (option == 4) {
        if (vxSocket* s = SocketSlot_Socket(VXGetInt32(args, 1)))
          NetResult(result, Socket_SetLingerZero(s));
        return;
      }
      if (!slot->socket) {
        if (option == 2)
          VM_ThrowError("unable to enable reliable UDP on a server it must be a socket");
        VM_ThrowError("unable to disable reliable UDP on a server it must be a socket");
      }
      slot->socket->reliableUdp = option == 2;
      return;
    }
    default:
      NetResult(result, -1);
      VM_ThrowError("network_set_config : unknown parameter");
  }
}

constexpr BuiltinEntry kNetBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_connect_async", F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

}  // namespace

void Network_RegisterFunctions() {
  SocketTable_Clear();
  Function_AddAll(kNetBuiltins);
  Http_RegisterFunctions();
}
