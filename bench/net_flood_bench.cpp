// Frames of the network pump under a flood from a Python peer on loopback, beside the same
// run without the flood: the slowest frame's pump time and whether an ordinary peer's
// numbered messages still arrive whole and in order. Floods: WebSocket pings at full speed
// (the peer reads the pongs) to a raw WebSocket server's connection and to a client
// socket; 400,000 pings sent at once; tiny framed packets at full speed to a raw stream
// server. Each run lasts two seconds of frames paced at 60 a second. Goal: the slowest
// frame under 50 ms under every flood. Then 200 peers that never read while this side
// sends to each: the memory the send queues hold.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/handshake.h"
#include "net/net_hooks.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "support/python_peer.h"
#include "support/websocket_peer.h"

namespace {

// After the lines that set MODE (none, pings, burst, packets), SIDE (server: the peer
// connects to our server; client: our socket connects to the peer), PORT (server side) and
// SECONDS, and the peers' common part. The ordinary messages are 64 bytes, the first four their
// number, one every 10 ms; on the server side they come on a second connection. Prints the port
// (client side; 1 on the server side) first, and at the end the number of ordinary messages sent.
const char* const kNetFloodPeer = R"(
WS = MODE != 'packets'
MASKED = SIDE == 'server'
def drain(c):
    try:
        while c.recv(1 << 16): pass
    except OSError: pass
def ordinary(i): return frame(2, body(i), MASKED) if WS else packet(i)
def connect(): return ws_connect(PORT) if WS else socket.create_connection(('127.0.0.1', PORT))
PING = frame(9, b'', MASKED)
BLOCK = PING * 2000 if WS else (struct.pack('<III', 0xDEADC0DE, 12, 1) + b'x') * 2000
sent = [0]
lock = threading.Lock()
def send_ordinary(c, until):
    nxt = time.time()
    while time.time() < until:
        with lock: c.sendall(ordinary(sent[0]))
        sent[0] += 1
        nxt += 0.01
        time.sleep(max(0, nxt - time.time()))
def flood(c, until):
    if MODE == 'burst':
        with lock: c.sendall(PING * 400000)
        return
    if MODE == 'none': return
    # A send still blocked when the run ends meets the closed connection.
    try:
        while time.time() < until:
            with lock: c.sendall(BLOCK)
    except OSError: pass
if SIDE == 'server':
    # The ordinary peer is a process of its own, so that the flood does not starve it.
    print(1, flush=True)
    until = time.time() + 0.2 + SECONDS
    child = os.fork()
    c = connect()
    threading.Thread(target=drain, args=(c,), daemon=True).start()
    time.sleep(max(0, until - SECONDS - time.time()))
    if child == 0:
        send_ordinary(c, until)
        print(sent[0], flush=True)
        time.sleep(3)
        os._exit(0)
    flood(c, until)
    os.waitpid(child, 0)
    raise SystemExit(0)
else:
    srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
    print(srv.getsockname()[1], flush=True)
    c = ws_accept(srv)
    threading.Thread(target=drain, args=(c,), daemon=True).start()
    time.sleep(0.2)
    until = time.time() + SECONDS
    t = threading.Thread(target=flood, args=(c, until)); t.start()
    send_ordinary(c, until); t.join()
print(sent[0], flush=True)
time.sleep(3)
)";

struct NetFloodOrdinary {
  std::map<int32_t, uint32_t> next;  // per socket id, the number awaited
  int received = 0;
  int wrong = 0;
};
NetFloodOrdinary g_netFloodOrdinary;

// Checks the ordinary messages (64 bytes); a flood's messages are only counted.
bool NetFloodPost(vxSocket* s, int32_t index, int32_t size) {
  const IBuffer* b = Buffer_Get(index);
  if (b && size == 64) {
    uint32_t n = 0;
    memcpy(&n, b->data, 4);
    bool whole = true;
    for (int k = 0; k < 60; ++k)
      whole = whole && b->data[4 + k] == uint8_t((n + uint32_t(k)) % 251);
    uint32_t& want = g_netFloodOrdinary.next[s->id];
    if (!whole || n != want) ++g_netFloodOrdinary.wrong;
    want = n + 1;
    ++g_netFloodOrdinary.received;
  }
  return false;
}

// A raw server of the kind on a free port in a new slot; null (the benchmark skipped)
// when it cannot listen.
vxServer* NetFloodServer(benchmark::State& state, int32_t kind, int32_t maxClients) {
  const int32_t slot = SocketSlot_Alloc();
  auto* server = new vxServer(true);
  g_SocketSlots[slot].server = server;
  if (Server_Create(server, kind, 0, maxClients, false) != 0) {
    state.SkipWithError("no server");
    return nullptr;
  }
  Server_SetId(server, slot);
  return server;
}

// range(0): 0 server side, 1 client side; range(1): 0 none, 1 pings, 2 burst, 3 packets
// (server side, plain stream).
void BM_NetFlood_SlowestFrame(benchmark::State& state) {
  static const char* const kModes[] = {"none", "pings", "burst", "packets"};
  const bool clientSide = state.range(0) == 1;
  const char* mode = kModes[state.range(1)];
  const int32_t kind = state.range(1) == 3 ? 0 : 6;
  constexpr double kSeconds = 2;
  const NetSocketHooks saved = g_NetSocketHooks;
  g_NetSocketHooks.PostData = NetFloodPost;
  double slowest = 0, total = 0, ordinaryOk = 1, frames = 0;
  for (auto _ : state) {
    SocketTable_Clear();
    g_netFloodOrdinary = NetFloodOrdinary{};
    int port = 0;
    if (!clientSide) {
      vxServer* server = NetFloodServer(state, kind, 8);
      if (!server) break;
      port = server->mainSocket->port;
    }
    kvtest::PythonPeer peer("MODE, SIDE, PORT, SECONDS = '" + std::string(mode) + "', '" +
                            (clientSide ? "client" : "server") + "', " + std::to_string(port) +
                            ", " + std::to_string(kSeconds) + kvtest::kWebSocketPeerHead +
                            kNetFloodPeer);
    if (peer.port() == 0) {
      state.SkipWithError("no peer");
      break;
    }
    if (clientSide) {
      const int32_t slot = SocketSlot_Alloc();
      auto* s = new vxSocket(6);
      s->id = slot;
      Socket_AllocReceiveBuffer(s, 65536);
      g_SocketSlots[slot].socket = s;
      if (ConnectWrap(s, "127.0.0.1", peer.port(), 0) != 0) {
        state.SkipWithError("no connection");
        break;
      }
    }
    // Frames at 60 a second while the peer runs, then until its last messages are in.
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(16667);
    const auto end = Clock::now() + std::chrono::milliseconds(int(kSeconds * 1000) + 400);
    auto next = Clock::now();
    while (Clock::now() < end) {
      const auto t0 = Clock::now();
      Network_Process();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      slowest = std::max(slowest, ms);
      total += ms;
      ++frames;
      next += frame;
      std::this_thread::sleep_until(next);
    }
    // The peer's count comes once its last sends are taken: the pump goes on meanwhile,
    // untimed.
    int sent = -1;
    for (int i = 0; i < 600 && (sent < 0 || g_netFloodOrdinary.received < sent); ++i) {
      Network_Process();
      if (const std::string said = peer.Printed(); sent < 0 && said.find('\n') != std::string::npos)
        sent = atoi(said.c_str());
      std::this_thread::sleep_for(frame);
    }
    if (sent <= 0 || g_netFloodOrdinary.received != sent || g_netFloodOrdinary.wrong != 0)
      ordinaryOk = 0;
    state.counters["ordinary_sent"] = sent;
    state.counters["ordinary_received"] = g_netFloodOrdinary.received;
    Network_FreeAll();
  }
  g_NetSocketHooks = saved;
  state.counters["slowest_ms"] = slowest;
  state.counters["mean_ms"] = frames > 0 ? total / frames : 0;
  state.counters["ordinary_whole_in_order"] = ordinaryOk;
}

BENCHMARK(BM_NetFlood_SlowestFrame)
    ->ArgNames({"client", "flood"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({0, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The peers that connect and never read, after the lines that set PORT and COUNT. Prints 1
// once all are in, then waits to be stopped.
const char* const kSilentPeers = R"(
import socket, time
cs = []
for _ in range(COUNT):
    c = socket.socket(); c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    c.connect(('127.0.0.1', PORT)); cs.append(c)
print(1, flush=True)
time.sleep(60)
)";

// The process's peak resident size so far, in KiB.
int64_t NetFloodPeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 200 peers that never read while this side sends each 256 KiB a frame for 600 frames
// (40 MiB to each, 7.8 GiB in all): what waits is held to the ceiling of all send queues
// (256 MiB), past which the longest queues are closed, and the process's peak grows by
// about that much rather than by what was sent.
void BM_NetSend_SilentPeers(benchmark::State& state) {
  constexpr int kPeers = 200;
  constexpr int kFrames = 600;
  constexpr int32_t kChunk = 64 << 10;
  std::vector<uint8_t> chunk(kChunk, 0x5a);
  const int64_t before = NetFloodPeakKb();
  int64_t mostQueued = 0, connected = 0, closed = 0;
  for (auto _ : state) {
    SocketTable_Clear();
    vxServer* server = NetFloodServer(state, 0, 256);
    if (!server) break;
    kvtest::PythonPeer peer("PORT, COUNT = " + std::to_string(server->mainSocket->port) + ", " +
                                std::to_string(kPeers) + kSilentPeers,
                            30);
    if (peer.port() == 0) {
      state.SkipWithError("no peers");
      break;
    }
    auto clients = [&] {
      std::vector<vxSocket*> open;
      for (int32_t i = 0; i < kSocketSlotCount; ++i)
        if (vxSocket* s = SocketSlot_Socket(i); s && s != server->mainSocket && Socket_IsOpen(s))
          open.push_back(s);
      return open;
    };
    for (int i = 0; i < 50 && int(clients().size()) < kPeers; ++i) Network_Process();
    connected = int64_t(clients().size());
    for (int frame = 0; frame < kFrames; ++frame) {
      for (vxSocket* s : clients())
        for (int n = 0; n < 4; ++n) Socket_SendPacket(s, chunk.data(), kChunk);
      Network_Process();
      mostQueued = std::max(mostQueued, g_NetSendQueued);
    }
    closed = connected - int64_t(clients().size());
    Network_FreeAll();
  }
  state.counters["peers"] = double(connected);
  state.counters["closed"] = double(closed);
  state.counters["most_queued_mib"] = double(mostQueued) / (1 << 20);
  state.counters["ceiling_mib"] = double(g_NetSendTotalLimit) / (1 << 20);
  state.counters["peak_growth_mib"] = double(NetFloodPeakKb() - before) / 1024;
}

BENCHMARK(BM_NetSend_SilentPeers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
