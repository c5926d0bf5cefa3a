// Packet framing, reassembly, datagrams, graceful close and binding against Python peers
// on loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "net/net_fixture.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "run/command_line.h"
#include "support/python_peer.h"

using nettest::DebugCapture;
using nettest::g_dataEvents;
using nettest::HookRecorder;

namespace {

// A Python server that accepts one client, sends the pieces with a pause between them,
// then waits for the client to go.
std::string FramingServer(const std::string& pieces) {
  // The pieces are Python source, pasted in as the list to loop over. pkt builds the packet head,
  // three little-endian 32-bit numbers: the marker, the head's size of 12 and the payload length.
  // The port goes out as the first line, for the peer object to read. No-delay and the pauses make
  // the pieces likely to arrive in separate reads, and the last loop keeps the connection open so
  // that the client, not the server, ends it.
  return R"(
import socket, struct, time
def pkt(p): return struct.pack('<III', 0xDEADC0DE, 12, len(p)) + p
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept()
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
for piece in )" +
         pieces + R"(:
    c.sendall(piece); time.sleep(0.15)
c.settimeout(10)
try:
    while c.recv(65536): pass
except Exception: pass
)";
}

struct FramingCase {
  const char* name;
  // A Python expression evaluated inside the script, where pkt and struct are known.
  const char* pieces;
  std::vector<std::string> payloads;  // delivered, in order
  // Also picks what the test waits for: with a line, the socket closing; without one, the number
  // of payloads.
  const char* line;                   // a debug line expected, or null
};

// The payloads of small_packets_beyond_the_buffer below.
std::vector<std::string> FramingSmallPackets() {
  // Each packet is 112 bytes with its head, so the thousand come to 112000, well over the 65536 of
  // the receive buffer. The letters run A to Z and round again, as in the script's 65 + i % 26, so
  // a lost or swapped packet shows.
  std::vector<std::string> payloads;
  for (int i = 0; i < 1000; ++i) payloads.emplace_back(100, char('A' + i % 26));
  return payloads;
}

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

// Connects to the scripted server, calls Socket_ReadPackets until the case is over, then compares
// the recorded data events with the payloads in order.
TEST_P(FramingTest, DeliversPacketsFromAPythonPeer) {
  const FramingCase& c = GetParam();
  // The recorder and the capture are declared before the socket, so they are destroyed after it
  // and still stand while it closes.
  HookRecorder recorder;
  DebugCapture debug;
  kvtest::PythonPeer peer(FramingServer(c.pieces));
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  ASSERT_EQ(Socket_ConnectRaw(s.get(), "127.0.0.1", peer.port()), 0);
  // A refused packet delivers nothing, so waiting for zero payloads would end before the first
  // read; those cases wait for the handle to go instead.
  nettest::Until(
      [&] { return c.line ? s->handle == kNetNoHandle : g_dataEvents.size() >= c.payloads.size(); },
      [&] { Socket_ReadPackets(s.get()); }, 5);
  // Stops here on a wrong count, as the loop below indexes the events by payload.
  ASSERT_EQ(g_dataEvents.size(), c.payloads.size()) << c.name;
  for (size_t i = 0; i < c.payloads.size(); ++i) {
    EXPECT_EQ(g_dataEvents[i].bytes, c.payloads[i]) << c.name << " packet " << i;
    // A fixed buffer of exactly the payload's size.
    EXPECT_EQ(g_dataEvents[i].bufferKind, 0);
    EXPECT_EQ(g_dataEvents[i].bufferSize, int32_t(c.payloads[i].size()));
    // The id that NewSocket gives, seen again in the debug lines as Socket(7).
    EXPECT_EQ(g_dataEvents[i].socket, 7);
  }
  if (c.line) {
    EXPECT_TRUE(debug.Has(c.line)) << debug.text;
    // A refused packet costs the connection: its bytes are not skipped to look for the next head.
    EXPECT_EQ(s->handle, kNetNoHandle);
  }
}

// The first case cuts 112 bytes into 5, 35 and 72, so the first cut falls inside the head. Bytes
// without a marker are delivered as they are. In over_limit the payload length is 16777216 + 1 and
// the message adds the 12-byte head: 16777229. In the debugger case the last number is already a
// total, so the message gives the 8 unchanged.
INSTANTIATE_TEST_SUITE_P(
    Stream, FramingTest,
    ::testing::Values(
        FramingCase{"three_pieces",
                    "[pkt(b'x'*100)[:5], pkt(b'x'*100)[5:40], pkt(b'x'*100)[40:]]",
                    {std::string(100, 'x')},
                    nullptr},
        FramingCase{
            "two_in_one_send", "[pkt(b'one') + pkt(b'second')]", {"one", "second"}, nullptr},
        FramingCase{"raw_bytes", "[b'rawdata']", {"rawdata"}, nullptr},
        // Large packets, whole or cut, among small ones and raw bytes.
        FramingCase{
            "large_packets_in_one_send",
            "[pkt(b'a'*70000) + pkt(b'b'*20000) + pkt(b'tail') + pkt(b'c'*16384)]",
            {std::string(70000, 'a'), std::string(20000, 'b'), "tail", std::string(16384, 'c')},
            nullptr},
        FramingCase{"large_packet_then_raw_tail",
                    "[pkt(b'd'*40000) + b'rest']",
                    {std::string(40000, 'd'), "rest"},
                    nullptr},
        FramingCase{"large_packet_in_pieces",
                    "[pkt(b'e'*50000)[:30000], pkt(b'e'*50000)[30000:], pkt(b'f'*30000)]",
                    {std::string(50000, 'e'), std::string(30000, 'f')},
                    nullptr},
        FramingCase{"header_then_raw_tail", "[pkt(b'head') + b'tail']", {"head", "tail"}, nullptr},
        // Payloads that fill the 65536-byte receive buffer exactly, one behind the other.
        FramingCase{"packets_filling_the_buffer",
                    "[pkt(b'g'*65536) + pkt(b'h'*65536) + pkt(b'end')]",
                    {std::string(65536, 'g'), std::string(65536, 'h'), "end"},
                    nullptr},
        // More small packets at once than the receive buffer holds.
        FramingCase{"small_packets_beyond_the_buffer",
                    "[b''.join(pkt(bytes([65 + i % 26]) * 100) for i in range(1000))]",
                    FramingSmallPackets(), nullptr},
        FramingCase{"large_header_alone_first",
                    "[pkt(b'i'*20000)[:12], pkt(b'i'*20000)[12:]]",
                    {std::string(20000, 'i')},
                    nullptr},
        FramingCase{"empty_payload", "[pkt(b'') + pkt(b'z')]", {"", "z"}, nullptr},
        FramingCase{"over_limit",
                    "[struct.pack('<III', 0xDEADC0DE, 12, 16*1024*1024 + 1) + b'abc']",
                    {},
                    "Socket(7): packet of 16777229 bytes refused, closing\n"},
        FramingCase{"debugger_total_below_head",
                    "[struct.pack('<III', 0xBE11C0DE, 44, 8) + b'abcd']",
                    {},
                    "Socket(7): packet of 8 bytes refused, closing\n"}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

struct FramingDatagramCase {
  const char* name;
  const char* datagrams;              // sent one after the other, before the port is printed
  std::vector<std::string> payloads;  // delivered, in order
};

class FramingDatagramTest : public ::testing::TestWithParam<FramingDatagramCase> {};

// The socket is bound before the script starts, because its port is written into the script. The
// script prints its own port after the last send, so once that is read every datagram has been
// sent.
TEST_P(FramingDatagramTest, ArriveAsTheirPayloads) {
  const FramingDatagramCase& c = GetParam();
  HookRecorder recorder;
  std::unique_ptr<vxSocket> s(nettest::NewSocket(1));
  ASSERT_NE(Socket_CreateHandle(s.get()), kNetNoHandle);
  ASSERT_EQ(Socket_BindAny(s.get(), 0), 0);
  const int port = nettest::BoundPort(s->handle);
  // With n given, pkt announces a length other than the one it carries: pkt(b'short', 100) says
  // 100 and brings 5 bytes.
  kvtest::PythonPeer peer(R"(
import socket, struct
def pkt(p, n=None): return struct.pack('<III', 0xDEADC0DE, 12, len(p) if n is None else n) + p
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0))
for d in )" + std::string(c.datagrams) +
                          R"(:
    u.sendto(d, ('127.0.0.1', )" +
                          std::to_string(port) + R"())
print(u.getsockname()[1])
)");
  ASSERT_GT(peer.port(), 0);
  // Empty datagrams are not in the payload list; an event from one would change the count or shift
  // the comparison below.
  nettest::Until([&] { return g_dataEvents.size() >= c.payloads.size(); },
                 [&] { Socket_ReadDatagrams(s.get()); });
  ASSERT_EQ(g_dataEvents.size(), c.payloads.size());
  for (size_t i = 0; i < c.payloads.size(); ++i)
    EXPECT_EQ(g_dataEvents[i].bytes, c.payloads[i]) << c.name << " datagram " << i;
  // Reading a datagram leaves its sender's address and port in the socket. The script prints the
  // port it sends from, so the two can be compared.
  EXPECT_STREQ(s->ipText, "127.0.0.1");
  EXPECT_EQ(s->port, peer.port());
}

// 65507 is the 65535 bytes of an IPv4 packet less 20 for its header and 8 for the UDP header.
INSTANTIATE_TEST_SUITE_P(
    SocketDatagrams, FramingDatagramTest,
    ::testing::Values(
        // A header announcing more than the datagram carries gives what it carries.
        FramingDatagramCase{"header_is_removed_and_other_datagrams_arrive_whole",
                            "[pkt(b'framed'), b'plain datagram', pkt(b'short', 100)]",
                            {"framed", "plain datagram", "short"}},
        // Several waiting at once, the largest IPv4 carries among them; empty ones give
        // nothing and hold up none behind them.
        FramingDatagramCase{"waiting_together_in_order_empty_ones_skipped",
                            "[b'one', b'', b'two', b'x' * 65507, b'', b'', b'three']",
                            {"one", "two", std::string(65507, 'x'), "three"}}),
    [](const ::testing::TestParamInfo<FramingDatagramCase>& info) {
      return std::string(info.param.name);
    });

// The last argument chooses the packet head: with it, 2 bytes are sent as 14, and without it as 2.
TEST(SocketDatagrams, SendDatagramReachesAPythonReceiver) {
  kvtest::PythonPeer peer(R"(
import socket
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0)); u.settimeout(10)
print(u.getsockname()[1])
for _ in range(2):
    d, _ = u.recvfrom(65536); print(d.hex())
)");
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(1));
  ASSERT_NE(Socket_CreateHandle(s.get()), kNetNoHandle);
  EXPECT_EQ(Socket_SendDatagram(s.get(), "localhost", peer.port(), "ab", 2, true), 14);
  EXPECT_EQ(Socket_SendDatagram(s.get(), "127.0.0.1", peer.port(), "cd", 2, false), 2);
  // A name that does not resolve gives -1 and sends nothing, so the two datagrams the peer waits
  // for are the ones above.
  EXPECT_EQ(Socket_SendDatagram(s.get(), "no-such-host.invalid", peer.port(), "x", 1, false), -1);
  // The head in little-endian order: the marker, 12 and the length 2, then "ab". The second line
  // has no head.
  EXPECT_EQ(peer.Finish(), "dec0adde0c000000020000006162\n6364\n");
}

// The peer counts bytes until the orderly end of the stream. A reset instead of a graceful close
// would raise an exception in the script, and no total would be printed.
TEST(SocketStream, EveryByteSentBeforeADestroyArrives) {
  kvtest::PythonPeer peer(R"(
import socket
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept(); c.settimeout(20); total = 0
while True:
    d = c.recv(1 << 20)
    if not d: break
    total += len(d)
print(total)
)");
  ASSERT_GT(peer.port(), 0);
  vxSocket* s = nettest::NewSocket(0);
  ASSERT_EQ(Socket_ConnectRaw(s, "127.0.0.1", peer.port()), 0);
  // A mebibyte is meant to be more than the connection takes in at once, so some of it can still
  // be on its way when the socket is destroyed.
  const std::string payload = nettest::Pattern(1 << 20);
  EXPECT_EQ(Socket_SendPacket(s, payload.data(), int32_t(payload.size())), (1 << 20) + 12);
  // Deleted by hand because destruction is the step under test: it must not drop bytes that the
  // send has already counted.
  delete s;
  EXPECT_EQ(peer.Finish(20), std::to_string((1 << 20) + 12) + "\n");
}

// The peer loops until it has 17 bytes, as a stream may hand over the head and the payload
// separately.
TEST(SocketStream, PacketsSentAreFramedForThePeer) {
  kvtest::PythonPeer peer(R"(
import socket
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept(); c.settimeout(10); data = b''
while len(data) < 12 + 5:
    d = c.recv(100)
    if not d: break
    data += d
print(data.hex())
)");
  ASSERT_GT(peer.port(), 0);
  DebugCapture debug;
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  ASSERT_EQ(Socket_ConnectRaw(s.get(), "localhost", peer.port()), 0);
  // Connecting by name leaves the resolved address in the socket, not the name.
  EXPECT_STREQ(s->ipText, "127.0.0.1");
  // The switch is global, so it is on for this one send and the capture holds a single dump.
  g_NetworkDebug = true;
  EXPECT_EQ(Socket_SendPacket(s.get(), "Hi 5!", 5), 17);
  g_NetworkDebug = false;
  EXPECT_EQ(peer.Finish(), "dec0adde0c000000050000004869203521\n");
  // A sent packet is dumped without its head. In the text column the space and the exclamation
  // mark appear as dots.
  EXPECT_EQ(debug.text, "WRI : 00000000 ::  48 69 20 35 21\t H i . 5 .\n");
}

// Hands a finished packet straight to the delivery step, so neither a peer nor a handle is needed.
TEST(SocketStream, ReceivedPacketsAreDumpedUnderTheTraceSwitch) {
  HookRecorder recorder;
  DebugCapture debug;
  vxSocket s(0);
  s.id = 3;
  // The length 12 is given because the head contains zero bytes, at which a plain literal would
  // end.
  const std::string packet = std::string("\xDE\xC0\xAD\xDE\x0C\0\0\0\x03\0\0\0", 12) + "a-Z";
  g_NetworkDebug = true;
  // The size passed covers head and payload, 15 bytes, while the event below holds just the 3 of
  // the payload.
  Socket_DeliverPacket(&s, int32_t(packet.size()), reinterpret_cast<const uint8_t*>(packet.data()));
  g_NetworkDebug = false;
  ASSERT_EQ(g_dataEvents.size(), 1u);
  EXPECT_EQ(g_dataEvents[0].bytes, "a-Z");
  // Unlike the dump of a sent packet, this one shows the 12 head bytes too. The hyphen becomes a
  // dot, like the bytes that are not letters or digits.
  EXPECT_EQ(debug.text,
            "RCV : 00000000 ::  de c0 ad de 0c 00 00 00 03 00 00 00 61 2d 5a\t . . . . . . . . . . "
            ". . a . Z\n");
}

// The peer listens on all addresses and sleeps to keep the port. On Linux SO_REUSEADDR does not
// let a second socket bind a port that has a listener, so the retry fails as well.
TEST(SocketStream, AHeldPortIsRefusedEvenWithAddressReuse) {
  kvtest::PythonPeer peer(R"(
import socket, time
srv = socket.socket(); srv.bind(('0.0.0.0', 0)); srv.listen(1)
print(srv.getsockname()[1])
time.sleep(30)
)");
  ASSERT_GT(peer.port(), 0);
  DebugCapture debug;
  std::unique_ptr<vxSocket> s(new vxSocket(0));
  ASSERT_EQ(Socket_OpenServerSocket(s.get()), 0);
  EXPECT_EQ(Socket_BindAny(s.get(), peer.port()), -1);
  // Both attempts are logged, which shows that the retry took place before the -1.
  EXPECT_EQ(debug.text,
            "Error (0x    2740): Can't bind port\nSetting SO_REUSEADDR and retrying...Error (0x    "
            "2740): Can't bind port even with SO_REUSEADDR\n");
}

TEST(SocketStream, ARefusedConnectFailsAndAServerKindIsChecked) {
  DebugCapture debug;
  // Bound to a free port for as long as the test runs, but never set to listen, so a connect to it
  // is refused.
  vxSocket probe(0);
  Socket_CreateHandle(&probe);
  Socket_BindAny(&probe, 0);
  // Held but not listening: nothing answers, and no connect can take it as its own port.
  const int port = nettest::BoundPort(probe.handle);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  EXPECT_LT(Socket_ConnectRaw(s.get(), "127.0.0.1", port), 0);
  // A failed connect leaves no handle behind in the socket.
  EXPECT_EQ(s->handle, kNetNoHandle);
  EXPECT_TRUE(debug.Has("Error (WSAECONNREFUSED): Connection refused.\n")) << debug.text;
  // These kinds cannot be opened as servers, and the refusal must leave no handle open.
  for (int kind : {3, 4, 5}) {
    vxSocket server(kind);
    EXPECT_EQ(Socket_OpenServerSocket(&server), -1);
    EXPECT_EQ(server.handle, kNetNoHandle);
  }
}

// The text returned belongs to the caller, who frees it with KV_FREE. An unknown name gives null,
// so there is nothing to free in the last check.
TEST(SocketLayer, ResolvesLocalhostAndDottedText) {
  char* text = Socket_ResolveToText("localhost");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "127.0.0.1");
  KV_FREE(text);
  text = Socket_ResolveToText("10.1.2.3");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "10.1.2.3");
  KV_FREE(text);
  EXPECT_EQ(Socket_ResolveToText("no-such-host.invalid"), nullptr);
}

TEST(SocketLayer, ErrorTextsAreKeyedBySystemErrors) {
  DebugCapture debug;
  // The logger reads errno, so it is set directly before each call, with nothing between that
  // could change it.
  errno = EINTR;
  Socket_LogError();
  errno = ECONNREFUSED;
  Socket_LogError();
  errno = EADDRINUSE;  // no text
  Socket_LogError();
  // The whole capture is compared, so it also proves that EADDRINUSE logged nothing.
  EXPECT_EQ(
      debug.text,
      "Error (WSAEINTR): interrupted system call\nError (WSAECONNREFUSED): Connection refused.\n");
}

TEST(SocketFraming, APacketIsCutAtEveryOffsetTheSame) {
  // Reassembly without a peer: every split of two framed packets and a raw tail gives the
  // same packets.
  const std::string whole = std::string("\xDE\xC0\xAD\xDE\x0C\0\0\0\x02\0\0\0", 12) + "ab" +
                            std::string("\xDE\xC0\xAD\xDE\x0C\0\0\0\x03\0\0\0", 12) + "cde";
  // The two packets are 14 and 15 bytes, 29 together. Cuts 0 and 29 are included and leave one
  // part empty. Cut 5 falls in the first head, so both packets come out of the second part; cut 20
  // gives the first packet at once and leaves 6 bytes to be held over.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    vxSocket s(0);
    std::vector<std::string> packets;
    for (const std::string& part : {whole.substr(0, cut), whole.substr(cut)}) {
      // A copy that can be written to and that ends with this round. What is left of a cut packet
      // must therefore be kept by the socket itself, not as a pointer into these bytes.
      std::string bytes = part;
      uint8_t* start = reinterpret_cast<uint8_t*>(bytes.data());
      uint8_t* end = start + bytes.size();
      uint8_t* packet = nullptr;
      int32_t length = 0;
      // Each call moves start and end on and gives one packet, until no whole one is left. The
      // bytes are copied before the next call.
      while (Socket_NextPacket(&s, &start, &end, &packet, &length))
        packets.emplace_back(reinterpret_cast<char*>(packet), size_t(length));
    }
    ASSERT_EQ(packets.size(), 2u) << "cut at " << cut;
    // Packets come out with their heads still on: 12 + 2 bytes here, 12 + 3 for the next.
    EXPECT_EQ(packets[0], whole.substr(0, 14));
    EXPECT_EQ(packets[1], whole.substr(14));
  }
}

}  // namespace

namespace {

// A socket pair gives a connected stream without a network or a peer process, so the test decides
// exactly when bytes are there.
TEST(SocketSync, AWaitingReadPollsTheServersAndTimesOut) {
  HookRecorder recorder;
  DebugCapture debug;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  // The socket now owns this end and closes it; the other end is closed by hand at the bottom.
  s->handle = fds[0];
  uint8_t* data = nullptr;
  EXPECT_EQ(Socket_ReadSync(s.get(), 100, 18, &data), 0);
  // The wait is not a plain block: the servers are polled meanwhile, so they keep running while a
  // caller waits.
  EXPECT_GT(nettest::g_serverPolls, 0);
  EXPECT_EQ(debug.text, "Socket(7): Synchronous read timed out.\n");
  // Bytes waiting come back at once; a timeout of 0 neither waits nor logs.
  debug.text.clear();
  ASSERT_EQ(write(fds[1], "greeting", 8), 8);
  // The 18 asked for is an upper bound: the 8 bytes waiting are returned without holding out for
  // more.
  EXPECT_EQ(Socket_ReadSync(s.get(), 1000, 18, &data), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 8), "greeting");
  EXPECT_EQ(Socket_ReadSync(s.get(), 0, 18, &data), 0);
  EXPECT_EQ(debug.text, "");
  close(fds[1]);
}

TEST(SocketLayer, BroadcastsShareOneHandle) {
  DebugCapture debug;
  std::unique_ptr<vxSocket> s(nettest::NewSocket(1));
  const int32_t first = Socket_SendBroadcast(s.get(), 9, "x", 1);
  // The first broadcast opens this handle, kept apart from the socket's own. The second must find
  // it again, or each send would open another.
  const NetHandle handle = s->broadcastHandle;
  ASSERT_NE(handle, kNetNoHandle);
  const int32_t second = Socket_SendBroadcast(s.get(), 9, "y", 1);
  EXPECT_EQ(s->broadcastHandle, handle);
  // Without a network to broadcast on the send fails; it never sends short.
  for (int32_t r : {first, second}) EXPECT_TRUE(r == 0 || r == -2) << r;
  // Closing the socket leaves the broadcast handle.
  Socket_Close(s.get());
  EXPECT_EQ(s->broadcastHandle, handle);
}

}  // namespace
