// Packets over a loopback TCP pair: through the socket object's framing (send, read,
// reassembly and delivery to the data-event hook) against bare send and recv of the same
// bytes; packets through a server and its client, and reliable datagrams acknowledged,
// each by the network pump, against bare datagrams and answers, in one run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_hooks.h"
#include "net/rely.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"

namespace {

int g_netBenchDelivered = 0;

// A connected pair: `client` made by connecting, `server` the accepted end.
struct NetBenchPair {
  NetBenchPair() : listener(0) {
    Socket_OpenServerSocket(&listener);
    Socket_BindAny(&listener, 0);
    Socket_Listen(&listener, 1);
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    getsockname(listener.handle, reinterpret_cast<sockaddr*>(&a), &length);
    client = std::make_unique<vxSocket>(0);
    Socket_ConnectRaw(client.get(), "127.0.0.1", ntohs(a.sin_port));
    NetPlatform_Wait(listener.handle, true, false, 5000);
    server = std::make_unique<vxSocket>(Socket_Accept(&listener), 0, false);
    Socket_AllocReceiveBuffer(server.get(), 65536);
  }
  bool ok() const { return client->handle != kNetNoHandle && server->handle != kNetNoHandle; }
  vxSocket listener;
  std::unique_ptr<vxSocket> client;
  std::unique_ptr<vxSocket> server;
};

// range(0): payload bytes of each packet.
void BM_NetTcp_Ours(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  NetBenchPair pair;
  if (!pair.ok()) {
    state.SkipWithError("no loopback pair");
    return;
  }
  const NetSocketHooks saved = g_NetSocketHooks;
  // Counts the event and leaves the buffer to be freed, as an unclaimed event would be.
  g_NetSocketHooks.PostData = [](vxSocket*, int32_t, int32_t) {
    ++g_netBenchDelivered;
    return false;
  };
  const std::string payload(size_t(size), 'p');
  for (auto _ : state) {
    const int before = g_netBenchDelivered;
    Socket_SendPacket(pair.client.get(), payload.data(), size);
    while (g_netBenchDelivered == before) {
      NetPlatform_Wait(pair.server->handle, true, false, 1000);
      Socket_ReadPackets(pair.server.get());
    }
  }
  g_NetSocketHooks = saved;
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (int64_t(size) + 12));
}

void BM_NetTcp_Raw(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0)) + 12;
  NetBenchPair pair;
  if (!pair.ok()) {
    state.SkipWithError("no loopback pair");
    return;
  }
  std::vector<char> out(size_t(size), 'p'), in(size_t(size) + 65536);
  for (auto _ : state) {
    send(pair.client->handle, out.data(), out.size(), MSG_NOSIGNAL);
    int64_t got = 0;
    while (got < size) {
      const ssize_t n = recv(pair.server->handle, in.data(), in.size(), 0);
      if (n <= 0) break;
      got += n;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}

BENCHMARK(BM_NetTcp_Ours)->Arg(64)->Arg(65536);
BENCHMARK(BM_NetTcp_Raw)->Arg(64)->Arg(65536);

int NetBenchPort(NetHandle h) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  getsockname(h, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// Counts deliveries, freeing each buffer as an unclaimed event would be.
NetSocketHooks NetBenchCountDeliveries() {
  const NetSocketHooks saved = g_NetSocketHooks;
  g_NetSocketHooks.PostData = [](vxSocket*, int32_t, int32_t) {
    ++g_netBenchDelivered;
    return false;
  };
  return saved;
}

// A 64-byte packet from a client to a raw server's connection, read by the pump.
void BM_NetServer_Ours(benchmark::State& state) {
  SocketTable_Clear();
  const int32_t slot = SocketSlot_Alloc();
  auto* server = new vxServer(true);
  g_SocketSlots[slot].server = server;
  if (Server_Create(server, 0, 0, 4, false) != 0) {
    state.SkipWithError("no server");
    FreeSocket(slot);
    return;
  }
  Server_SetId(server, slot);
  vxSocket client(0);
  Socket_ConnectRaw(&client, "127.0.0.1", server->mainSocket->port);
  while (server->clientCount == 0) Network_Process();
  const NetSocketHooks saved = NetBenchCountDeliveries();
  const std::string payload(64, 'p');
  for (auto _ : state) {
    const int before = g_netBenchDelivered;
    Socket_SendPacket(&client, payload.data(), 64);
    while (g_netBenchDelivered == before) Network_Process();
  }
  g_NetSocketHooks = saved;
  Network_FreeAll();
  state.SetItemsProcessed(state.iterations());
}

int64_t g_netBenchClock = 0;

// A 64-byte reliable datagram delivered and its acknowledgement back; the clock moves a
// second and a little per pump, so every pass flushes acknowledgements.
void BM_NetRely_Ours(benchmark::State& state) {
  SocketTable_Clear();
  Rely_Reset();
  int32_t ends[2];
  for (int32_t& e : ends) {
    e = SocketSlot_Alloc();
    auto* s = new vxSocket(1);
    s->id = e;
    s->reliableUdp = true;
    Socket_AllocReceiveBuffer(s, 65536);
    Socket_CreateHandle(s);
    Socket_BindAny(s, 0);
    g_SocketSlots[e].socket = s;
  }
  const int port = NetBenchPort(g_SocketSlots[ends[1]].socket->handle);
  const int32_t buffer = Buffer_Create(64, 1, 1);
  const NetSocketHooks saved = NetBenchCountDeliveries();
  int64_t (*savedClock)() = g_RelyClock;
  g_RelyClock = [] { return g_netBenchClock; };
  for (auto _ : state) {
    const int before = g_netBenchDelivered;
    Network_SendUdp(ends[0], "127.0.0.1", port, buffer, 64, true);
    while (g_netBenchDelivered == before || Rely_PendingCount() > 0) {
      g_netBenchClock += 1100000;
      Network_Process();
    }
  }
  g_RelyClock = savedClock;
  g_NetSocketHooks = saved;
  Buffer_Free(buffer);
  Network_FreeAll();
  state.SetItemsProcessed(state.iterations());
}

// The same exchange by bare calls: a 76-byte datagram one way, a 16-byte answer back.
void BM_NetUdp_Raw(benchmark::State& state) {
  NetHandle a = NetPlatform_Open(true), b = NetPlatform_Open(true);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(a, reinterpret_cast<sockaddr*>(&any), sizeof(any));
  bind(b, reinterpret_cast<sockaddr*>(&any), sizeof(any));
  sockaddr_in toA = any, toB = any;
  toA.sin_port = htons(uint16_t(NetBenchPort(a)));
  toB.sin_port = htons(uint16_t(NetBenchPort(b)));
  std::vector<char> datagram(76, 'p'), answer(16, 'a'), in(65536);
  for (auto _ : state) {
    sendto(a, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&toB), sizeof(toB));
    recvfrom(b, in.data(), in.size(), 0, nullptr, nullptr);
    sendto(b, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&toA), sizeof(toA));
    recvfrom(a, in.data(), in.size(), 0, nullptr, nullptr);
  }
  NetPlatform_Close(a);
  NetPlatform_Close(b);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_NetServer_Ours);
BENCHMARK(BM_NetRely_Ours);
BENCHMARK(BM_NetUdp_Raw);

}  // namespace
