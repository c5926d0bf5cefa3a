// Fuzz target of received datagrams and packets: any bytes go through reliable UDP's
// checks (never read past their end, never delivered from beyond it) and through a
// server's handling of a connection awaiting its login, connected, or awaiting its
// WebSocket upgrade.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/rely.h"
#include "net/server.h"
#include "net/socket.h"
#include "run/async_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t selector = data[0];
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);
  const int32_t length = int32_t(bytes.size());
  // Readers always hand over their receive buffer, never null, even for no bytes.
  bytes.reserve(1);
  uint8_t* p = bytes.data();
  if (selector < 128) {
    const int32_t from = Rely_Receive(3, p, length, "10.1.2.3", 4000 + (selector & 7));
    if (from != -1 && (from < 8 || from > length)) std::abort();
    Rely_Tick();
  } else {
    static const int32_t kStates[4] = {kClientAwaitingLogin, kClientConnected,
                                       kClientAwaitingUpgrade, kClientDisconnected};
    vxServer server((selector & 16) != 0);
    server.kind = (selector & 32) ? 6 : 0;
    auto* connection = new vxSocket(server.kind);
    connection->owningServer = &server;
    connection->clientState = kStates[selector & 3];
    connection->id = -1;
    // A connection the server drops is deleted by it.
    if (Server_OnPacket(&server, connection, p, length)) delete connection;
  }
  if (Rely_PeerCount() > kRelyMaxPeers) std::abort();
  Async_FreeAll();
  return 0;
}
