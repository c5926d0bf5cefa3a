// Peers on loopback that keep sending, or come in crowds: the pump takes no more than its
// budget a pass and leaves the rest in the kernel, in order; every ping is answered, with
// masks that differ; the send queues of all connections share one ceiling; a server
// admits a crowd in one pass; and with no descriptor left the failure is written once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_events_fixture.h"
#include "net/net_fixture.h"
#include "net/server.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/socket_table.h"
#include "support/builtin_call.h"
#include "support/python_peer.h"
#include "support/test_support.h"
#include "support/websocket_peer.h"

using kvtest::CallBuiltin;
using kvtest::Num;
using nettest::AsyncEvent;

namespace {

// Pings for a second and a half (or 400,000 at once), read the answers until every ping
// has its pong, and print: pings, pongs, distinct mask keys among the pongs (client side),
// ordinary messages sent. On the server side the ordinary messages come from a second
// process; on the client side they go between the pings.
std::string FloodPingPeer(bool clientSide, bool burst, int port) {
  return std::string("CLIENT, BURST, PORT = ") + (clientSide ? "True" : "False") + ", " +
         (burst ? "True" : "False") + ", " + std::to_string(port) + kvtest::kWebSocketPeerHead + R"(
MASKED = not CLIENT
PING = frame(9, b'', MASKED)
PONG = 6 if CLIENT else 2
if CLIENT:
    srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
    print(srv.getsockname()[1], flush=True)
    c = ws_accept(srv)
else:
    print(0, flush=True)
    child = os.fork()
    c = ws_connect(PORT)
    if child == 0:
        time.sleep(0.3)
        for i in range(100):
            c.sendall(frame(2, body(i), True)); time.sleep(0.01)
        os._exit(0)
back = Counter(c)
time.sleep(0.3)
pings = sent = 0
if BURST:
    c.sendall(PING * 400000); pings = 400000
end = time.time() + 1.5
while time.time() < end and not BURST and pings < 300000:
    c.sendall(PING * 2000); pings += 2000
    if CLIENT and sent < 100:
        c.sendall(frame(2, body(sent), False)); sent += 1
while CLIENT and sent < 100:
    c.sendall(frame(2, body(sent), False)); sent += 1
if not CLIENT: os.waitpid(child, 0); sent = 100
deadline = time.time() + 20
while len(back.data) < pings * PONG and time.time() < deadline: time.sleep(0.05)
data = bytes(back.data)
keys = len(set(data[i + 2:i + 6] for i in range(0, len(data), 6))) if CLIENT else 0
ok = data == (b'\x8a\x00' * pings if not CLIENT else data)
if CLIENT: ok = all(data[i] == 0x8a and data[i + 1] == 0x80 for i in range(0, len(data), 6))
print(pings, len(data) // PONG, keys, sent, ok, flush=True)
)";
}

class NetFlood : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::EnsureBuiltins("network_send_raw", Network_RegisterFunctions); }
  void TearDown() override {
    g_NetPumpLimits = savedLimits;
    g_NetSendLimit = savedSendLimit;
    g_NetSendTotalLimit = savedTotalLimit;
  }
  // A raw server of the kind on any port; its index.
  double Server(int kind, int maxClients = 100) {
    const double s =
        Num(CallBuiltin("network_create_server_raw",
                        {RValue(double(kind)), RValue(0.0), RValue(double(maxClients))}));
    EXPECT_GE(s, 0);
    return s;
  }
  static int Port(double server) {
    return nettest::BoundPort(g_SocketSlots[int32_t(server)].server->mainSocket->handle);
  }
  // Takes the events of a pass: the numbered ordinary messages checked by sender
  // (whole and in order), connects and disconnects counted.
  void Take() {
    for (const AsyncEvent& e : nettest::TakeEvents()) {
      const int type = int(e.Num("type"));
      if (type == 1) connected.push_back(int32_t(e.Num("socket")));
      if (type == 2) gone.push_back(int32_t(e.Num("socket")));
      if (type != 3 || e.bufferBytes.size() != 64) continue;
      uint32_t n = 0;
      memcpy(&n, e.bufferBytes.data(), 4);
      bool whole = true;
      for (int k = 0; k < 60; ++k)
        whole = whole && uint8_t(e.bufferBytes[size_t(4 + k)]) == uint8_t((n + uint32_t(k)) % 251);
      uint32_t& want = next[int32_t(e.Num("id"))];
      if (!whole || n != want) ++wrong;
      want = n + 1;
      ++ordinary;
    }
  }
  nettest::NetModuleScope scope;
  NetPumpLimits savedLimits = g_NetPumpLimits;
  int64_t savedSendLimit = g_NetSendLimit;
  int64_t savedTotalLimit = g_NetSendTotalLimit;
  std::map<int32_t, uint32_t> next;
  int ordinary = 0;
  int wrong = 0;
  std::vector<int32_t> connected;
  std::vector<int32_t> gone;
};

// The bytes waiting in the kernel for any connection of the server, or for the socket.
int FloodWaiting(double server, vxSocket* client) {
  if (client) return NetPlatform_BytesAvailable(client->handle);
  int most = 0;
  const NetSocketSet* set = g_SocketSlots[int32_t(server)].server->socketSet;
  for (int32_t i = 0; i < set->entries; ++i)
    if (set->sockets[i] && set->sockets[i] != g_SocketSlots[int32_t(server)].server->mainSocket)
      most = std::max(most, NetPlatform_BytesAvailable(set->sockets[i]->handle));
  return most;
}

TEST_F(NetFlood, APingFloodIsReadWithinTheBudgetEveryPingAnsweredAndOtherDataInOrder) {
  // A small budget a connection, so that a pass always leaves pings in the kernel.
  g_NetPumpLimits.socketBytes = 16 << 10;
  const struct {
    const char* name;
    bool client;
    bool burst;
  } cases[] = {
      {"server_pings", false, false},
      {"server_burst", false, true},
      {"client_pings", true, false},
      {"client_burst", true, true},
  };
  for (const auto& c : cases) {
    next.clear();
    ordinary = wrong = 0;
    double server = -1;
    vxSocket* client = nullptr;
    double socket = -1;
    std::unique_ptr<kvtest::PythonPeer> peer;
    if (c.client) {
      peer = std::make_unique<kvtest::PythonPeer>(FloodPingPeer(true, c.burst, 0));
      ASSERT_GT(peer->port(), 0) << c.name;
      socket = Num(CallBuiltin("network_create_socket", {RValue(6.0)}));
      ASSERT_EQ(Num(CallBuiltin("network_connect_raw", {RValue(socket), RValue("127.0.0.1"),
                                                        RValue(double(peer->port()))})),
                0)
          << c.name;
      client = SocketSlot_Socket(int32_t(socket));
    } else {
      server = Server(6);
      peer = std::make_unique<kvtest::PythonPeer>(FloodPingPeer(false, c.burst, Port(server)));
    }
    // Passes until the peer has its answers and this side the ordinary messages; some
    // pass must have left bytes in the kernel.
    int leftBehind = 0;
    std::string result;
    nettest::Until(
        [&] {
          result = peer->Printed();
          return result.find('\n') != std::string::npos && ordinary >= 100;
        },
        [&] {
          Network_Process();
          if (FloodWaiting(server, client) > 0) ++leftBehind;
          Take();
        },
        40);
    int pings = 0, pongs = 0, keys = 0, sent = 0;
    char ok[8] = {};
    ASSERT_EQ(sscanf(result.c_str(), "%d %d %d %d %7s", &pings, &pongs, &keys, &sent, ok), 5)
        << c.name << ": " << result;
    EXPECT_GT(pings, 0) << c.name;
    EXPECT_EQ(pongs, pings) << c.name;
    EXPECT_STREQ(ok, "True") << c.name;
    EXPECT_GT(leftBehind, 0) << c.name;
    EXPECT_EQ(ordinary, sent) << c.name;
    EXPECT_EQ(wrong, 0) << c.name;
    if (c.client) {
      // Masks from a generator the network cannot follow: all but a few differ.
      EXPECT_GT(keys, pongs * 99 / 100) << c.name;
      CallBuiltin("network_destroy", {RValue(socket)});
    } else {
      CallBuiltin("network_destroy", {RValue(server)});
    }
  }
}

// Connects the clients to the port, then sends each one's 40 numbered packets at once and
// waits.
std::string FloodPacketPeer(int port, int clients) {
  return "PORT, CLIENTS = " + std::to_string(port) + ", " + std::to_string(clients) +
         kvtest::kWebSocketPeerHead + R"(
print(0, flush=True)
cs = [socket.create_connection(('127.0.0.1', PORT)) for _ in range(CLIENTS)]
time.sleep(0.5)
for c in cs: c.sendall(b''.join(packet(i) for i in range(40)))
time.sleep(10)
)";
}

TEST_F(NetFlood, EachBudgetLeavesTheRestForTheNextPassInOrder) {
  // 40 packets of 76 bytes wait on each connection; each budget is lowered in turn.
  constexpr int kPacket = 76, kPackets = 40;
  const struct {
    const char* name;
    int clients;
    NetPumpLimits limits;
    int mostFirstPass;  // packets that one pass may deliver in all
  } cases[] = {
      {"bytes_a_connection", 1, {4 * kPacket, 4 << 20, 4096, 8000, 16 << 10}, 4},
      {"bytes_in_all", 2, {256 << 10, 5 * kPacket, 4096, 8000, 16 << 10}, 5},
      {"messages_in_all", 2, {256 << 10, 4 << 20, 3, 8000, 2 * kPacket}, 3 + 2},
  };
  for (const auto& c : cases) {
    next.clear();
    ordinary = wrong = 0;
    connected.clear();
    const double server = Server(0);
    kvtest::PythonPeer peer(FloodPacketPeer(Port(server), c.clients));
    nettest::Until([&] { return int(connected.size()) == c.clients; },
                   [&] {
                     Network_Process();
                     Take();
                   });
    ASSERT_EQ(int(connected.size()), c.clients) << c.name;
    // Everything is in the kernel before the pass with the lowered budget.
    const NetSocketSet* set = g_SocketSlots[int32_t(server)].server->socketSet;
    auto allWaiting = [&] {
      int full = 0;
      for (int32_t i = 0; i < set->entries; ++i)
        if (set->sockets[i] &&
            NetPlatform_BytesAvailable(set->sockets[i]->handle) >= kPacket * kPackets)
          ++full;
      return full == c.clients;
    };
    ASSERT_TRUE(nettest::Until(allWaiting, nullptr)) << c.name;
    g_NetPumpLimits = c.limits;
    Network_Process();
    Take();
    EXPECT_GT(ordinary, 0) << c.name;
    EXPECT_LE(ordinary, c.mostFirstPass) << c.name;
    nettest::Until([&] { return ordinary == kPackets * c.clients; },
                   [&] {
                     Network_Process();
                     Take();
                   });
    EXPECT_EQ(ordinary, kPackets * c.clients) << c.name;
    EXPECT_EQ(wrong, 0) << c.name;
    g_NetPumpLimits = savedLimits;
    CallBuiltin("network_destroy", {RValue(server)});
  }
}

TEST_F(NetFlood, PastTheCeilingOfAllQueuesTheLongestIsClosed) {
  // Three peers that never read, with small buffers; this side sends one, two and three
  // chunks a round to them.
  g_NetSendTotalLimit = 4 << 20;
  nettest::DebugCapture debug;
  const double server = Server(0);
  kvtest::PythonPeer peer("PORT = " + std::to_string(Port(server)) + R"(
import socket, time
print(0, flush=True)
cs = []
for _ in range(3):
    c = socket.socket(); c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    c.connect(('127.0.0.1', PORT)); cs.append(c); time.sleep(0.2)
time.sleep(15)
)");
  nettest::Until([&] { return connected.size() == 3; },
                 [&] {
                   Network_Process();
                   Take();
                 });
  ASSERT_EQ(connected.size(), 3u);
  const int32_t chunk = Buffer_Create(65536, 1, 1);
  nettest::Until([&] { return !gone.empty(); },
                 [&] {
                   for (size_t k = 0; k < connected.size(); ++k)
                     for (size_t n = 0; n <= k; ++n)
                       CallBuiltin("network_send_raw", {RValue(double(connected[k])),
                                                        RValue(double(chunk)), RValue(65536.0)});
                   Network_Process();
                   Take();
                 },
                 20);
  Buffer_Free(chunk);
  ASSERT_EQ(gone.size(), 1u) << debug.text;
  EXPECT_EQ(gone[0], connected[2]);
  EXPECT_TRUE(debug.Has("Socket(" + std::to_string(connected[2]) + "): the peer does not read: "))
      << debug.text;
  EXPECT_LE(g_NetSendQueued, g_NetSendTotalLimit);
  // The others stay open, their queues kept.
  for (int k = 0; k < 2; ++k) {
    const vxSocket* s = SocketSlot_Socket(connected[size_t(k)]);
    ASSERT_NE(s, nullptr) << k;
    EXPECT_TRUE(Socket_IsOpen(s)) << k;
  }
  CallBuiltin("network_destroy", {RValue(server)});
  EXPECT_EQ(g_NetSendQueued, 0);
}

// The first line the peer printed (without its end), waiting up to 20 s for it; "" when
// none came.
std::string FloodFirstLine(kvtest::PythonPeer& peer) {
  std::string line;
  nettest::Until(
      [&] {
        line = peer.Printed();
        return line.find('\n') != std::string::npos;
      },
      nullptr, 20);
  const size_t end = line.find('\n');
  return end == std::string::npos ? "" : line.substr(0, end);
}

// Connects the clients at once, keeps them, and prints how many connected.
std::string FloodCrowdPeer(int port, int clients) {
  return "PORT, N = " + std::to_string(port) + ", " + std::to_string(clients) + R"(
import socket, time
print(0, flush=True)
cs = []
for _ in range(N):
    c = socket.socket(); c.settimeout(5)
    try: c.connect(('127.0.0.1', PORT)); cs.append(c)
    except OSError: pass
print(len(cs), flush=True)
time.sleep(10)
)";
}

TEST_F(NetFlood, AServerAdmitsACrowdInOnePass) {
  // The pass's time is not what is tried here (a loaded machine may be slow).
  g_NetPumpLimits.frameMicros = 10000000;
  const double server = Server(0, 200);
  kvtest::PythonPeer peer(FloodCrowdPeer(Port(server), 120));
  // Every connect completes in the kernel's backlog before this side accepts any.
  EXPECT_EQ(FloodFirstLine(peer), "120");
  Network_Process();
  Take();
  EXPECT_EQ(connected.size(), 120u);
  EXPECT_EQ(g_SocketSlots[int32_t(server)].server->clientCount, 120);
  CallBuiltin("network_destroy", {RValue(server)});
}

TEST_F(NetFlood, WithoutDescriptorsTheFailureIsWrittenOnceAndAcceptingWaits) {
  nettest::DebugCapture debug;
  const double server = Server(0);
  kvtest::PythonPeer peer(FloodCrowdPeer(Port(server), 5));
  ASSERT_NE(FloodFirstLine(peer), "");
  // The undefined-behaviour checker verifies a virtual call's object the first time it sees
  // its type there, through a pipe: with no descriptor left it would take the console for
  // a bad object. One call now, while descriptors remain, and it knows the type.
  DebugConsole->Output("Taking every descriptor\n");
  // Every descriptor taken: the limit lowered to what is open, and the rest filled.
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  std::vector<int> fillers;
  rlimit low = saved;
  low.rlim_cur = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (fcntl(fd, F_GETFD) != -1) low.rlim_cur = rlim_t(fd + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  // Frames for a little over a second: one line, then one count at most.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
  int passes = 0;
  while (std::chrono::steady_clock::now() < end) {
    Network_Process();
    Take();
    ++passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_GT(passes, 100);
  EXPECT_TRUE(connected.empty());
  const std::string text = "Error (WSAEMFILE): too many open files\n";
  size_t lines = 0;
  for (size_t at = debug.text.find(text); at != std::string::npos;
       at = debug.text.find(text, at + 1))
    ++lines;
  EXPECT_GE(lines, 1u) << debug.text;
  EXPECT_LE(lines, 3u) << debug.text;
  // With descriptors again the waiting clients are admitted.
  nettest::Until([&] { return connected.size() == 5; },
                 [&] {
                   Network_Process();
                   Take();
                 });
  EXPECT_EQ(connected.size(), 5u);
  CallBuiltin("network_destroy", {RValue(server)});
}

}  // namespace
