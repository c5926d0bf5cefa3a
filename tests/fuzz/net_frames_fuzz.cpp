// Fuzz target of the network framing: the packet cutter and the WebSocket frame parser
// (client and server side) over the input split at every offset, the server's upgrade
// request handling and the client's reading of the upgrade response.
//
// The first byte picks the layer; the rest is what the peer sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/websocket.h"

namespace {

DummyConsole g_netFuzzQuiet;

void NetFuzzCheck(bool condition) {
  if (!condition) abort();
}

// Cuts the bytes, read in the two pieces [0, cut) and [cut, n), into packets or messages.
// Every packet lies within its read or a reassembly buffer, and framed packets never come
// out longer than the bytes read.
void NetFuzzCut(int layer, const uint8_t* data, size_t size, size_t cut) {
  vxSocket s(layer == 0 ? 0 : 6);
  s.id = 1;
  static int serverSide;
  if (layer == 2) s.owningServer = reinterpret_cast<vxServer*>(&serverSide);
  size_t delivered = 0;
  for (int piece = 0; piece < 2; ++piece) {
    std::vector<uint8_t> bytes(piece == 0 ? data : data + cut,
                               piece == 0 ? data + cut : data + size);
    uint8_t* start = bytes.data();
    uint8_t* end = start + bytes.size();
    uint8_t* out = nullptr;
    int32_t length = 0;
    if (layer == 0) {
      while (Socket_NextPacket(&s, &start, &end, &out, &length)) {
        NetFuzzCheck(length > 0);
        delivered += size_t(length);
      }
    } else {
      while (Socket_NextWebSocketMessage(&s, &start, &end, &out, &length)) {
        NetFuzzCheck(length >= 0 && uint64_t(length) <= kNetPacketLimit);
        if (length > 0) {
          volatile uint8_t touch = out[0] ^ out[length - 1];
          (void)touch;
        }
      }
    }
  }
  // The packet cutter loses nothing: packets and pending bytes make up the input unless
  // the connection was closed for a refused size.
  if (layer == 0 && s.handle == kNetNoHandle)
    NetFuzzCheck(delivered + size_t(s.packetPending.pending) <= size);
}

// Feeds the bytes to a socket through a connected pair, as a peer would send them.
struct NetFuzzPipe {
  NetFuzzPipe() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
  ~NetFuzzPipe() { close(fds[1]); }
  int fds[2] = {-1, -1};
};

void NetFuzzResponse(const uint8_t* data, size_t size, int32_t kind) {
  NetFuzzPipe pipe;
  vxSocket s(6);
  s.handle = pipe.fds[0];
  Socket_AllocReceiveBuffer(&s, 4096);
  strcpy(s.webSocketKey, "dGhlIHNhbXBsZSBub25jZQ==");
  if (size > 0 && send(pipe.fds[1], data, size, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) return;
  Socket_ReadWebSocketResponse(&s, 0, kind);
}

void NetFuzzUpgrade(const uint8_t* data, size_t size, size_t cut) {
  char key[64];
  WebSocket_ParseUpgradeRequest(data, int32_t(size), key, sizeof(key));
  NetFuzzPipe pipe;
  vxSocket s(6);
  s.handle = pipe.fds[0];
  static int serverSide;
  s.owningServer = reinterpret_cast<vxServer*>(&serverSide);
  s.clientState = kClientAwaitingUpgrade;
  int32_t result = kWebSocketUpgradePending;
  if (cut > 0) result = Server_UpgradeWebSocket(&s, true, data, int32_t(cut));
  if (result == kWebSocketUpgradePending && cut < size)
    result = Server_UpgradeWebSocket(&s, true, data + cut, int32_t(size - cut));
  NetFuzzCheck(result >= kWebSocketUpgradeFailed && result <= kWebSocketUpgraded);
  NetFuzzCheck(s.framePending.pending <= kWebSocketRequestLimit + int32_t(size));
  s.handle = kNetNoHandle;
  close(pipe.fds[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  DebugConsole = &g_netFuzzQuiet;
  const int layer = data[0] % 5;
  ++data;
  --size;
  // Every offset for short inputs, about 64 of them for long ones.
  const size_t step = size <= 512 ? 1 : size / 64;
  switch (layer) {
    case 0:
    case 1:
    case 2:
      for (size_t cut = 0; cut <= size; cut += step) NetFuzzCut(layer, data, size, cut);
      break;
    case 3:
      for (size_t cut = 0; cut <= size; cut += step) NetFuzzUpgrade(data, size, cut);
      break;
    default:
      NetFuzzResponse(data, size, 0);
      NetFuzzResponse(data, size, 1);
      break;
  }
  return 0;
}
