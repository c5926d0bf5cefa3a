// Reliable UDP between two of our sockets through a Python relay on loopback (which can
// corrupt, repeat or swallow datagrams and forge acknowledgements), on a test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/crc32.h"
#include "core/timing.h"
#include "data/buffer_table.h"
#include "net/net_events_fixture.h"
#include "net/net_fixture.h"
#include "net/socket.h"
#include "support/builtin_call.h"
#include "support/python_peer.h"

using kvtest::CallBuiltin;
using kvtest::Num;
using nettest::AsyncEvent;

namespace {

std::atomic<int64_t> g_relyTestNow{0};

// The pump on a thread of its own, the reliable-UDP clock in the test's hands.
class NetRely : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::EnsureBuiltins("network_set_config", Network_RegisterFunctions);
    g_relyTestNow = 1000000;
    g_RelyClock = [] { return g_relyTestNow.load(); };
  }
  void TearDown() override {
    StopPump();
    g_RelyClock = Timing_Time;
    // Hundreds of delivered datagrams grew the buffer table: free it as shutdown does.
    Buffer_FreeAll();
  }
  int32_t ReliableSocket() {
    const int32_t s =
        int32_t(Num(CallBuiltin("network_create_socket_ext", {RValue(1.0), RValue(0.0)})));
    CallBuiltin("network_set_config", {RValue(2.0), RValue(double(s))});
    return s;
  }
  int PortOf(int32_t s) { return nettest::BoundPort(g_SocketSlots[s].socket->handle); }
  void StartPump() {
    stop = false;
    pump = std::thread([this] {
      while (!stop) {
        Network_Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void StopPump() {
    stop = true;
    if (pump.joinable()) pump.join();
  }
  // Moves the test clock on and gives the pump and the relay time to act.
  void Advance(double seconds) {
    g_relyTestNow += int64_t(seconds * 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  int32_t Pending() {
    SocketMutexHold hold;
    return Rely_PendingCount();
  }
  void Send(int32_t from, int relayPort, const std::string& bytes) {
    // The pump makes buffers for what it delivers while holding the socket lock.
    SocketMutexHold hold;
    const int32_t b = Buffer_Create(int32_t(bytes.size()), 1, 1);
    Buffer_Get(b)->WriteData(bytes.data(), 1, int32_t(bytes.size()));
    EXPECT_EQ(Num(CallBuiltin("network_send_udp",
                              {RValue(double(from)), RValue("127.0.0.1"), RValue(double(relayPort)),
                               RValue(double(b)), RValue(double(bytes.size()))})),
              double(bytes.size()));
    Buffer_Free(b);
  }
  // A relay between our ports A and B for the seconds: `onForward` may change what it
  // passes on from A (the n-th datagram from A), `onReturn` what it passes on from B.
  static std::string Relay(int a, int b, const std::string& onForward,
                           const std::string& onReturn = "", int seconds = 8) {
    return "import socket, struct, zlib, time\nA, B = " + std::to_string(a) + ", " +
           std::to_string(b) + "\nSECONDS = " + std::to_string(seconds) + R"(
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0))
print(u.getsockname()[1], flush=True)
u.settimeout(0.2)
n = m = 0
end = time.time() + SECONDS
while time.time() < end:
    try:
        d, src = u.recvfrom(65536)
    except socket.timeout:
        continue
    to = B if src[1] == A else A
    out = [d]
    if src[1] == A:
        n += 1
)" + onForward +
           R"(
    else:
        m += 1
)" + onReturn +
           R"(
    for x in out: u.sendto(x, ('127.0.0.1', to))
)";
  }
  nettest::NetModuleScope scope;
  std::atomic<bool> stop{false};
  std::thread pump;
};

TEST_F(NetRely, ACorruptedDatagramIsDroppedUnacknowledgedAndItsResendDeliveredOnce) {
  const int32_t a = ReliableSocket(), b = ReliableSocket();
  // The first datagram arrives with byte 20 flipped, the second twice.
  kvtest::PythonPeer relay(Relay(PortOf(a), PortOf(b), R"(
        if n == 1: out = [d[:20] + bytes([d[20] ^ 0xFF]) + d[21:]]
        if n == 2: out = [d, d]
)"));
  ASSERT_GT(relay.port(), 0);
  nettest::DebugCapture debug;
  StartPump();
  Send(a, relay.port(), "a payload of some length");
  Advance(1.5);  // past the acknowledgement interval: nothing came whole, nothing to ack
  EXPECT_EQ(Pending(), 1);
  Advance(1.6);  // past the resend interval
  nettest::Until([&] { return Pending() == 0; }, [&] { Advance(1.1); }, 5);
  StopPump();
  EXPECT_EQ(Rely_PendingCount(), 0);
  const std::vector<AsyncEvent> data = nettest::OfType(nettest::TakeEvents(), 3);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].bufferBytes, "a payload of some length");
  EXPECT_EQ(data[0].Num("id"), b);
  const std::string from = "127.0.0.1:" + std::to_string(relay.port());
  EXPECT_TRUE(
      debug.Has("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"))
      << debug.text;
  EXPECT_TRUE(debug.Has("Already received packet 1 from " + from + "\n")) << debug.text;
}

TEST_F(NetRely, ThreeHundredDatagramsBetweenTicksAreAllAcknowledged) {
  const int32_t a = ReliableSocket(), b = ReliableSocket();
  kvtest::PythonPeer relay(Relay(PortOf(a), PortOf(b), ""));
  ASSERT_GT(relay.port(), 0);
  StartPump();
  for (int i = 0; i < 300; ++i) {
    Send(a, relay.port(), "n" + std::to_string(i));
    if (i % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The ring filled once and was flushed at once; the rest go at the next tick.
  EXPECT_LE(Pending(), 300 - 254);
  Advance(1.1);
  nettest::Until([&] { return Pending() == 0; }, nullptr, 3);
  StopPump();
  EXPECT_EQ(Rely_PendingCount(), 0);
  std::set<std::string> got;
  for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3)) got.insert(e.bufferBytes);
  EXPECT_EQ(got.size(), 300u);
}

TEST_F(NetRely, AForgedAcknowledgementRemovesNothingAndResendsEndAfterTen) {
  const int32_t a = ReliableSocket();
  // Swallows everything, counts the copies, and acknowledges packet 1 from another port.
  kvtest::PythonPeer sink(
      "import socket, struct, zlib, time\n"
      "u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
      "u.bind(('127.0.0.1', 0)); print(u.getsockname()[1], flush=True)\n"
      "f = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
      "u.settimeout(2); n = 0\n"
      "def crc(d): return zlib.crc32(d) ^ 0xFFFFFFFF\n"
      "try:\n"
      "    while True:\n"
      "        d, src = u.recvfrom(65536); n += 1\n"
      "        if n == 1:\n"
      "            rest = bytes([2, 0, 0, 0]) + struct.pack('<II', 99, 1)\n"
      "            f.sendto(struct.pack('<I', crc(rest)) + rest, src)\n"
      "except socket.timeout: pass\n"
      "print(n)\n");
  ASSERT_GT(sink.port(), 0);
  nettest::DebugCapture debug;
  StartPump();
  Send(a, sink.port(), "never acknowledged");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Pending(), 1);
  for (int i = 0; i < 10; ++i) {
    Advance(3.1);
    EXPECT_EQ(Pending(), 1) << i;
  }
  Advance(3.1);
  StopPump();
  EXPECT_EQ(Rely_PendingCount(), 0);
  EXPECT_EQ(sink.Finish(10), "11\n");
  EXPECT_TRUE(
      debug.Has("RELY: giving up on packet 1 to 127.0.0.1:" + std::to_string(sink.port()) + "\n"))
      << debug.text;
}

TEST_F(NetRely, ShortAndUnknownDatagramsAreMalformed) {
  nettest::DebugCapture debug;
  const uint8_t shortOne[6] = {1, 2, 3, 4, 1, 0};
  EXPECT_EQ(Rely_Receive(3, shortOne, 6, "10.0.0.1", 9), -1);
  // A whole checksummed head of type 1 cut to 10 bytes, and a type 7.
  uint8_t d[16] = {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 'x', 'y', 'z', 'w'};
  auto seal = [&](int length) {
    const uint32_t c = CRC32_Compute(d + 4, length - 4);
    std::memcpy(d, &c, 4);
  };
  seal(10);
  EXPECT_EQ(Rely_Receive(3, d, 10, "10.0.0.1", 9), -1);
  d[4] = 7;
  seal(16);
  EXPECT_EQ(Rely_Receive(3, d, 16, "10.0.0.1", 9), -1);
  d[4] = 0;
  seal(16);
  EXPECT_EQ(Rely_Receive(3, d, 16, "10.0.0.1", 9), 8);
  // Three in one second: the line once, then the count a second on.
  const std::string line = "RELY: malformed packet from 10.0.0.1:9 (unknown type).  discarding!\n";
  EXPECT_EQ(debug.text, line);
  Console_FlushRepeats(Timing_Time() + 1000000);
  EXPECT_EQ(debug.text, line + "Repeated 2 more times: " + line);
}

// A reliable data datagram with the id and no payload, its checksum made.
std::vector<uint8_t> RelyTestDatagram(uint32_t id) {
  std::vector<uint8_t> d = {0, 0, 0, 0, 1, 0, 0, 0};
  for (int k = 0; k < 4; ++k) d.push_back(uint8_t(id >> (8 * k)));
  const uint32_t c = CRC32_Compute(d.data() + 4, 8);
  std::memcpy(d.data(), &c, 4);
  return d;
}

TEST_F(NetRely, SenderRecordsStopAtTheLimitAndGoWithTheirSocket) {
  nettest::DebugCapture debug;
  uint8_t d[12] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const uint32_t c = CRC32_Compute(d + 4, 8);
  std::memcpy(d, &c, 4);
  // A peer in conversation (two datagrams), heard before all the others: single datagrams
  // from new ports take each other's records, not its.
  const std::vector<uint8_t> second = RelyTestDatagram(2);
  EXPECT_EQ(Rely_Receive(5, d, 12, "10.0.0.3", 7), 12);
  EXPECT_EQ(Rely_Receive(5, second.data(), 12, "10.0.0.3", 7), 12);
  for (int port = 1; port <= 300; ++port) {
    g_relyTestNow += 10;
    EXPECT_EQ(Rely_Receive(5, d, 12, "10.0.0.2", port), 12);
  }
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
  // The least recently heard went: port 1 counts as new again, port 300 as a repeat.
  EXPECT_EQ(Rely_Receive(5, d, 12, "10.0.0.2", 1), 12);
  EXPECT_EQ(Rely_Receive(5, d, 12, "10.0.0.2", 300), -1);
  EXPECT_EQ(Rely_Receive(5, second.data(), 12, "10.0.0.3", 7), -1);
  Rely_ForgetSocket(5);
  EXPECT_EQ(Rely_PeerCount(), 0);
}

TEST_F(NetRely, WithOneAcknowledgementInThreeLostEachDatagramIsDeliveredOnce) {
  const int32_t a = ReliableSocket(), b = ReliableSocket();
  // Every third acknowledgement from B (type 2 at byte 4) is swallowed: the datagrams it
  // acknowledged come again, long after a thousand others.
  kvtest::PythonPeer relay(Relay(PortOf(a), PortOf(b), "", R"(
        if d[4] == 2 and m % 3 == 0: out = []
)",
                                 30));
  ASSERT_GT(relay.port(), 0);
  StartPump();
  for (int i = 0; i < 1000; ++i) {
    Send(a, relay.port(), "n" + std::to_string(i));
    if (i % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  nettest::Until([&] { return Pending() == 0; }, [&] { Advance(1.1); }, 25);
  StopPump();
  EXPECT_EQ(Rely_PendingCount(), 0);
  std::map<std::string, int> got;
  for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3)) ++got[e.bufferBytes];
  EXPECT_EQ(got.size(), 1000u);
  for (const auto& [payload, count] : got) EXPECT_EQ(count, 1) << payload;
}

// How a sender's ids are judged: new (delivered and acknowledged), a repeat (acknowledged
// again, not delivered) or too far behind the highest to tell (neither). 'n', 'r', 'o'.
struct RelyWindowCase {
  const char* name;
  std::vector<uint32_t> ids;
  const char* verdicts;
};

class NetRelyWindow : public NetRely, public ::testing::WithParamInterface<RelyWindowCase> {};

TEST_P(NetRelyWindow, EachIdIsDeliveredOnceOrRefused) {
  const RelyWindowCase& c = GetParam();
  const int32_t b = ReliableSocket();
  std::string ids;
  for (uint32_t id : c.ids) ids += std::to_string(id) + ",";
  // Sends the ids in their order (loopback keeps it), each with its id as the payload,
  // then prints the ids acknowledged.
  const size_t acksDue =
      strlen(c.verdicts) - size_t(std::count(c.verdicts, c.verdicts + strlen(c.verdicts), 'o'));
  kvtest::PythonPeer peer("import socket, struct, time, zlib\nIDS = [" + ids + "]\nB = " +
                          std::to_string(PortOf(b)) + "\nACKS = " + std::to_string(acksDue) + R"(
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0))
print(u.getsockname()[1], flush=True)
def crc(b): return zlib.crc32(b) ^ 0xFFFFFFFF
for i in IDS:
    rest = bytes([1, 0, 0, 0]) + struct.pack('<I', i) + b'%d' % i
    u.sendto(struct.pack('<I', crc(rest)) + rest, ('127.0.0.1', B))
    time.sleep(0.005)
u.settimeout(3); acked = []
try:
    while len(acked) < ACKS:
        d, _ = u.recvfrom(65536)
        if d[4] == 2: acked += struct.unpack_from('<%dI' % ((len(d) - 12) // 4), d, 12)
except socket.timeout: pass
print(' '.join(str(a) for a in sorted(acked)))
)");
  ASSERT_GT(peer.port(), 0);
  nettest::DebugCapture debug;
  std::vector<std::string> delivered;
  nettest::Until(
      [&] {
        return delivered.size() >=
               size_t(std::count(c.verdicts, c.verdicts + strlen(c.verdicts), 'n'));
      },
      [&] {
        Network_Process();
        for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3))
          delivered.push_back(e.bufferBytes);
      },
      5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Network_Process();
  for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3))
    delivered.push_back(e.bufferBytes);
  // Past the acknowledgement interval: what is still to acknowledge goes.
  g_relyTestNow += 1100000;
  Network_Process();
  std::vector<std::string> wanted;
  std::vector<uint32_t> wantedAcks;
  const std::string from = "127.0.0.1:" + std::to_string(peer.port());
  ASSERT_EQ(c.ids.size(), strlen(c.verdicts));
  std::map<uint32_t, int> tooOld;
  for (size_t k = 0; k < c.ids.size(); ++k) {
    const std::string line = std::to_string(int(c.ids[k])) + " from " + from + "\n";
    if (c.verdicts[k] == 'n') wanted.push_back(std::to_string(c.ids[k]));
    if (c.verdicts[k] != 'o') wantedAcks.push_back(c.ids[k]);
    if (c.verdicts[k] == 'r') {
      EXPECT_TRUE(debug.Has("Already received packet " + line)) << k;
    }
    if (c.verdicts[k] == 'o') ++tooOld[c.ids[k]];
  }
  for (uint32_t id : c.ids) {
    const std::string line = "RELY: packet " + std::to_string(int(id)) + " from " + from +
                             " is too old to tell from a repeat, discarding!\n";
    size_t lines = 0;
    for (size_t at = debug.text.find(line); at != std::string::npos;
         at = debug.text.find(line, at + 1))
      ++lines;
    EXPECT_EQ(lines, size_t(tooOld[id])) << id;
  }
  EXPECT_EQ(delivered, wanted);
  std::sort(wantedAcks.begin(), wantedAcks.end());
  std::string acks;
  for (uint32_t a : wantedAcks) acks += (acks.empty() ? "" : " ") + std::to_string(a);
  EXPECT_EQ(peer.Finish(10), acks + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ids, NetRelyWindow,
    ::testing::Values(
        RelyWindowCase{"in_order", {1, 2, 3}, "nnn"},
        RelyWindowCase{"repeats_and_late_ones", {10, 3, 7, 3, 10}, "nnnrr"},
        RelyWindowCase{"below_the_first", {1000, 999, 10, 999, 1000}, "nnnrr"},
        RelyWindowCase{"a_spread_keeps_what_came", {1, 100000, 2, 1, 100000, 50000}, "nnnrrn"},
        // 2^20 + 100 ahead: id 200 is still within the window, 1 and 50 are not.
        RelyWindowCase{"behind_the_window", {1, 1048676, 50, 200, 1}, "nnono"},
        RelyWindowCase{"a_jump_past_the_window", {5, 3000000, 2999000, 5, 3000000}, "nnnor"},
        RelyWindowCase{"across_the_wrap",
                       {4294967280u, 4294967295u, 0, 5, 4294967280u, 4294967288u},
                       "nnnnrn"},
        // Half the id space ahead cannot be told from behind: it counts as behind.
        RelyWindowCase{"half_the_ids_ahead", {10, 2147483658u}, "no"}),
    [](const ::testing::TestParamInfo<RelyWindowCase>& info) { return info.param.name; });

TEST_F(NetRely, TheIdStoreStaysWithinTheWindowWhateverTheSpread) {
  // Ids 64 apart (one per word of the bitmap) spread the fastest: 50,000 of them span three
  // windows.
  uint32_t id = 1;
  for (int k = 0; k < 50000; ++k, id += 64) {
    const std::vector<uint8_t> d = RelyTestDatagram(id);
    ASSERT_EQ(Rely_Receive(5, d.data(), 12, "10.0.0.4", 9), 12) << id;
    ASSERT_LE(Rely_IdStoreBytes(), int64_t(kRelyWindowIds / 8)) << id;
  }
  EXPECT_EQ(Rely_IdStoreBytes(), int64_t(kRelyWindowIds / 8));
  const std::vector<uint8_t> last = RelyTestDatagram(id - 64);
  EXPECT_EQ(Rely_Receive(5, last.data(), 12, "10.0.0.4", 9), -1);
  // A jump that leaves everything behind the window gives the memory back.
  const std::vector<uint8_t> far = RelyTestDatagram(id + 2 * kRelyWindowIds);
  EXPECT_EQ(Rely_Receive(5, far.data(), 12, "10.0.0.4", 9), 12);
  EXPECT_LE(Rely_IdStoreBytes(), 64);
}

// Drops what it is given: the model check below repeats and refuses ids by the thousand.
struct RelyTestQuietConsole : tagIConsole {
  void Output(const char*, ...) override {}
};

TEST_F(NetRely, TheWindowJudgesAsAModelOfEveryIdReceivedWould) {
  RelyTestQuietConsole quiet;
  tagIConsole* const saved = DebugConsole;
  DebugConsole = &quiet;
  // The model keeps every id; an id is too old when its 64-id word is the window's width
  // or more behind the highest's.
  std::set<uint32_t> received;
  uint32_t highest = 0;
  std::mt19937 random(11);
  // Steps of every scale: near neighbours, within the window, across it, half the ids.
  const int64_t scales[] = {
      40, 400, 40000, int64_t(kRelyWindowIds) - 300, 3 * int64_t(kRelyWindowIds), int64_t(1) << 31};
  uint32_t id = 4294900000u;  // the counter wraps round on the way
  for (int k = 0; k < 200000; ++k) {
    const int64_t scale = scales[std::discrete_distribution<int>({60, 25, 8, 4, 2, 1})(random)];
    id = uint32_t(int64_t(id) + std::uniform_int_distribution<int64_t>(-scale, scale)(random));
    const std::vector<uint8_t> d = RelyTestDatagram(id);
    const bool delivered = Rely_Receive(5, d.data(), 12, "10.0.0.5", 9) == 12;
    bool wanted;
    if (k == 0 || int32_t(id - highest) > 0) {
      wanted = true;
      highest = id;
    } else {
      wanted = (((highest >> 6) - (id >> 6)) & ((1u << 26) - 1)) < kRelyWindowIds / 64 &&
               !received.count(id);
    }
    if (wanted) received.insert(id);
    ASSERT_EQ(delivered, wanted) << "step " << k << ", id " << id << ", highest " << highest;
    ASSERT_LE(Rely_IdStoreBytes(), int64_t(kRelyWindowIds / 8));
  }
  DebugConsole = saved;
}

// A flood against datagram sockets while an ordinary peer (two reliable sockets of ours,
// placed after the flooded ones in the table) sends one datagram a frame.
struct RelyFloodCase {
  const char* name;
  bool reliable;    // the flooded sockets have reliable UDP on
  int sourcePorts;  // the flood's source ports, used in turn
  int socketCount;  // flooded sockets, sent to in turn
};

class NetRelyFlood : public NetRely, public ::testing::WithParamInterface<RelyFloodCase> {};

TEST_P(NetRelyFlood, EachFrameReadsItsShareAndTheOrdinaryPeerIsServed) {
  const RelyFloodCase& c = GetParam();
  std::vector<int32_t> flooded;
  std::string ports;
  for (int k = 0; k < c.socketCount; ++k) {
    flooded.push_back(c.reliable ? ReliableSocket()
                                 : int32_t(Num(CallBuiltin("network_create_socket_ext",
                                                           {RValue(1.0), RValue(0.0)}))));
    ports += std::to_string(PortOf(flooded.back())) + ",";
  }
  const int32_t from = ReliableSocket(), to = ReliableSocket();
  // Two seconds of datagrams numbered in sending order, reliable ones each with an id of
  // its own, as fast as Python sends them; then the count sent.
  kvtest::PythonPeer flood("import socket, struct, time, zlib\nPORTS = [" + ports +
                           "]\nRELIABLE = " + (c.reliable ? "True" : "False") +
                           "\nSOURCES = " + std::to_string(c.sourcePorts) + R"(
def crc(b): return zlib.crc32(b) ^ 0xFFFFFFFF
senders = []
for _ in range(SOURCES):
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0))
    u.setblocking(False); senders.append(u)
print(1, flush=True)
n = 0; end = time.time() + 2
while time.time() < end:
    for _ in range(64):
        n += 1
        d = b'f%d' % n
        if RELIABLE:
            rest = bytes([1, 0, 0, 0]) + struct.pack('<I', n) + d
            d = struct.pack('<I', crc(rest)) + rest
        try: senders[n % SOURCES].sendto(d, ('127.0.0.1', PORTS[n % len(PORTS)]))
        except BlockingIOError: pass
print(n)
)");
  ASSERT_GT(flood.port(), 0);
  nettest::DebugCapture debug;  // the flood's repeats and evictions are no matter here
  std::map<int32_t, int64_t> lastNumber;
  std::vector<std::string> ordinary;
  int64_t floodDelivered = 0, ordinarySent = 0;
  int fullFrames = 0;
  bool inOrder = true;
  int starvedFrames = 0;
  auto frame = [&](bool send) {
    if (send) Send(from, PortOf(to), "o" + std::to_string(ordinarySent++));
    const size_t ordinaryBefore = ordinary.size();
    Network_Process();
    std::map<int32_t, int32_t> perSocket;
    int32_t all = 0;
    for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3)) {
      const int32_t id = int32_t(e.Num("id"));
      if (id == to) {
        ordinary.push_back(e.bufferBytes);
        continue;
      }
      ++perSocket[id];
      ++all;
      ++floodDelivered;
      // What waits in the kernel comes in the order it was sent, whatever the frames.
      const int64_t number = atoll(e.bufferBytes.c_str() + 1);
      if (number <= lastNumber[id]) inOrder = false;
      lastNumber[id] = number;
    }
    // The ordinary peer's datagram came in the frame that sent it, however much of the
    // frame's budget the sockets before it took.
    if (send && ordinary.size() == ordinaryBefore) ++starvedFrames;
    for (const auto& [id, n] : perSocket) EXPECT_LE(n, kUdpFrameDatagramsPerSocket) << id;
    EXPECT_LE(all, kUdpFrameDatagrams + c.socketCount * kUdpFrameOverBudgetDatagrams);
    // A frame that took a whole share left more waiting.
    if (all >= kUdpFrameDatagrams)
      ++fullFrames;
    else
      for (const auto& [id, n] : perSocket) fullFrames += n == kUdpFrameDatagramsPerSocket;
  };
  // Frames a little under a game's 60 a second, between which the flood piles up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < end) {
    frame(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(starvedFrames, 0);
  for (int k = 0; k < 50; ++k) frame(false);
  const int64_t sent = atoll(flood.Finish(10).c_str());
  EXPECT_GT(sent, 0);
  EXPECT_GT(floodDelivered, 0);
  EXPECT_TRUE(inOrder);
  // A pump that read until nothing waited would have read the flood in a frame or two;
  // here many frames had more waiting than their share.
  EXPECT_GE(fullFrames, 5) << floodDelivered << " of " << sent;
  std::vector<std::string> wanted;
  for (int64_t k = 0; k < ordinarySent; ++k) wanted.push_back("o" + std::to_string(k));
  EXPECT_EQ(ordinary, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, NetRelyFlood,
    ::testing::Values(RelyFloodCase{"reliable_fresh_ids_from_1000_ports", true, 1000, 1},
                      RelyFloodCase{"plain_datagrams_from_one_port", false, 1, 1},
                      // More than the frame's budget for all sockets together.
                      RelyFloodCase{"reliable_at_twelve_sockets", true, 1, 12}),
    [](const ::testing::TestParamInfo<RelyFloodCase>& info) { return info.param.name; });

}  // namespace
