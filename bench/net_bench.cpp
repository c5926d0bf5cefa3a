// Packets over a loopback TCP pair: through the socket object's framing (send, read,
// reassembly and delivery to the data-event hook) against a C pair framing the same
// packets with bare send and recv; packets through a server and its client, and reliable datagrams
// acknowledged, each by the network pump, against bare datagrams and answers, in one run; and
// BM_Net_RatioToPeers, the ratios to the C pair and to a Python program doing the same (for
// the reliable datagrams, to a C program beside the Python one).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/crc32.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_events.h"
#include "net/net_hooks.h"
#include "net/rely.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "run/async_events.h"

namespace {

int g_netBenchDelivered = 0;
// While set, each delivered buffer is compared with it and a difference counted.
const std::string* g_netBenchExpected = nullptr;
int g_netBenchWrong = 0;

// Counts deliveries, freeing each buffer as an unclaimed event would be.
NetSocketHooks NetBenchCountDeliveries() {
  const NetSocketHooks saved = g_NetSocketHooks;
  g_NetSocketHooks.PostData = [](vxSocket*, int32_t index, int32_t size) {
    ++g_netBenchDelivered;
    if (g_netBenchExpected) {
      const IBuffer* b = Buffer_Get(index);
      if (!b || size_t(size) != g_netBenchExpected->size() ||
          memcmp(b->data, g_netBenchExpected->data(), size_t(size)) != 0)
        ++g_netBenchWrong;
    }
    return false;
  };
  return saved;
}

int NetBenchPort(NetHandle h) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  getsockname(h, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A connected pair: `client` made by connecting, `server` the accepted end.
struct NetBenchPair {
  NetBenchPair() : listener(0) {
    Socket_OpenServerSocket(&listener);
    Socket_BindAny(&listener, 0);
    Socket_Listen(&listener, 1);
    client = std::make_unique<vxSocket>(0);
    Socket_ConnectRaw(client.get(), "127.0.0.1", NetBenchPort(listener.handle));
    NetPlatform_Wait(listener.handle, true, false, 5000);
    server = std::make_unique<vxSocket>(Socket_Accept(&listener), 0, false);
    Socket_AllocReceiveBuffer(server.get(), 65536);
  }
  bool ok() const { return client->handle != kNetNoHandle && server->handle != kNetNoHandle; }
  vxSocket listener;
  std::unique_ptr<vxSocket> client;
  std::unique_ptr<vxSocket> server;
};

// Each exchange below is set up once and run one packet at a time; ok() false when the
// loopback could not be set up.

// A framed packet through the socket object: sent, read, reassembled and delivered.
struct NetBenchTcpOurs {
  explicit NetBenchTcpOurs(int32_t size) : payload(size_t(size), 'p') {}
  ~NetBenchTcpOurs() { g_NetSocketHooks = saved; }
  bool ok() const { return pair.ok(); }
  // Read as the pump reads, waiting only when nothing has come yet.
  void One() {
    const int before = g_netBenchDelivered;
    Socket_SendPacket(pair.client.get(), payload.data(), int32_t(payload.size()));
    for (;;) {
      Socket_ReadPackets(pair.server.get());
      if (g_netBenchDelivered != before) break;
      NetPlatform_Wait(pair.server->handle, true, false, 1000);
    }
  }
  NetBenchPair pair;
  const std::string payload;
  const NetSocketHooks saved = NetBenchCountDeliveries();
};

// Receives exactly `length` bytes, blocking; false when the connection ends first.
bool NetBenchRecvAll(NetHandle h, uint8_t* into, size_t length) {
  while (length > 0) {
    const ssize_t n = recv(h, into, length, 0);
    if (n <= 0) return false;
    into += n;
    length -= size_t(n);
  }
  return true;
}

// The same packets by bare send and recv: the plain C socket pair, framing as the socket
// object does. The header and payload go in one send; the reading end blocks in recv for
// the header, checks it and reads the payload into a block of its own, which the next
// packet's replaces (as a script frees its buffer).
struct NetBenchTcpRaw {
  explicit NetBenchTcpRaw(int32_t size) : payload(size_t(size), 'p') {
    const PacketHeader header{kPacketMagic, kPacketHeaderSize, uint32_t(size)};
    out.resize(sizeof(header) + payload.size());
    memcpy(out.data(), &header, sizeof(header));
    memcpy(out.data() + sizeof(header), payload.data(), payload.size());
    NetPlatform_SetNonBlocking(pair.server->handle, false);
  }
  ~NetBenchTcpRaw() { free(body); }
  bool ok() const { return pair.ok(); }
  void One() {
    send(pair.client->handle, out.data(), out.size(), MSG_NOSIGNAL);
    uint8_t head[kPacketHeaderSize];
    bodySize = 0;
    if (!NetBenchRecvAll(pair.server->handle, head, sizeof(head))) return;
    uint32_t words[3];
    memcpy(words, head, sizeof(words));
    if (words[0] != kPacketMagic || words[1] != kPacketHeaderSize || words[2] > kNetPacketLimit)
      return;
    free(body);
    body = static_cast<uint8_t*>(malloc(size_t(words[2]) + 1));
    if (body && NetBenchRecvAll(pair.server->handle, body, words[2])) bodySize = words[2];
  }
  // The payload of the last packet read, as the scripts would have it.
  bool Delivered(const std::string& expected) const {
    return body && bodySize == expected.size() && memcmp(body, expected.data(), bodySize) == 0;
  }
  NetBenchPair pair;
  const std::string payload;
  std::vector<char> out;
  uint8_t* body = nullptr;
  size_t bodySize = 0;
};

// A 64-byte packet from a client to a raw server's connection, read by the pump.
struct NetBenchServerOurs {
  NetBenchServerOurs() : payload(64, 'p'), client(0) {
    SocketTable_Clear();
    const int32_t slot = SocketSlot_Alloc();
    server = new vxServer(true);
    g_SocketSlots[slot].server = server;
    if (Server_Create(server, 0, 0, 4, false) != 0) return;
    Server_SetId(server, slot);
    Socket_ConnectRaw(&client, "127.0.0.1", server->mainSocket->port);
    for (int i = 0; i < 100000 && server->clientCount == 0; ++i) Network_Process();
    ready = server->clientCount > 0;
  }
  ~NetBenchServerOurs() {
    g_NetSocketHooks = saved;
    Network_FreeAll();
  }
  bool ok() const { return ready; }
  void One() {
    const int before = g_netBenchDelivered;
    Socket_SendPacket(&client, payload.data(), 64);
    while (g_netBenchDelivered == before) Network_Process();
  }
  const std::string payload;
  vxServer* server = nullptr;
  vxSocket client;
  bool ready = false;
  const NetSocketHooks saved = NetBenchCountDeliveries();
};

// A reliable-UDP socket of the table, bound to a loopback port of its own.
int32_t NetBenchRelySocket() {
  const int32_t e = SocketSlot_Alloc();
  auto* s = new vxSocket(1);
  s->id = e;
  s->reliableUdp = true;
  Socket_AllocReceiveBuffer(s, 65536);
  Socket_CreateHandle(s);
  Socket_BindAny(s, 0);
  g_SocketSlots[e].socket = s;
  return e;
}

int64_t g_netBenchClock = 0;

// A 64-byte reliable datagram delivered and its acknowledgement back; the clock moves a
// second and a little per pump, so every pass flushes acknowledgements.
struct NetBenchRelyOurs {
  NetBenchRelyOurs() : payload(64, 'p') {
    SocketTable_Clear();
    Rely_Reset();
    for (int32_t& e : ends) e = NetBenchRelySocket();
    port = NetBenchPort(g_SocketSlots[ends[1]].socket->handle);
    buffer = Buffer_Create(64, 1, 1);
    Buffer_Get(buffer)->WriteData(payload.data(), 1, 64);
    g_RelyClock = [] { return g_netBenchClock; };
  }
  ~NetBenchRelyOurs() {
    g_RelyClock = savedClock;
    g_NetSocketHooks = saved;
    Buffer_Free(buffer);
    Network_FreeAll();
  }
  bool ok() const { return port > 0; }
  void One() {
    const int before = g_netBenchDelivered;
    Network_SendUdp(ends[0], "127.0.0.1", port, buffer, 64, true);
    while (g_netBenchDelivered == before || Rely_PendingCount() > 0) {
      g_netBenchClock += 1100000;
      Network_Process();
    }
  }
  const std::string payload;
  int32_t ends[2] = {};
  int port = 0;
  int32_t buffer = -1;
  int64_t (*savedClock)() = g_RelyClock;
  const NetSocketHooks saved = NetBenchCountDeliveries();
};

// The same exchange by bare calls: a 76-byte datagram one way, a 16-byte answer back.
struct NetBenchUdpRaw {
  NetBenchUdpRaw() : a(NetPlatform_Open(true)), b(NetPlatform_Open(true)) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(a, reinterpret_cast<sockaddr*>(&any), sizeof(any));
    bind(b, reinterpret_cast<sockaddr*>(&any), sizeof(any));
    toA = toB = any;
    toA.sin_port = htons(uint16_t(NetBenchPort(a)));
    toB.sin_port = htons(uint16_t(NetBenchPort(b)));
  }
  ~NetBenchUdpRaw() {
    NetPlatform_Close(a);
    NetPlatform_Close(b);
  }
  bool ok() const { return a != kNetNoHandle && b != kNetNoHandle; }
  void One() {
    sendto(a, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&toB), sizeof(toB));
    recvfrom(b, in.data(), in.size(), 0, nullptr, nullptr);
    sendto(b, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&toA), sizeof(toA));
    recvfrom(a, in.data(), in.size(), 0, nullptr, nullptr);
  }
  NetHandle a, b;
  sockaddr_in toA{}, toB{};
  std::vector<char> datagram = std::vector<char>(76, 'p'), answer = std::vector<char>(16, 'a'),
                    in = std::vector<char>(65536);
};

template <typename Exchange, typename... Args>
void NetBenchRun(benchmark::State& state, int64_t bytes, Args... args) {
  Exchange exchange(args...);
  if (!exchange.ok()) {
    state.SkipWithError("no loopback exchange");
    return;
  }
  for (auto _ : state) exchange.One();
  state.SetItemsProcessed(state.iterations());
  if (bytes > 0) state.SetBytesProcessed(state.iterations() * bytes);
}

// range(0): payload bytes of each packet.
void BM_NetTcp_Ours(benchmark::State& state) {
  NetBenchRun<NetBenchTcpOurs>(state, state.range(0) + 12, int32_t(state.range(0)));
}
void BM_NetTcp_Raw(benchmark::State& state) {
  NetBenchRun<NetBenchTcpRaw>(state, state.range(0) + 12, int32_t(state.range(0)));
}
void BM_NetServer_Ours(benchmark::State& state) {
  NetBenchRun<NetBenchServerOurs>(state, 0);
}
void BM_NetRely_Ours(benchmark::State& state) {
  NetBenchRun<NetBenchRelyOurs>(state, 0);
}
void BM_NetUdp_Raw(benchmark::State& state) {
  NetBenchRun<NetBenchUdpRaw>(state, 0);
}

BENCHMARK(BM_NetTcp_Ours)->Arg(64)->Arg(65536);
BENCHMARK(BM_NetTcp_Raw)->Arg(64)->Arg(65536);
BENCHMARK(BM_NetServer_Ours);
BENCHMARK(BM_NetRely_Ours);
BENCHMARK(BM_NetUdp_Raw);

// The Python peer: the same exchanges written as a Python program would write them, one
// process, timing itself after a checked first exchange. Modes: "stream" (a framed packet
// sent with sendall, its header and then its payload read into buffers of their own),
// "server" (the same, each read waiting in select as a polling server does) and "rely" (a
// checksummed datagram with its id, acknowledged by a checksummed answer, the sender forgetting the
// acknowledged id). Prints the nanoseconds an exchange.
const char* const kNetBenchPythonPeer = R"(
import select, socket, struct, sys, time, zlib
mode, size, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
HEAD = struct.Struct('<III')
payload = b'p' * size
def crc(b): return zlib.crc32(b) ^ 0xFFFFFFFF
if mode in ('stream', 'server'):
    l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1)
    c = socket.create_connection(l.getsockname()); s, _ = l.accept()
    for k in (c, s): k.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    wait = mode == 'server'
    head = bytearray(12)
    def fill(view):
        while view:
            if wait: select.select([s], [], [], 1)
            n = s.recv_into(view)
            if n == 0: sys.exit(1)
            view = view[n:]
    def one():
        c.sendall(HEAD.pack(0xDEADC0DE, 12, len(payload)) + payload)
        fill(memoryview(head))
        magic, size, n = HEAD.unpack(head)
        if magic != 0xDEADC0DE or size != 12: sys.exit(1)
        body = bytearray(n)
        fill(memoryview(body))
        return body
else:
    a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); a.bind(('127.0.0.1', 0))
    b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); b.bind(('127.0.0.1', 0))
    to_b, to_a = b.getsockname(), a.getsockname()
    sent, seen, next_id = {}, set(), [1]
    def datagram(kind, ident, body):
        d = bytes(4) + bytes([kind, 0, 0, 0]) + struct.pack('<I', ident) + body
        return struct.pack('<I', crc(d[4:])) + d[4:]
    def one():
        ident = next_id[0]; next_id[0] += 1
        d = datagram(1, ident, payload); sent[ident] = d
        a.sendto(d, to_b)
        d, sender = b.recvfrom(65536)
        assert crc(d[4:]) == struct.unpack_from('<I', d)[0] and d[4] == 1
        got = struct.unpack_from('<I', d, 8)[0]; seen.add(got); body = d[12:]
        ack_id = next_id[0]; next_id[0] += 1
        b.sendto(datagram(2, ack_id, struct.pack('<I', got)), sender)
        d, _ = a.recvfrom(65536)
        assert crc(d[4:]) == struct.unpack_from('<I', d)[0] and d[4] == 2
        sent.pop(struct.unpack_from('<I', d, 12)[0])
        return body
if one() != payload: sys.exit(1)
t = time.perf_counter_ns()
for _ in range(count): one()
print((time.perf_counter_ns() - t) / count)
)";

// The peer's nanoseconds an exchange, or 0 when it did not run.
double NetBenchPython(const char* mode, int32_t size, int count) {
  static const std::string file = [] {
    const std::string path = "/tmp/kv_net_bench_peer_" + std::to_string(getpid()) + ".py";
    if (FILE* f = fopen(path.c_str(), "w")) {
      fputs(kNetBenchPythonPeer, f);
      fclose(f);
    }
    return path;
  }();
  const std::string command = "/usr/bin/python3 " + file + " " + mode + " " + std::to_string(size) +
                              " " + std::to_string(count);
  double ns = 0;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (fscanf(p, "%lf", &ns) != 1) ns = 0;
    if (pclose(p) != 0) ns = 0;
  }
  return ns;
}

// The nanoseconds an exchange over `count` exchanges, after one checked exchange: a
// delivery that differs from the payload makes it 0.
template <typename Exchange>
double NetBenchTime(Exchange& exchange, int count) {
  g_netBenchExpected = &exchange.payload;
  g_netBenchWrong = 0;
  exchange.One();
  g_netBenchExpected = nullptr;
  if (g_netBenchWrong != 0) return 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) exchange.One();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         count;
}

// The same for the C pair, whose first packet is checked likewise.
double NetBenchTimeRaw(NetBenchTcpRaw& exchange, int count) {
  exchange.One();
  if (!exchange.Delivered(exchange.payload)) return 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) exchange.One();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
         count;
}

// The plain C peer of the reliable exchange (bench/peers/net_rely_peer.c), a program of its
// own as the Python peer is: its nanoseconds an exchange, or 0 when it did not run.
double NetBenchRelyC(int32_t size, int count) {
  const std::string command =
      std::string(KV_BENCH_RELY_PEER) + " " + std::to_string(size) + " " + std::to_string(count);
  double ns = 0;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (fscanf(p, "%lf", &ns) != 1) ns = 0;
    if (pclose(p) != 0) ns = 0;
  }
  return ns;
}

double NetBenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The goals as one row: every iteration times each exchange of the project's side beside
// its peers back to back, which goes first alternating, so that both see the machine's
// load of the moment; the counters are the medians of the ratios, peer time over ours
// (above 1 means faster than the peer). Goals: at least 0.9 of Python's speed on every
// exchange, and 0.8 of the C pair's on 64 KiB packets.
void BM_Net_RatioToPeers(benchmark::State& state) {
  std::vector<double> tcpC, tcpPy, serverPy, relyPy, relyC;
  bool oursFirst = true;
  auto pairOff = [&](auto&& ours, auto&& peer, std::vector<double>& into) {
    double o = 0, p = 0;
    if (oursFirst) {
      o = ours();
      p = peer();
    } else {
      p = peer();
      o = ours();
    }
    if (o <= 0 || p <= 0) return false;
    into.push_back(p / o);
    return true;
  };
  for (auto _ : state) {
    bool ok = true;
    {
      NetBenchTcpOurs ours(65536);
      NetBenchTcpRaw raw(65536);
      ok = ok && ours.ok() && raw.ok();
      ok = ok && pairOff([&] { return NetBenchTime(ours, 3000); },
                         [&] { return NetBenchTimeRaw(raw, 3000); }, tcpC);
      ok = ok && pairOff([&] { return NetBenchTime(ours, 3000); },
                         [&] { return NetBenchPython("stream", 65536, 3000); }, tcpPy);
    }
    {
      NetBenchServerOurs ours;
      ok = ok && ours.ok() &&
           pairOff([&] { return NetBenchTime(ours, 5000); },
                   [&] { return NetBenchPython("server", 64, 5000); }, serverPy);
    }
    {
      NetBenchRelyOurs ours;
      ok = ok && ours.ok() &&
           pairOff([&] { return NetBenchTime(ours, 5000); },
                   [&] { return NetBenchPython("rely", 64, 5000); }, relyPy);
      ok = ok && pairOff([&] { return NetBenchTime(ours, 5000); },
                         [&] { return NetBenchRelyC(64, 5000); }, relyC);
    }
    if (!ok) {
      state.SkipWithError("an exchange or its peer failed");
      return;
    }
    oursFirst = !oursFirst;
  }
  // Each ratio's median and, with "_min", the lowest of the iterations.
  const std::pair<const char*, const std::vector<double>*> rows[] = {
      {"tcp64k_vs_c", &tcpC},
      {"tcp64k_vs_python", &tcpPy},
      {"server64_vs_python", &serverPy},
      {"rely64_vs_python", &relyPy},
      {"rely64_vs_c", &relyC}};
  for (const auto& [name, ratios] : rows) {
    state.counters[name] = NetBenchMedian(*ratios);
    state.counters[std::string(name) + "_min"] = *std::min_element(ratios->begin(), ratios->end());
  }
}

BENCHMARK(BM_Net_RatioToPeers)->Iterations(5)->Unit(benchmark::kMillisecond);

// A reliable data datagram with the id and a 32-byte payload, its checksum made.
std::vector<uint8_t> NetBenchRelyDatagram(uint32_t id) {
  std::vector<uint8_t> d(size_t(kRelyHeadSize) + 32, 'f');
  std::memset(d.data(), 0, size_t(kRelyHeadSize));
  d[4] = kRelyData;
  memcpy(d.data() + 8, &id, 4);
  const uint32_t crc = CRC32_Compute(d.data() + 4, int32_t(d.size()) - 4);
  memcpy(d.data(), &crc, 4);
  return d;
}

// The heap's bytes in use, the large blocks it maps on their own included.
size_t NetBenchHeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// One sender's 1.5 million reliable datagrams with fresh ids, 22,000 a second on the
// reliable-UDP clock (the rate of the fastest flood seen), each checked as the pump checks
// what it reads. Counters: the slowest check in milliseconds, the heap the checks left in
// use and the bytes of the sender records, both in MiB.
void BM_NetRely_IdStore(benchmark::State& state) {
  for (auto _ : state) {
    Rely_Reset();
    int64_t (*const savedClock)() = g_RelyClock;
    g_RelyClock = [] { return g_netBenchClock; };
    const size_t heapBefore = NetBenchHeapInUse();
    double slowest = 0;
    int64_t delivered = 0;
    for (uint32_t id = 1; id <= 1500000; ++id) {
      g_netBenchClock += 45;
      const std::vector<uint8_t> d = NetBenchRelyDatagram(id);
      const auto t0 = std::chrono::steady_clock::now();
      // A socket id that names no socket: the acknowledgements go nowhere.
      if (Rely_Receive(1023, d.data(), int32_t(d.size()), "127.0.0.1", 5000) == kRelyHeadSize)
        ++delivered;
      slowest = std::max(
          slowest,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["heap_mib"] = double(NetBenchHeapInUse() - heapBefore) / (1 << 20);
    state.counters["record_mib"] = double(Rely_RecordBytes()) / (1 << 20);
    state.counters["delivered"] = double(delivered);
    Rely_Reset();
    g_RelyClock = savedClock;
  }
}

BENCHMARK(BM_NetRely_IdStore)->Iterations(1)->Unit(benchmark::kMillisecond);

// An acknowledgement of 16,000 ids that nothing waits for, its checksum made.
std::vector<uint8_t> NetBenchRelyForgedAck() {
  std::vector<uint8_t> d(size_t(kRelyHeadSize) + 16000 * 4, 0);
  d[4] = kRelyAck;
  for (uint32_t k = 0; k < 16000; ++k) {
    const uint32_t id = 0x80000000u + k;
    memcpy(d.data() + kRelyHeadSize + k * 4, &id, 4);
  }
  const uint32_t crc = CRC32_Compute(d.data() + 4, int32_t(d.size()) - 4);
  memcpy(d.data(), &crc, 4);
  return d;
}

// A thread sending to a port as fast as the kernel takes it, for three seconds, from 1000
// source ports in turn: reliable data datagrams with ids never used before, or (acks true)
// acknowledgements of 16,000 ids each.
struct NetBenchRelyFlood {
  NetBenchRelyFlood(int port, bool acks) {
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    for (int i = 0; i < 1000; ++i) {
      const NetHandle h = NetPlatform_Open(true);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (h == kNetNoHandle || bind(h, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) break;
      senders.push_back(h);
    }
    // It ends by itself: a pump that reads until nothing waits would never see it stop.
    sender = std::thread([this, acks] {
      uint32_t id = 1;
      const std::vector<uint8_t> ack = NetBenchRelyForgedAck();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end)
        for (NetHandle h : senders) {
          // The acknowledgement is sent as it is, not copied a send.
          std::vector<uint8_t> data;
          if (!acks) data = NetBenchRelyDatagram(id++);
          const std::vector<uint8_t>& d = acks ? ack : data;
          if (sendto(h, d.data(), d.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                     sizeof(to)) > 0)
            ++sent;
        }
    });
  }
  ~NetBenchRelyFlood() {
    stop = true;
    sender.join();
    for (NetHandle h : senders) NetPlatform_Close(h);
  }
  bool ok() const { return senders.size() == 1000; }
  sockaddr_in to{};
  std::vector<NetHandle> senders;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sent{0};
  std::thread sender;
};

// The ordinary peer's deliveries: its payloads carry their sequence number.
int32_t g_netBenchOrdinarySocket = -1;
int64_t g_netBenchOrdinaryNext = 0;
int64_t g_netBenchOrdinaryWrong = 0;
int64_t g_netBenchOrdinaryDelivered = 0;
int64_t g_netBenchFloodDelivered = 0;

// Game frames at 60 a second for three seconds, each the network pump and the
// asynchronous-event stage that fires and deletes what the pump posted, while an
// ordinary peer (another reliable socket of ours) sends four datagrams a frame to a
// socket of its own. range(0): 0 no flood; 1 the flood of data datagrams above at a third
// socket; 2 the flood of acknowledgements at it, while 2000 datagrams it sent wait for
// theirs. Counters: the slowest frame and the mean in milliseconds, the flood's datagrams
// delivered, and the ordinary peer's datagrams missing or out of order after a second of
// frames without the flood. Goal: the slowest frame under each flood below 50 ms.
void BM_NetRely_FloodSlowestFrame(benchmark::State& state) {
  const bool flooded = state.range(0) != 0;
  const bool acks = state.range(0) == 2;
  for (auto _ : state) {
    SocketTable_Clear();
    Rely_Reset();
    const NetSocketHooks saved = g_NetSocketHooks;
    g_NetSocketHooks.PostData = [](vxSocket* s, int32_t buffer, int32_t size) {
      if (s->id == g_netBenchOrdinarySocket) {
        // Out of order or cut: counted, and the count goes on from what came.
        const IBuffer* b = Buffer_Get(buffer);
        const std::string got =
            b ? std::string(reinterpret_cast<const char*>(b->data), size_t(size)) : "";
        if (got != "o" + std::to_string(g_netBenchOrdinaryNext)) {
          ++g_netBenchOrdinaryWrong;
          if (got.size() > 1) g_netBenchOrdinaryNext = atoll(got.c_str() + 1);
        }
        ++g_netBenchOrdinaryNext;
        ++g_netBenchOrdinaryDelivered;
      } else {
        ++g_netBenchFloodDelivered;
      }
      return NetEvent_Data(s->id, buffer, size);
    };
    const int32_t target = NetBenchRelySocket(), from = NetBenchRelySocket(),
                  to = NetBenchRelySocket();
    g_netBenchOrdinarySocket = to;
    g_netBenchOrdinaryNext = g_netBenchOrdinaryWrong = g_netBenchOrdinaryDelivered = 0;
    g_netBenchFloodDelivered = 0;
    const int toPort = NetBenchPort(g_SocketSlots[to].socket->handle);
    const int32_t buffer = Buffer_Create(16, 1, 1);
    // Sent to a port where nothing answers (the discard port, unserved here).
    for (int k = 0; acks && k < 2000; ++k)
      Network_SendUdp(target, "127.0.0.1", 9, buffer, 16, true);
    int64_t ordinarySent = 0;
    double slowest = 0, total = 0;
    int frames = 0;
    // Timed frames send too; the untimed ones after the flood only take in.
    auto frame = [&](bool timed) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int k = 0; timed && k < 4; ++k) {
        const std::string payload = "o" + std::to_string(ordinarySent++);
        Buffer_Get(buffer)->Seek(0, 0);
        Buffer_Get(buffer)->WriteData(payload.data(), 1, int32_t(payload.size()));
        Network_SendUdp(from, "127.0.0.1", toPort, buffer, int32_t(payload.size()), true);
      }
      Network_Process();
      Async_ProcessRequests();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (!timed) return;
      slowest = std::max(slowest, ms);
      total += ms;
      ++frames;
    };
    auto frameFor = [&](double seconds, bool timed) {
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0;
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds); ++k) {
        frame(timed);
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(k + 1) * 16667));
      }
    };
    {
      std::unique_ptr<NetBenchRelyFlood> flood;
      if (flooded) {
        flood = std::make_unique<NetBenchRelyFlood>(
            NetBenchPort(g_SocketSlots[target].socket->handle), acks);
        if (!flood->ok()) {
          state.SkipWithError("no flood senders");
          return;
        }
      }
      frameFor(3, true);
    }
    // The flood's stragglers and the ordinary peer's last datagrams come in.
    frameFor(1, false);
    state.counters["slowest_ms"] = slowest;
    state.counters["mean_ms"] = frames ? total / frames : 0;
    state.counters["frames"] = frames;
    state.counters["flood_delivered"] = double(g_netBenchFloodDelivered);
    state.counters["ordinary_missing"] = double(ordinarySent - g_netBenchOrdinaryDelivered);
    state.counters["ordinary_wrong"] = double(g_netBenchOrdinaryWrong);
    Buffer_Free(buffer);
    Network_FreeAll();
    Async_FreeAll();
    Rely_Reset();
    g_NetSocketHooks = saved;
  }
}

BENCHMARK(BM_NetRely_FloodSlowestFrame)
    ->ArgName("flood")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
