// Frames of the network pump under a flood from a Python peer on loopback, beside the same
// run without the flood: the slowest frame's pump time and whether an ordinary peer's
// numbered messages still arrive whole and in order. Floods: WebSocket pings at full speed
// (the peer reads the pongs) to a raw WebSocket server's connection and to a client
// socket; 400,000 pings sent at once; tiny framed packets at full speed to a raw stream
// server. Each run lasts two seconds of frames paced at 60 a second. Goal: the slowest
// frame under 50 ms under every flood. Then 200 peers that never read while this side
// sends to each: the memory the send queues hold, and beside them a peer that reads
// records of 8 MiB, which the ceiling of all queues must spare. One connection receiving
// 50 MB at 60 frames a second against a plain C frame loop (goal: at least 0.6 of it).
// Floods of 1-byte messages with their events fired and freed each frame (goal: frames
// under 50 ms, an ordinary peer's messages within 100 ms with one flooder, 250 ms with 20).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "net/net_events.h"
#include "net/net_hooks.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "run/async_events.h"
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
  double worstDelayMs = 0;
  int64_t floodMessages = 0;
};
NetFloodOrdinary g_netFloodOrdinary;

// Checks an ordinary message of 64 bytes from the socket: its number (the first four
// bytes) the one awaited, and from `patternAt` on the pattern of the number.
void NetFloodCheck(NetFloodOrdinary& o, int32_t id, const uint8_t* data, int patternAt) {
  uint32_t n = 0;
  memcpy(&n, data, 4);
  bool whole = true;
  for (int k = 0; k < 64 - patternAt; ++k)
    whole = whole && data[patternAt + k] == uint8_t((n + uint32_t(k)) % 251);
  uint32_t& want = o.next[id];
  if (!whole || n != want) ++o.wrong;
  want = n + 1;
  ++o.received;
}

// Checks the ordinary messages (64 bytes); a flood's messages are only counted.
bool NetFloodPost(vxSocket* s, int32_t index, int32_t size) {
  const IBuffer* b = Buffer_Get(index);
  if (b && size == 64) NetFloodCheck(g_netFloodOrdinary, s->id, b->data, 4);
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

// The open connections of the server, lowest slot first.
std::vector<vxSocket*> NetFloodOpenClients(const vxServer* server) {
  std::vector<vxSocket*> open;
  for (int32_t i = 0; i < kSocketSlotCount; ++i)
    if (vxSocket* s = SocketSlot_Socket(i); s && s != server->mainSocket && Socket_IsOpen(s))
      open.push_back(s);
  return open;
}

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
    auto clients = [&] { return NetFloodOpenClients(server); };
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

namespace {

// Sends `total` bytes of framed packets of `payload` bytes to the port as fast as the
// connection takes them (a blocking socket of its own thread).
void NetRateSend(int port, int64_t total, int32_t payload) {
  const NetHandle h = NetPlatform_Open(false);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(h, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    NetPlatform_Close(h);
    return;
  }
  constexpr int kPackets = 16;
  const int64_t each = int64_t(payload) + int64_t(kPacketHeaderSize);
  std::vector<uint8_t> block(size_t(each * kPackets), 0x33);
  for (int k = 0; k < kPackets; ++k) {
    const PacketHeader header{kPacketMagic, kPacketHeaderSize, uint32_t(payload)};
    memcpy(block.data() + k * each, &header, sizeof(header));
  }
  for (int64_t sent = 0; sent < total;) {
    const size_t want = size_t(std::min<int64_t>(int64_t(block.size()), total - sent));
    const ssize_t n = send(h, block.data(), want, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += n;
  }
  // The last bytes reach the reader before the connection closes.
  shutdown(h, SHUT_WR);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  NetPlatform_Close(h);
}

int64_t g_netRateBytes = 0;

bool NetRatePost(vxSocket*, int32_t, int32_t size) {
  g_netRateBytes += int64_t(size) + int64_t(kPacketHeaderSize);
  return false;
}

constexpr int32_t kNetRatePayload = 64 << 10;
// 50 MB in whole packets.
constexpr int64_t kNetRateTotal =
    (50'000'000 / (kNetRatePayload + 12) + 1) * (int64_t(kNetRatePayload) + 12);
const auto kNetRateFrame = std::chrono::microseconds(16667);

// MB a second at which a raw server's connection, read by the pump at 60 frames a
// second, receives kNetRateTotal bytes; 0 when it does not within 30 s.
double NetRateOurs(benchmark::State& state) {
  SocketTable_Clear();
  vxServer* server = NetFloodServer(state, 0, 4);
  if (!server) return 0;
  g_netRateBytes = 0;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::thread sender(NetRateSend, server->mainSocket->port, kNetRateTotal, kNetRatePayload);
  auto next = start;
  while (g_netRateBytes < kNetRateTotal && Clock::now() - start < std::chrono::seconds(30)) {
    Network_Process();
    next += kNetRateFrame;
    std::this_thread::sleep_until(next);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sender.join();
  Network_FreeAll();
  return g_netRateBytes >= kNetRateTotal ? double(kNetRateTotal) / seconds / 1e6 : 0;
}

// The same by a plain C frame loop: each frame reads everything that waits into one
// block, until the kernel has nothing.
double NetRatePlain() {
  const NetHandle listener = NetPlatform_Open(false);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    NetPlatform_Close(listener);
    return 0;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::thread sender(NetRateSend, int(ntohs(a.sin_port)), kNetRateTotal, kNetRatePayload);
  const NetHandle h = accept(listener, nullptr, nullptr);
  NetPlatform_SetNonBlocking(h, true);
  std::vector<uint8_t> block(256 << 10);
  int64_t got = 0;
  auto next = start;
  while (got < kNetRateTotal && Clock::now() - start < std::chrono::seconds(30)) {
    for (;;) {
      const ssize_t n = recv(h, block.data(), block.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      got += n;
    }
    next += kNetRateFrame;
    std::this_thread::sleep_until(next);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sender.join();
  NetPlatform_Close(h);
  NetPlatform_Close(listener);
  return got >= kNetRateTotal ? double(kNetRateTotal) / seconds / 1e6 : 0;
}

// One connection receiving 50 MB in packets of 64 KiB at 60 frames a second: through a
// raw server read by the network pump, and through a plain C frame loop, alternately in
// the same run (five of each, medians). Goal: ours at least 0.6 of the C loop.
void BM_NetPump_OneConnectionRate(benchmark::State& state) {
  const NetSocketHooks saved = g_NetSocketHooks;
  g_NetSocketHooks.PostData = NetRatePost;
  std::vector<double> ours, plain;
  for (auto _ : state) {
    for (int k = 0; k < 5; ++k) {
      ours.push_back(NetRateOurs(state));
      plain.push_back(NetRatePlain());
    }
  }
  g_NetSocketHooks = saved;
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double o = median(ours), p = median(plain);
  state.counters["ours_mb_s"] = o;
  state.counters["plain_c_mb_s"] = p;
  state.counters["ratio"] = p > 0 ? o / p : 0;
  state.counters["ours_min_mb_s"] = ours.empty() ? 0 : *std::min_element(ours.begin(), ours.end());
}

BENCHMARK(BM_NetPump_OneConnectionRate)->Iterations(1)->Unit(benchmark::kMillisecond);

// After the lines that set WS (WebSocket frames, else framed packets), PORT, FLOODERS and
// SECONDS: FLOODERS connections that send 1-byte messages at full speed, and an ordinary
// peer (a process of its own) sending a numbered, timed message of 64 bytes every 10 ms
// (the number, the send time, then a pattern of the number). Prints 1 first and at the
// end the number of ordinary messages sent.
const char* const kNetTinyPeer = R"(
def tiny_body(i): return struct.pack('<Id', i, time.time()) + bytes((i + k) % 251 for k in range(52))
def tiny(i):
    b = tiny_body(i)
    return frame(2, b, True) if WS else struct.pack('<III', 0xDEADC0DE, 12, 64) + b
def connect():
    return ws_connect(PORT) if WS else socket.create_connection(('127.0.0.1', PORT))
BLOCK = frame(2, b'x', True) * 4000 if WS else (struct.pack('<III', 0xDEADC0DE, 12, 1) + b'x') * 4000
print(1, flush=True)
until = time.time() + 0.3 + SECONDS
child = os.fork()
if child == 0:
    c = connect()
    time.sleep(max(0, until - SECONDS - time.time()))
    sent, nxt = 0, time.time()
    while time.time() < until:
        c.sendall(tiny(sent)); sent += 1
        nxt += 0.01
        time.sleep(max(0, nxt - time.time()))
    print(sent, flush=True)
    time.sleep(3)
    os._exit(0)
cs = [connect() for _ in range(FLOODERS)]
def flood(c):
    try:
        while time.time() < until: c.sendall(BLOCK)
    except OSError: pass
time.sleep(max(0, until - SECONDS - time.time()))
ts = [threading.Thread(target=flood, args=(c,)) for c in cs]
for t in ts: t.start()
for t in ts: t.join()
os.waitpid(child, 0)
)";

NetFloodOrdinary g_netTiny;

// Checks and times the ordinary messages, then posts every message's event as the
// network module does; the frame's asynchronous stage fires them.
bool NetTinyPost(vxSocket* s, int32_t index, int32_t size) {
  const IBuffer* b = Buffer_Get(index);
  if (b && size == 64) {
    NetFloodCheck(g_netTiny, s->id, b->data, 12);
    double sentAt = 0;
    memcpy(&sentAt, b->data + 4, 8);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    g_netTiny.worstDelayMs = std::max(g_netTiny.worstDelayMs, (now - sentAt) * 1000);
  } else {
    ++g_netTiny.floodMessages;
  }
  return NetEvent_Data(s->id, index, size);
}

// Floods of 1-byte messages to a raw server, each message a buffer, an event and its map
// fired and freed by the frame's asynchronous stage, beside an ordinary peer; frames
// paced at 60 a second for three seconds. range(0): 0 framed packets, 1 WebSocket binary
// frames; range(1): flooders. Counters: the slowest frame (pump and asynchronous stage)
// and pump, the ordinary peer's worst delay (send to delivery) and whether its messages
// came whole and in order, the flood's messages a second and the frames' time a message.
// Goal: slowest frame under 50 ms, worst delay under 100 ms with one flooder and 250 ms
// with 20.
void BM_NetFlood_Tiny(benchmark::State& state) {
  const bool ws = state.range(0) == 1;
  const int flooders = int(state.range(1));
  constexpr double kSeconds = 3;
  const NetSocketHooks saved = g_NetSocketHooks;
  g_NetSocketHooks.PostData = NetTinyPost;
  double slowestFrame = 0, slowestPump = 0, total = 0, frames = 0, ordinaryOk = 1;
  for (auto _ : state) {
    SocketTable_Clear();
    g_netTiny = NetFloodOrdinary{};
    vxServer* server = NetFloodServer(state, ws ? 6 : 0, 32);
    if (!server) break;
    kvtest::PythonPeer peer(
        std::string("WS, PORT, FLOODERS, SECONDS = ") + (ws ? "True" : "False") + ", " +
        std::to_string(server->mainSocket->port) + ", " + std::to_string(flooders) + ", " +
        std::to_string(kSeconds) + kvtest::kWebSocketPeerHead + kNetTinyPeer);
    if (peer.port() == 0) {
      state.SkipWithError("no peer");
      break;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(int(kSeconds * 1000) + 500);
    auto next = Clock::now();
    while (Clock::now() < end) {
      const auto t0 = Clock::now();
      Network_Process();
      const auto t1 = Clock::now();
      Async_ProcessRequests();
      const auto t2 = Clock::now();
      slowestPump =
          std::max(slowestPump, std::chrono::duration<double, std::milli>(t1 - t0).count());
      const double ms = std::chrono::duration<double, std::milli>(t2 - t0).count();
      slowestFrame = std::max(slowestFrame, ms);
      total += ms;
      ++frames;
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    int sent = -1;
    for (int i = 0; i < 600 && (sent < 0 || g_netTiny.received < sent); ++i) {
      Network_Process();
      Async_ProcessRequests();
      if (const std::string said = peer.Printed(); sent < 0 && said.find('\n') != std::string::npos)
        sent = atoi(said.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    if (sent <= 0 || g_netTiny.received != sent || g_netTiny.wrong != 0) ordinaryOk = 0;
    state.counters["ordinary_sent"] = sent;
    state.counters["ordinary_received"] = g_netTiny.received;
    Network_FreeAll();
    Async_ProcessRequests();
  }
  g_NetSocketHooks = saved;
  state.counters["slowest_frame_ms"] = slowestFrame;
  state.counters["slowest_pump_ms"] = slowestPump;
  state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0;
  state.counters["worst_delay_ms"] = g_netTiny.worstDelayMs;
  state.counters["ordinary_whole_in_order"] = ordinaryOk;
  state.counters["flood_msgs_per_s"] = double(g_netTiny.floodMessages) / kSeconds;
  // The frames' time (pump and asynchronous stage) per message they handled.
  const double messages = double(g_netTiny.floodMessages + g_netTiny.received);
  state.counters["frame_us_per_msg"] = messages > 0 ? total * 1000 / messages : 0;
}

BENCHMARK(BM_NetFlood_Tiny)
    ->ArgNames({"ws", "flooders"})
    ->Args({0, 1})
    ->Args({0, 20})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// 200 peers that never read, sent 16 KiB a frame each, and one that reads everything
// (through a kernel buffer of 256 KiB), sent a record of 8 MiB every half second (a level, a
// save), for twenty records at 60 frames a second: once the kernel's buffers are full the
// silent peers' queues reach the ceiling of all send queues (256 MiB), each far smaller
// than what waits of a record.
// Goal: the reader is never closed and reads every record whole; the silent peers are the
// ones closed.
void BM_NetSend_ReaderBesideSilentPeers(benchmark::State& state) {
  constexpr int kPeers = 200;
  constexpr int kRecords = 20;
  constexpr int32_t kRecord = 8 << 20;
  constexpr int32_t kChunk = 16 << 10;
  std::vector<uint8_t> chunk(kChunk, 0x5a), record(kRecord);
  double readerClosed = 1, recordsWhole = 0, silentClosed = 0, bad = 1;
  for (auto _ : state) {
    SocketTable_Clear();
    vxServer* server = NetFloodServer(state, 0, 256);
    if (!server) break;
    kvtest::PythonPeer peer(
        kvtest::ReaderBesideSilentPeers(server->mainSocket->port, kPeers, kRecord, 256 << 10), 30);
    if (peer.port() == 0) {
      state.SkipWithError("no peers");
      break;
    }
    auto clients = [&] { return NetFloodOpenClients(server); };
    for (int i = 0; i < 100 && int(clients().size()) < kPeers + 1; ++i) {
      Network_Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<vxSocket*> all = clients();
    if (all.size() != size_t(kPeers) + 1) {
      state.SkipWithError("peers missing");
      break;
    }
    // The reader connected first: the lowest slot.
    vxSocket* reader = all.front();
    const int32_t readerId = reader->id;
    const auto frame = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    int records = 0;
    for (int f = 0; f < kRecords * 30; ++f) {
      if (f % 30 == 0 && SocketSlot_Socket(readerId) == reader && Socket_IsOpen(reader)) {
        memset(record.data(), records % 251, record.size());
        memcpy(record.data(), &records, 4);
        Socket_SendPacket(reader, record.data(), kRecord);
        ++records;
      }
      for (vxSocket* s : clients())
        if (s != reader) Socket_SendPacket(s, chunk.data(), kChunk);
      Network_Process();
      next += frame;
      std::this_thread::sleep_until(next);
    }
    // The reader's last record goes before its connection is closed.
    for (int i = 0; i < 300 && SocketSlot_Socket(readerId) == reader &&
                    reader->sendQueue.end > reader->sendQueue.start;
         ++i) {
      Network_Process();
      std::this_thread::sleep_for(frame);
    }
    const std::vector<vxSocket*> open = clients();
    readerClosed = std::find(open.begin(), open.end(), reader) == open.end() ? 1 : 0;
    silentClosed = double(kPeers - (int(open.size()) - (readerClosed ? 0 : 1)));
    Network_FreeAll();
    int whole = 0, broken = 0;
    sscanf(peer.Finish(20).c_str(), "%d %d", &whole, &broken);
    recordsWhole = whole;
    bad = broken;
    state.counters["records_sent"] = records;
  }
  state.counters["reader_closed"] = readerClosed;
  state.counters["records_read_whole"] = recordsWhole;
  state.counters["records_broken"] = bad;
  state.counters["silent_closed"] = silentClosed;
}

BENCHMARK(BM_NetSend_ReaderBesideSilentPeers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
