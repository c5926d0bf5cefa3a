// Packets over a loopback TCP pair: through the socket object's framing (send, read,
// reassembly and delivery to the data-event hook) against bare send and recv of the same
// bytes, in one run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "net/net_hooks.h"
#include "net/socket.h"
#include "net/socket_layer.h"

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

}  // namespace
