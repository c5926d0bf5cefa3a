// Reliable UDP between two of our sockets through a Python relay on loopback (which can
// corrupt, repeat or swallow datagrams and forge acknowledgements), from plain sockets that
// send as another runner would (restarted or not), and from many of our sockets at once,
// on a test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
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
#include "net/rely_senders.h"
#include "net/socket.h"
#include "support/builtin_call.h"
#include "support/python_peer.h"

using kvtest::CallBuiltin;
using kvtest::Num;
using nettest::AsyncEvent;

namespace {

std::atomic<int64_t> g_relyTestNow{0};

// Each test writes the debug console into a capture of its own, kept for the life of the
// program: the repeated-line limiter remembers the console of each kind of line, so a
// test's first line of a kind is written as it is, and a count left over goes to the
// capture of the test that left it.
nettest::DebugCapture& RelyTestNewCapture() {
  static auto* captures = new std::vector<std::unique_ptr<nettest::DebugCapture>>();
  captures->push_back(std::make_unique<nettest::DebugCapture>());
  return *captures->back();
}

// How many lines of the text begin with `line`, written or counted by the repeated-line
// limiter ("Repeated N more times: " and the latest of them).
int64_t RelyTestLines(const std::string& text, std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  int64_t n = 0;
  std::istringstream in(text);
  const std::string repeated = "Repeated ";
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(line, 0) == 0) ++n;
    const size_t colon = l.find(" more times: ");
    if (l.rfind(repeated, 0) == 0 && colon != std::string::npos &&
        l.compare(colon + 13, line.size(), line) == 0)
      n += atoll(l.c_str() + repeated.size());
  }
  return n;
}

// The pump on a thread of its own, the reliable-UDP clock in the test's hands.
class NetRely : public ::testing::Test {
 protected:
  ~NetRely() override { DebugConsole = debug.saved; }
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
  // Moves the test clock on and runs one pass of the pump in this thread.
  void Pass(double seconds = 0) {
    g_relyTestNow += int64_t(seconds * 1e6);
    Network_Process();
  }
  nettest::DebugCapture& debug = RelyTestNewCapture();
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

// A datagram that is never acknowledged, its resends paced by ticks `step` seconds apart:
// it goes `copies` times in all, ten resends at most and none later than half an
// acknowledgement interval before the span ends.
struct RelyResendCase {
  const char* name;
  double step;
  int copies;
};

class NetRelyResends : public NetRely, public ::testing::WithParamInterface<RelyResendCase> {};

TEST_P(NetRelyResends, AForgedAcknowledgementRemovesNothingAndTheCopiesStopInTime) {
  const RelyResendCase& c = GetParam();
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
  StartPump();
  Send(a, sink.port(), "never acknowledged");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Pending(), 1);
  for (int i = 1; i < c.copies; ++i) {
    Advance(c.step);
    EXPECT_EQ(Pending(), 1) << i;
  }
  Advance(c.step);
  StopPump();
  EXPECT_EQ(Rely_PendingCount(), 0);
  EXPECT_EQ(sink.Finish(10), std::to_string(c.copies) + "\n");
  EXPECT_TRUE(
      debug.Has("RELY: giving up on packet 1 to 127.0.0.1:" + std::to_string(sink.port()) + "\n"))
      << debug.text;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NetRelyResends,
    ::testing::Values(
        // The first send and ten resends, the last 30.2 s after the first.
        RelyResendCase{"ticks_at_frame_pace", 3.02, 11},
        // Slow frames: a copy at 31.5 s could meet a receiver that forgot the id.
        RelyResendCase{"ticks_half_a_second_late", 3.5, 9}),
    [](const ::testing::TestParamInfo<RelyResendCase>& info) { return info.param.name; });

TEST_F(NetRely, ShortAndUnknownDatagramsAreMalformed) {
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
  return relytest::RelyRawSender::Datagram(id, nullptr, 0);
}

// Checks a datagram from a sender of socket 5, which names no socket (acknowledgements go
// nowhere): 12 to deliver, -1 for nothing.
int32_t RelyTestReceive(uint32_t id, const char* ip, int32_t port) {
  const std::vector<uint8_t> d = RelyTestDatagram(id);
  return Rely_Receive(5, d.data(), int32_t(d.size()), ip, port);
}

TEST_F(NetRely, ARecordIsTakenOverOnlyOnceItsSenderWasQuietForTheSpan) {
  // A sender heard once, then every other record taken (port p heard p x 10 us later): its
  // resend of id 1 is still a repeat, however many senders came after it.
  const int64_t start = g_relyTestNow;
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.3", 7), 12);
  for (int port = 1; port < kRelyMaxPeers; ++port) {
    g_relyTestNow = start + 10 * port;
    ASSERT_EQ(RelyTestReceive(1, "10.0.0.2", port), 12) << port;
  }
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.3", 7), -1);
  // A new sender while every record was heard within the span: neither delivered nor
  // acknowledged, and its line once.
  const std::string full = "RELY: every sender record is in use, discarding packet ";
  for (int k = 0; k < 3; ++k) EXPECT_EQ(RelyTestReceive(9, "10.0.0.4", 1), -1);
  EXPECT_EQ(RelyTestLines(debug.text, full), 1) << debug.text;
  // The span after port 1 was heard: still no room.
  const int64_t span = int64_t(kRelySpan * 1e6);
  g_relyTestNow = start + 10 + span;
  EXPECT_EQ(RelyTestReceive(9, "10.0.0.4", 1), -1);
  // A little later the newcomer takes port 1's record, the least recently heard; the next
  // newcomer port 2's.
  g_relyTestNow = start + 15 + span;
  EXPECT_EQ(RelyTestReceive(9, "10.0.0.4", 1), 12);
  EXPECT_EQ(RelyTestReceive(9, "10.0.0.4", 1), -1);
  EXPECT_EQ(RelyTestReceive(9, "10.0.0.5", 1), -1);
  g_relyTestNow = start + 25 + span;
  EXPECT_EQ(RelyTestReceive(9, "10.0.0.5", 1), 12);
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
  // Port 3 was heard within the span and keeps its record.
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.2", 3), -1);
  Console_FlushRepeats(Timing_Time() + 1000000);
  EXPECT_EQ(RelyTestLines(debug.text, full), 5) << debug.text;
  Rely_ForgetSocket(5);
  EXPECT_EQ(Rely_PeerCount(), 0);
  // Records given back are taken again.
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.2", 1), 12);
  EXPECT_EQ(Rely_PeerCount(), 1);
}

TEST_F(NetRely, ANewSenderWaitsWhileEveryRecordIsInUseAndTheOneItTakesIsAcknowledgedFirst) {
  const int32_t b = ReliableSocket();
  relytest::RelyRawSender first, late;
  ASSERT_GT(first.port(), 0);
  ASSERT_GT(late.port(), 0);
  std::vector<std::string> got;
  auto pass = [&] {
    Pass();
    for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3))
      got.push_back(e.bufferBytes);
  };
  // The first sender's datagram is delivered; its acknowledgement is due a second on, and
  // the clock stands still.
  first.Send(PortOf(b), 7, "a", 1);
  nettest::Until([&] { return !got.empty(); }, pass, 5);
  // Every other record taken by senders of another socket (5, which names none).
  for (int port = 1; port < kRelyMaxPeers; ++port)
    ASSERT_EQ(RelyTestReceive(1, "10.0.0.2", port), 12) << port;
  // The late sender's datagram is neither delivered nor acknowledged.
  const std::string refused =
      "RELY: every sender record is in use, discarding packet 3 from "
      "127.0.0.1:" +
      std::to_string(late.port()) + "!\n";
  late.Send(PortOf(b), 3, "b", 1);
  nettest::Until([&] { return debug.Has(refused); }, pass, 5);
  EXPECT_TRUE(debug.Has(refused)) << debug.text;
  EXPECT_EQ(got, std::vector<std::string>{"a"});
  EXPECT_TRUE(first.TakeAcks().empty());
  // Past the span its resend takes the first sender's record, whose acknowledgement goes
  // out first.
  g_relyTestNow += int64_t(kRelySpan * 1e6) + 1000;
  late.Send(PortOf(b), 3, "b", 1);
  nettest::Until([&] { return got.size() == 2; }, pass, 5);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first.TakeAcks(), std::vector<uint32_t>{7});
  EXPECT_TRUE(late.TakeAcks().empty());
  Pass(1.1);
  EXPECT_EQ(late.TakeAcks(), std::vector<uint32_t>{3});
  EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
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

// How a sender's ids are judged, each id sent at its second of the test clock: new
// (delivered and acknowledged, 'n') or a repeat of one first received within the span
// (acknowledged again, not delivered, and its line; 'r'). The sender is a plain socket of
// the test's, as another runner would be.
struct RelyIdStep {
  double at;
  uint32_t id;
};

struct RelyIdCase {
  const char* name;
  std::vector<RelyIdStep> steps;
  const char* verdicts;
};

class NetRelyIds : public NetRely, public ::testing::WithParamInterface<RelyIdCase> {};

TEST_P(NetRelyIds, EachIdIsDeliveredOnceWithinTheSpan) {
  const RelyIdCase& c = GetParam();
  ASSERT_EQ(c.steps.size(), strlen(c.verdicts));
  const int32_t b = ReliableSocket();
  relytest::RelyRawSender peer;
  ASSERT_GT(peer.port(), 0);
  const int64_t start = g_relyTestNow;
  std::vector<std::string> delivered, wanted;
  std::vector<uint32_t> acks, wantedAcks;
  int64_t repeats = 0;
  auto take = [&] {
    for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3))
      delivered.push_back(e.bufferBytes);
    for (uint32_t id : peer.TakeAcks()) acks.push_back(id);
  };
  for (size_t k = 0; k < c.steps.size(); ++k) {
    // What is still to acknowledge goes before the clock moves on.
    const int64_t at = start + int64_t(c.steps[k].at * 1e6);
    if (at > g_relyTestNow + 1000000) {
      Pass(1.1);
      take();
    }
    g_relyTestNow = std::max<int64_t>(g_relyTestNow, at);
    const std::string payload = std::to_string(c.steps[k].id);
    peer.Send(PortOf(b), c.steps[k].id, payload.data(), payload.size());
    const size_t before = delivered.size();
    // One datagram a pass; the one sent has been read once the pass saw it.
    for (int pass = 0; pass < 50 && delivered.size() == before; ++pass) {
      Pass();
      take();
      if (c.verdicts[k] != 'n') std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (c.verdicts[k] == 'n') wanted.push_back(payload);
    wantedAcks.push_back(c.steps[k].id);
    repeats += c.verdicts[k] == 'r';
  }
  Pass(1.1);
  take();
  EXPECT_EQ(delivered, wanted);
  std::sort(acks.begin(), acks.end());
  std::sort(wantedAcks.begin(), wantedAcks.end());
  EXPECT_EQ(acks, wantedAcks);
  Console_FlushRepeats(Timing_Time() + 1000000);
  EXPECT_EQ(RelyTestLines(debug.text, "Already received packet "), repeats) << debug.text;
  EXPECT_FALSE(debug.Has("RELY: ")) << debug.text;
}

// Ids of a restarted sender, 1 up again, after the old ids of the span.
std::vector<RelyIdStep> RelyTestRestart(int oldIds, double restartAt, int newIds) {
  std::vector<RelyIdStep> steps;
  for (int id = 1; id <= oldIds; ++id) steps.push_back({0.01 * id, uint32_t(id)});
  for (int id = 1; id <= newIds; ++id) steps.push_back({restartAt + 0.05 * id, uint32_t(id)});
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Ids, NetRelyIds,
    ::testing::Values(
        RelyIdCase{"in_order", {{0, 1}, {0, 2}, {0, 3}}, "nnn"},
        RelyIdCase{"repeats_and_late_ones", {{0, 10}, {0, 3}, {0, 7}, {0, 3}, {0, 10}}, "nnnrr"},
        RelyIdCase{"far_apart", {{0, 1}, {0, 3000000}, {0, 2}, {0, 1}, {0, 3000000}}, "nnnrr"},
        RelyIdCase{"across_the_wrap",
                   {{0, 4294967280u}, {0, 4294967295u}, {0, 0}, {0, 5}, {0, 4294967280u}},
                   "nnnnr"},
        // A copy at the end of the span is a repeat; one past it no resend can be.
        RelyIdCase{"a_repeat_at_the_end_of_the_span", {{0, 7}, {30.9, 7}}, "nr"},
        RelyIdCase{"a_copy_past_the_span", {{0, 7}, {31.1, 7}, {31.2, 7}}, "nnr"},
        // Each id is forgotten a span after it first came, however often it came again.
        RelyIdCase{"repeats_keep_no_id", {{0, 7}, {20, 7}, {30, 7}, {31.5, 7}}, "nrrn"},
        RelyIdCase{"a_restart_after_the_span", RelyTestRestart(10, 45, 10), "nnnnnnnnnnnnnnnnnnnn"},
        // Within the span the new run cannot be told from the old one's copies: the ids
        // the old one used are repeats until they are old enough, the others new.
        RelyIdCase{"a_restart_within_the_span",
                   {{0, 1}, {0, 2}, {20, 1}, {20, 3}, {31.5, 1}, {31.5, 2}},
                   "nnrnnn"}),
    [](const ::testing::TestParamInfo<RelyIdCase>& info) { return info.param.name; });

TEST_F(NetRely, ARepeatedDatagramWritesItsLineOnceAndThenTheCount) {
  const int32_t b = ReliableSocket();
  relytest::RelyRawSender peer;
  ASSERT_GT(peer.port(), 0);
  // One datagram 200 times, in batches the kernel's queue holds.
  int delivered = 0;
  for (int batch = 0; batch < 4; ++batch) {
    for (int k = 0; k < 50; ++k) peer.Send(PortOf(b), 5, "x", 1);
    for (int pass = 0; pass < 5; ++pass) {
      Pass();
      delivered += int(nettest::OfType(nettest::TakeEvents(), 3).size());
    }
  }
  EXPECT_EQ(delivered, 1);
  const std::string line =
      "Already received packet 5 from 127.0.0.1:" + std::to_string(peer.port()) + "\n";
  EXPECT_LE(RelyTestLines(debug.text, line), 199) << debug.text;
  Console_FlushRepeats(Timing_Time() + 1000000);
  EXPECT_EQ(RelyTestLines(debug.text, line), 199) << debug.text;
  // Far fewer lines than repeats: one, and a count a second.
  EXPECT_LE(std::count(debug.text.begin(), debug.text.end(), '\n'), 10) << debug.text;
  EXPECT_TRUE(debug.Has("Repeated ")) << debug.text;
}

TEST_F(NetRely, TheIdsJudgedAsAModelOfEveryIdOfTheSpanWould) {
  // The model keeps, for each sender, the ids with when each was last taken as new, in
  // the milliseconds the clock is kept in; an id is a repeat while that is no more than
  // the span ago. Senders restart at 1 now and then, and the counter wraps round.
  constexpr int kSenders = 4;
  std::map<uint32_t, int64_t> model[kSenders];
  uint32_t next[kSenders] = {1, 4294967000u, 1, 70000};
  std::mt19937 random(11);
  const int64_t spanMs = int64_t(kRelySpan * 1000);
  for (int k = 0; k < 200000; ++k) {
    // Time steps mostly within a frame, some of seconds, a few past the span.
    const int64_t step = std::vector<int64_t>{
        300, 20000, 2000000,
        40000000}[size_t(std::discrete_distribution<int>({90, 8, 2, 0.02})(random))];
    g_relyTestNow += std::uniform_int_distribution<int64_t>(0, step)(random);
    const int who = std::uniform_int_distribution<int>(0, kSenders - 1)(random);
    uint32_t id;
    const int kind = std::discrete_distribution<int>({70, 25, 5, 0.05})(random);
    if (kind == 0) {
      id = next[who]++;
    } else if (kind == 1) {
      id = next[who] - 1 - std::uniform_int_distribution<uint32_t>(0, 400)(random);
    } else if (kind == 2) {
      id = std::uniform_int_distribution<uint32_t>()(random);
    } else {
      id = next[who] = 1;  // a restart
      ++next[who];
    }
    const std::vector<uint8_t> d = RelyTestDatagram(id);
    const bool isNew = Rely_Receive(5, d.data(), 12, "10.0.0.5", 9 + who) == 12;
    const int64_t nowMs = int64_t(uint32_t(uint64_t(g_relyTestNow.load() / 1000)));
    const auto it = model[who].find(id);
    const bool repeat = it != model[who].end() && nowMs - it->second <= spanMs;
    ASSERT_EQ(isNew, !repeat) << "step " << k << ", sender " << who << ", id " << id;
    if (isNew) model[who][id] = nowMs;
    if (k % 1000 == 0)
      for (auto& m : model)
        std::erase_if(m, [&](const auto& e) { return nowMs - e.second > spanMs; });
  }
  // Tens of thousands of repeats, and lines for few of them.
  EXPECT_LT(std::count(debug.text.begin(), debug.text.end(), '\n'), 100);
}

// Senders of fresh ids as fast as they come, each its share of the store of ids: then
// nothing more from them, nor (once the store is full) from another sender, until the
// span has passed their first ones. Another sender heard before keeps its ids all the while.
struct RelyStoreCase {
  const char* name;
  int senders;
  bool storeFull;
};

class NetRelyStore : public NetRely, public ::testing::WithParamInterface<RelyStoreCase> {};

TEST_P(NetRelyStore, ItHoldsItsIdsAndFreesWhatTheSpanLeaves) {
  const RelyStoreCase& c = GetParam();
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.7", 9), 12);
  const int64_t bytes = Rely_RecordBytes();
  EXPECT_GT(bytes, int64_t(kRelyHeardIds) * 12);
  EXPECT_LT(bytes, int64_t(24) << 20);
  for (int k = 0; k < c.senders; ++k) {
    const int port = 100 + k;
    uint32_t id = 1;
    // The one heard before holds one id of the store.
    const uint32_t share =
        c.storeFull && k == c.senders - 1 ? kRelyHeardIdsPerPeer - 1 : kRelyHeardIdsPerPeer;
    for (; id <= share; ++id) ASSERT_EQ(RelyTestReceive(id, "10.0.0.6", port), 12) << id;
    EXPECT_EQ(RelyTestReceive(id, "10.0.0.6", port), -1);
    EXPECT_EQ(RelyTestReceive(1, "10.0.0.6", port), -1);
  }
  const std::string noRoom = "RELY: no room for the ids of the last 31 s, discarding packet ";
  EXPECT_TRUE(debug.Has(noRoom)) << debug.text.substr(0, 2000);
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.7", 9), -1);
  EXPECT_EQ(RelyTestReceive(2, "10.0.0.7", 9), c.storeFull ? -1 : 12);
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.8", 9), c.storeFull ? -1 : 12);
  // Past the span everything is new again, in the same memory.
  g_relyTestNow += int64_t(kRelySpan * 1e6) + 1000;
  EXPECT_EQ(RelyTestReceive(kRelyHeardIdsPerPeer + 1, "10.0.0.6", 100), 12);
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.6", 100), 12);
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.6", 100), -1);
  EXPECT_EQ(RelyTestReceive(1, "10.0.0.7", 9), 12);
  EXPECT_EQ(RelyTestReceive(3, "10.0.0.8", 9), 12);
  EXPECT_EQ(Rely_RecordBytes(), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, NetRelyStore,
    ::testing::Values(RelyStoreCase{"one_sender", 1, false},
                      RelyStoreCase{"the_whole_store", int(kRelyHeardIds / kRelyHeardIdsPerPeer),
                                    true}),
    [](const ::testing::TestParamInfo<RelyStoreCase>& info) { return info.param.name; });

// Many of our sockets sending to one of ours, 20 datagrams a second each for 8 s, and a
// sender restarted on its port: every datagram delivered once and acknowledged.
struct RelySendersCase {
  const char* name;
  int senders;
};

class NetRelySenders : public NetRely, public ::testing::WithParamInterface<RelySendersCase> {};

TEST_P(NetRelySenders, EveryDatagramIsDeliveredOnceAndAcknowledged) {
  const relytest::RelySendersResult r = relytest::RelySenders_Run(GetParam().senders, 20, 8);
  ASSERT_TRUE(r.ready);
  EXPECT_EQ(r.sent, int64_t(GetParam().senders) * 160);
  EXPECT_EQ(r.deliveredOnce, r.sent);
  EXPECT_EQ(r.extra, 0);
  EXPECT_EQ(r.missing, 0);
  EXPECT_EQ(r.unacknowledged, 0);
  // Acknowledged within a second or so, long before the first resend.
  EXPECT_GT(r.firstAckSeconds, 0);
  EXPECT_LT(r.firstAckSeconds, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Senders, NetRelySenders,
                         ::testing::Values(RelySendersCase{"three_hundred", 300},
                                           RelySendersCase{"a_thousand", 1000}),
                         [](const ::testing::TestParamInfo<RelySendersCase>& info) {
                           return info.param.name;
                         });

TEST_F(NetRely, ASenderRestartedAfterTheSpanOfItsOldIdsIsHeardFromItsFirstNewOne) {
  // 1,195 ids over 8 s, then from 1 again 45 s after the first.
  const relytest::RelyRestartResult r = relytest::RelySenders_Restart(1195, 8, 45, 300);
  ASSERT_TRUE(r.ready);
  EXPECT_EQ(r.oldDelivered, 1195);
  EXPECT_EQ(r.newDelivered, 300);
  EXPECT_EQ(r.newAcknowledged, 300);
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
