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
  // 40 packets of 76 bytes wait on each connection; each budget is lowered in turn. Turns
  // go round the connections until the pass's budget is spent or nothing waits.
  constexpr int kPacket = 76, kPackets = 40;
  // No pass or turn here ends by its time, which a slow run (the sanitizers) would reach
  // first: each case is about the budget it lowers.
  constexpr int64_t kUntimed = 60'000'000;
  const struct {
    const char* name;
    int clients;
    NetPumpLimits limits;
    int mostFirstPass;  // packets that one pass may deliver in all
    int leastEach;      // packets each connection delivers in the first pass at least
  } cases[] = {
      {"turns_until_nothing_waits",
       1,
       {4 * kPacket, 4 << 20, 4096, kUntimed, 16 << 10, 256, kUntimed},
       40,
       40},
      {"bytes_in_all", 2, {256 << 10, 5 * kPacket, 4096, kUntimed, 16 << 10, 256, kUntimed}, 5, 0},
      {"bytes_a_turn_shared",
       2,
       {4 * kPacket, 6 * kPacket, 4096, kUntimed, 16 << 10, 256, kUntimed},
       6,
       2},
      // Stops inside a read: the rest of it waits for the next pass.
      {"messages_in_all", 2, {256 << 10, 4 << 20, 3, kUntimed, 2 * kPacket, 256, kUntimed}, 3, 0},
      {"messages_a_turn_shared", 2, {256 << 10, 4 << 20, 8, kUntimed, 16 << 10, 3, kUntimed}, 8, 3},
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
    if (c.leastEach > 0) {
      EXPECT_EQ(int(next.size()), c.clients) << c.name;
      for (const auto& [id, count] : next)
        EXPECT_GE(int(count), c.leastEach) << c.name << " " << id;
    }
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

TEST_F(NetFlood, PastTheCeilingOfAllQueuesTheOneStalledLongestIsClosed) {
  // Three peers that never read, with small buffers; this side sends one, two and three
  // chunks a round to them: the third fills its kernel buffers first.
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

// FLOODERS connections (WebSocket when WS, else plain) that send EACH 1-byte messages at
// once, their bytes counting up (mod 128: a WebSocket message of one byte 0xDE would wait
// for the rest of the packet header it begins), and an ordinary peer, a process of its own,
// sending 100 numbered messages 10 ms apart. Prints 0 first, then the flood's messages.
std::string FloodTinyPeer(bool ws, int port, int flooders, int each) {
  return std::string("WS, PORT, FLOODERS, EACH = ") + (ws ? "True" : "False") + ", " +
         std::to_string(port) + ", " + std::to_string(flooders) + ", " + std::to_string(each) +
         kvtest::kWebSocketPeerHead + R"(
def connect(): return ws_connect(PORT) if WS else socket.create_connection(('127.0.0.1', PORT))
def tiny(i):
    b = bytes([i % 128])
    return frame(2, b, True) if WS else struct.pack('<III', 0xDEADC0DE, 12, 1) + b
print(0, flush=True)
child = os.fork()
if child == 0:
    c = connect()
    time.sleep(0.3)
    for i in range(100):
        c.sendall(frame(2, body(i), True) if WS else packet(i)); time.sleep(0.01)
    time.sleep(10)
    os._exit(0)
cs = [connect() for _ in range(FLOODERS)]
block = b''.join(tiny(i) for i in range(EACH))
time.sleep(0.3)
ts = [threading.Thread(target=c.sendall, args=(block,)) for c in cs]
for t in ts: t.start()
for t in ts: t.join()
print(FLOODERS * EACH, flush=True)
time.sleep(10)
)";
}

TEST_F(NetFlood, TinyMessageFloodsArriveWholeAndInOrderWithinEachPassesBudget) {
  const struct {
    const char* name;
    bool ws;
    int flooders;
    int each;
  } cases[] = {
      {"framed_one_flooder", false, 1, 40000},
      {"framed_twenty_flooders", false, 20, 4000},
      {"websocket_one_flooder", true, 1, 40000},
  };
  for (const auto& c : cases) {
    next.clear();
    ordinary = wrong = 0;
    const double server = Server(c.ws ? 6 : 0);
    kvtest::PythonPeer peer(FloodTinyPeer(c.ws, Port(server), c.flooders, c.each));
    std::map<int32_t, int> tiny;  // per flooder, the messages so far
    int tinyWrong = 0, mostInAPass = 0, heldPasses = 0;
    const vxServer* srv = g_SocketSlots[int32_t(server)].server;
    auto pass = [&] {
      Network_Process();
      for (int32_t i = 0; i < srv->socketSet->entries; ++i)
        if (const vxSocket* s = srv->socketSet->sockets[i]; s && s->held) {
          ++heldPasses;
          break;
        }
      int delivered = 0;
      for (const AsyncEvent& e : nettest::TakeEvents()) {
        if (e.Num("type") != 3) continue;
        ++delivered;
        if (e.bufferBytes.size() == 64) {
          uint32_t n = 0;
          memcpy(&n, e.bufferBytes.data(), 4);
          bool whole = true;
          for (int k = 0; k < 60; ++k)
            whole =
                whole && uint8_t(e.bufferBytes[size_t(4 + k)]) == uint8_t((n + uint32_t(k)) % 251);
          uint32_t& want = next[int32_t(e.Num("id"))];
          if (!whole || n != want) ++wrong;
          want = n + 1;
          ++ordinary;
          continue;
        }
        int& count = tiny[int32_t(e.Num("id"))];
        if (e.bufferBytes.size() != 1 || uint8_t(e.bufferBytes[0]) != uint8_t(count % 128))
          ++tinyWrong;
        ++count;
      }
      mostInAPass = std::max(mostInAPass, delivered);
    };
    int total = 0;
    for (const auto& [id, count] : tiny) total += count;
    std::string said;
    nettest::Until(
        [&] {
          said = peer.Printed();
          int sum = 0;
          for (const auto& [id, count] : tiny) sum += count;
          total = sum;
          return ordinary == 100 && said.find('\n') != std::string::npos &&
                 total == atoi(said.c_str());
        },
        pass, 30);
    EXPECT_EQ(ordinary, 100) << c.name;
    EXPECT_EQ(wrong, 0) << c.name;
    EXPECT_EQ(total, c.flooders * c.each) << c.name << ": " << said;
    EXPECT_EQ(int(tiny.size()), c.flooders) << c.name;
    EXPECT_EQ(tinyWrong, 0) << c.name;
    EXPECT_LE(mostInAPass, g_NetPumpLimits.frameMessages) << c.name;
    // Some pass stopped inside a read and kept the rest for the next.
    EXPECT_GT(heldPasses, 0) << c.name;
    CallBuiltin("network_destroy", {RValue(server)});
  }
}

// Sends COUNT framed packets of one byte (counting up, mod 256) at once, as a plain stream
// or, when WS, in WebSocket messages of 50 packets each; CLIENT: this side connects to the
// peer, else the peer to this side's server. Prints the port (0 on the server side) first.
std::string FloodPacketsInMessagesPeer(bool ws, bool client, int port, int count) {
  return std::string("WS, CLIENT, PORT, COUNT = ") + (ws ? "True" : "False") + ", " +
         (client ? "True" : "False") + ", " + std::to_string(port) + ", " + std::to_string(count) +
         kvtest::kWebSocketPeerHead + R"(
def tiny(i): return struct.pack('<III', 0xDEADC0DE, 12, 1) + bytes([i % 256])
def big_frame(payload, masked):
    n = len(payload)
    head = bytes([0x82]) + (bytes([(0x80 if masked else 0) | 126]) + struct.pack('>H', n))
    if not masked: return head + payload
    m = os.urandom(4)
    return head + m + bytes(b ^ m[i % 4] for i, b in enumerate(payload))
if CLIENT:
    srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
    print(srv.getsockname()[1], flush=True)
    c = ws_accept(srv) if WS else srv.accept()[0]
else:
    print(0, flush=True)
    c = ws_connect(PORT) if WS else socket.create_connection(('127.0.0.1', PORT))
Counter(c)
time.sleep(0.3)
if WS:
    data = b''.join(big_frame(b''.join(tiny(i) for i in range(k, min(k + 50, COUNT))), not CLIENT)
                    for k in range(0, COUNT, 50))
else:
    data = b''.join(tiny(i) for i in range(COUNT))
c.sendall(data)
time.sleep(10)
)";
}

TEST_F(NetFlood, APassThatStopsInsideAReadOrAMessageKeepsTheRestInOrder) {
  // Turns of 7 packets and passes of 20: nearly every turn stops inside a read, and on a
  // WebSocket connection inside a message of 50 packets.
  constexpr int kCount = 3000;
  const struct {
    const char* name;
    bool ws;
    bool client;
  } cases[] = {
      {"server_plain", false, false},
      {"server_websocket", true, false},
      {"client_plain", false, true},
      {"client_websocket", true, true},
  };
  for (const auto& c : cases) {
    g_NetPumpLimits = savedLimits;
    std::unique_ptr<kvtest::PythonPeer> peer;
    double server = -1, socket = -1;
    if (c.client) {
      peer =
          std::make_unique<kvtest::PythonPeer>(FloodPacketsInMessagesPeer(c.ws, true, 0, kCount));
      ASSERT_GT(peer->port(), 0) << c.name;
      socket = Num(CallBuiltin("network_create_socket", {RValue(c.ws ? 6.0 : 0.0)}));
      ASSERT_EQ(Num(CallBuiltin("network_connect_raw", {RValue(socket), RValue("127.0.0.1"),
                                                        RValue(double(peer->port()))})),
                0)
          << c.name;
    } else {
      server = Server(c.ws ? 6 : 0);
      peer = std::make_unique<kvtest::PythonPeer>(
          FloodPacketsInMessagesPeer(c.ws, false, Port(server), kCount));
    }
    g_NetPumpLimits.socketMessages = 7;
    g_NetPumpLimits.frameMessages = 20;
    int got = 0, bad = 0, mostInAPass = 0;
    nettest::Until([&] { return got >= kCount; },
                   [&] {
                     Network_Process();
                     int delivered = 0;
                     for (const AsyncEvent& e : nettest::TakeEvents()) {
                       if (e.Num("type") != 3) continue;
                       ++delivered;
                       if (e.bufferBytes.size() != 1 || uint8_t(e.bufferBytes[0]) != uint8_t(got))
                         ++bad;
                       ++got;
                     }
                     mostInAPass = std::max(mostInAPass, delivered);
                   },
                   30);
    EXPECT_EQ(got, kCount) << c.name;
    EXPECT_EQ(bad, 0) << c.name;
    EXPECT_LE(mostInAPass, 20) << c.name;
    g_NetPumpLimits = savedLimits;
    CallBuiltin("network_destroy", {RValue(c.client ? socket : server)});
  }
}

TEST_F(NetFlood, WhatTurnsKeptOfAClosedConnectionArrivesBeforeItsEndAndNotWithItsSuccessor) {
  // The peer sends 3000 one-byte packets and closes; turns of 7 packets keep some back
  // each pass. Every packet arrives, in order, before the disconnect; then the peer comes
  // back on the freed slot and its 10 numbered messages alone arrive. It comes back only
  // once the test has seen the end (a file appears), however slow the passes are.
  g_NetPumpLimits.socketMessages = 7;
  g_NetPumpLimits.frameMessages = 20;
  const double server = Server(0);
  kvtest::TempDir dir;
  const std::string ended = dir.File("ended");
  kvtest::PythonPeer peer("PORT = " + std::to_string(Port(server)) + "\nENDED = '" + ended + "'" +
                          kvtest::kWebSocketPeerHead + R"(
print(0, flush=True)
c = socket.create_connection(('127.0.0.1', PORT))
c.sendall(b''.join(struct.pack('<III', 0xDEADC0DE, 12, 1) + bytes([i % 256]) for i in range(3000)))
c.close()
while not os.path.exists(ENDED):
    time.sleep(0.01)
c = socket.create_connection(('127.0.0.1', PORT))
c.sendall(b''.join(packet(i) for i in range(10)))
time.sleep(10)
)");
  int tiny = 0, tinyWrong = 0, afterEnd = 0;
  std::vector<int32_t> ends;
  nettest::Until([&] { return ordinary == 10; },
                 [&] {
                   Network_Process();
                   for (const AsyncEvent& e : nettest::TakeEvents()) {
                     const int type = int(e.Num("type"));
                     if (type == 1) connected.push_back(int32_t(e.Num("socket")));
                     if (type == 2) {
                       ends.push_back(int32_t(e.Num("socket")));
                       kvtest::WriteFile(ended, "");
                     }
                     if (type != 3) continue;
                     if (e.bufferBytes.size() == 64) {
                       uint32_t n = 0;
                       memcpy(&n, e.bufferBytes.data(), 4);
                       if (n != uint32_t(ordinary)) ++wrong;
                       ++ordinary;
                       continue;
                     }
                     if (!ends.empty()) ++afterEnd;
                     if (e.bufferBytes.size() != 1 || uint8_t(e.bufferBytes[0]) != uint8_t(tiny))
                       ++tinyWrong;
                     ++tiny;
                   }
                 },
                 20);
  EXPECT_EQ(tiny, 3000);
  EXPECT_EQ(tinyWrong, 0);
  EXPECT_EQ(afterEnd, 0);
  ASSERT_EQ(connected.size(), 2u);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], connected[0]);
  EXPECT_EQ(connected[1], connected[0]);  // the freed slot, taken again
  EXPECT_EQ(ordinary, 10);
  EXPECT_EQ(wrong, 0);
  CallBuiltin("network_destroy", {RValue(server)});
}

TEST_F(NetFlood, PastTheCeilingAPeerThatReadsIsNeverClosedHoweverLargeWhatItIsSent) {
  // 20 peers that never read are sent 64 KiB a round; one that reads is sent a record of
  // 8 MiB every 20 rounds, each far larger than a silent peer's queue when the ceiling of
  // all queues is reached (after some 80 rounds, once the kernel's buffers are full).
  constexpr int kSilent = 20, kRecords = 6;
  constexpr int32_t kRecord = 8 << 20, kChunk = 64 << 10;
  g_NetSendTotalLimit = 24 << 20;
  nettest::DebugCapture debug;
  const double server = Server(0);
  kvtest::PythonPeer peer(kvtest::ReaderBesideSilentPeers(Port(server), kSilent, kRecord, 1 << 20));
  nettest::Until([&] { return int(connected.size()) == kSilent + 1; },
                 [&] {
                   Network_Process();
                   Take();
                 });
  ASSERT_EQ(int(connected.size()), kSilent + 1);
  // The reader connected first.
  const int32_t reader = *std::min_element(connected.begin(), connected.end());
  std::vector<uint8_t> record(kRecord);
  const int32_t chunk = Buffer_Create(kChunk, 1, 1);
  int64_t mostQueued = 0;
  for (int round = 0; round < kRecords * 20; ++round) {
    if (round % 20 == 0) {
      const int n = round / 20;
      memset(record.data(), n % 251, record.size());
      memcpy(record.data(), &n, 4);
      vxSocket* s = SocketSlot_Socket(reader);
      ASSERT_NE(s, nullptr) << round;
      EXPECT_EQ(Socket_SendPacket(s, record.data(), kRecord), kRecord + 12) << round;
    }
    for (int32_t id : connected)
      if (id != reader && std::find(gone.begin(), gone.end(), id) == gone.end())
        CallBuiltin("network_send_raw",
                    {RValue(double(id)), RValue(double(chunk)), RValue(double(kChunk))});
    Network_Process();
    Take();
    mostQueued = std::max(mostQueued, g_NetSendQueued);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Buffer_Free(chunk);
  // The last record goes out before the reader's connection is closed.
  nettest::Until(
      [&] {
        const vxSocket* s = SocketSlot_Socket(reader);
        return !s || s->sendQueue.start == s->sendQueue.end;
      },
      [&] {
        Network_Process();
        Take();
      });
  EXPECT_EQ(std::find(gone.begin(), gone.end(), reader), gone.end()) << debug.text;
  EXPECT_FALSE(debug.Has("Socket(" + std::to_string(reader) + "): the peer does not read"))
      << debug.text;
  EXPECT_GT(gone.size(), 0u) << debug.text;
  EXPECT_LE(mostQueued, g_NetSendTotalLimit);
  CallBuiltin("network_destroy", {RValue(server)});
  const std::string said = peer.Finish(20);
  int whole = -1, bad = -1;
  ASSERT_EQ(sscanf(said.c_str(), "%d %d", &whole, &bad), 2) << said;
  EXPECT_EQ(whole, kRecords);
  EXPECT_EQ(bad, 0);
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
