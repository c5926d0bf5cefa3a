// Servers against Python clients on loopback: the client limit and its farewell, raw
// and handshaking admission, failed logins, disconnects, datagram servers and the keys
// of the networking events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "net/handshake_words.h"
#include "net/net_events_fixture.h"
#include "net/net_fixture.h"
#include "net/server.h"
#include "net/socket.h"
#include "support/builtin_call.h"
#include "support/output_capture.h"
#include "support/python_peer.h"

using kvtest::CallBuiltin;
using kvtest::Num;
using nettest::AsyncEvent;

namespace {

// Runs the network pump on a thread of its own while a Python client runs.
struct ServerPump {
  // The lambda captures this and starts running during construction, so everything it reads must
  // already be built by then. It keeps calling Network_Process every 2 ms or so until stop is set.
  ServerPump()
      : thread([this] {
          while (!stop) {
            Network_Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  // A std::thread destroyed while still joinable ends the program, so leaving the scope must join
  // it. Tests rely on this: they read events, slots and captured text only after the block with
  // the pump has closed, when no other thread touches them.
  ~ServerPump() { Stop(); }
  // The running thread holds this object's address, so a copy would leave it watching the wrong
  // stop flag.
  ServerPump(const ServerPump&) = delete;
  ServerPump& operator=(const ServerPump&) = delete;
  // The peer's last bytes and closes are already queued on loopback when it ends, but the
  // pump may be asleep then: two passes on this thread read what it has not read yet
  // (the first accepts or reads, the second sees the closes), so the events do not
  // depend on how busy the machine is.
  void Stop() {
    // After the first call the thread is no longer joinable, so calling Stop by hand and then
    // letting the destructor call it again does nothing more.
    if (!thread.joinable()) return;
    stop = true;
    // The join comes before the extra passes so that two threads do not run Network_Process at
    // once.
    thread.join();
    for (int i = 0; i < 2; ++i) Network_Process();
  }
  // Declared before thread on purpose: members are built in declaration order, and the new thread
  // reads stop at once. Swapping the two would let it read a flag not yet initialised.
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Tests create a server with Create, which records its port, and then build a peer program with
// Client, which writes that port into the Python text. The order matters, because Client called
// first would carry the port of an earlier server, or 0.
class NetServer : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::EnsureBuiltins("network_set_config", Network_RegisterFunctions); }
  // Asks for port 0, so that the system picks a free one, and reads the chosen number back from
  // the main socket's handle. Returns the server's slot index, or the negative result of a failed
  // creation.
  int32_t Create(const char* builtin, int kind, int maximum) {
    const int32_t s = int32_t(
        Num(CallBuiltin(builtin, {RValue(double(kind)), RValue(0.0), RValue(double(maximum))})));
    // The index is tested first because a failed creation gives -1, which must not index the slot
    // table. On failure port keeps its former value.
    if (s >= 0 && g_SocketSlots[s].server->mainSocket->handle != kNetNoHandle)
      port = nettest::BoundPort(g_SocketSlots[s].server->mainSocket->handle);
    return s;
  }
  // A client program: the words and the port are set, then the body runs.
  std::string Client(const std::string& body) const {
    // The printed 1 is the first line that PythonPeer takes as the peer's port, so it does not
    // show up in what Finish returns. recv_n gathers exactly n bytes over as many reads as it
    // takes, and returns fewer only when the other side closes.
    return "import socket, struct, time\nPORT = " + std::to_string(port) +
           "\nR1, R2 = " + std::to_string(kHandshakeReplyWord1) + ", " +
           std::to_string(kHandshakeReplyWord2) +
           "\nprint(1, flush=True)\n"
           "def recv_n(c, n):\n"
           "    d = b''\n"
           "    while len(d) < n:\n"
           "        x = c.recv(n - len(d))\n"
           "        if not x: break\n"
           "        d += x\n"
           "    return d\n" +
           body;
  }
  nettest::NetModuleScope scope;
  int port = 0;
};

TEST_F(NetServer, AClientBeyondTheMaximumIsSentTheFarewellAndClosed) {
  // With a maximum of 2, the clients a and b fill the server and c is the one over the limit. The
  // half second before c connects gives the pump time to admit the first two.
  const int32_t server = Create("network_create_server_raw", 0, 2);
  ASSERT_GE(server, 0);
  nettest::DebugCapture debug;
  std::string out;
  {
    ServerPump pump;
    kvtest::PythonPeer peer(Client(R"(
a = socket.create_connection(('127.0.0.1', PORT)); b = socket.create_connection(('127.0.0.1', PORT))
time.sleep(0.5)
c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
print(recv_n(c, 6), c.recv(10))
)"));
    out = peer.Finish(10);
  }
  // Six bytes of farewell, then an empty read, which in Python means that the server closed the
  // connection.
  EXPECT_EQ(out, "b'KV:BYE' b''\n");
  EXPECT_TRUE(debug.Has("Client Refused: 127.0.0.1\n")) << debug.text;
  // The raw server announced both admitted clients as soon as it accepted them, and
  // reported them gone when the program ended; the refused one was never counted.
  const std::vector<AsyncEvent> events = nettest::TakeEvents();
  EXPECT_EQ(nettest::OfType(events, 1).size(), 2u);
  EXPECT_EQ(nettest::OfType(events, 2).size(), 2u);
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 0);
}

// Walks through the whole login: the server speaks first with 18 bytes (17 characters and a zero),
// the client answers with four 32-bit words, the server confirms with 12 bytes, and only then do
// packets flow. A packet is a 12-byte header, whose last word is the payload size, followed by the
// payload.
TEST_F(NetServer, ALoggedInClientIsAnnouncedDeliversAndIsReportedGone) {
  const int32_t server = Create("network_create_server", 0, 4);
  ASSERT_GE(server, 0);
  std::string out;
  {
    ServerPump pump;
    kvtest::PythonPeer peer(Client(R"(
c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
print(recv_n(c, 18))
c.sendall(struct.pack('<IIII', R1, R2, 16, 0))
print(len(recv_n(c, 12)))
c.sendall(struct.pack('<III', 0xDEADC0DE, 12, 5) + b'hello')
time.sleep(0.5)
c.close()
time.sleep(0.5)
)"));
    out = peer.Finish(10);
  }
  EXPECT_EQ(out, "b'KV:Studio-Connect\\x00'\n12\n");
  // The filter -1 lets the connect, data and disconnect events all through, so the indexes below
  // also check their order.
  const std::vector<AsyncEvent> events = nettest::OfType(nettest::TakeEvents(), -1);
  ASSERT_EQ(events.size(), 3u);
  const AsyncEvent& connected = events[0];
  EXPECT_EQ(connected.Num("type"), 1);
  EXPECT_EQ(connected.KeySet(),
            (std::set<std::string>{"type", "id", "socket", "port", "other_port", "ip"}));
  EXPECT_EQ(connected.Num("id"), server);
  EXPECT_EQ(connected.Num("port"), port);
  EXPECT_EQ(connected.Text("ip"), "127.0.0.1");
  const double client = connected.Num("socket");
  // The connect event carries two indexes: id is the server and socket is the new connection's own
  // slot. Later data events name the connection in id.
  EXPECT_NE(client, server);
  const AsyncEvent& data = events[1];
  EXPECT_EQ(data.Num("type"), 3);
  EXPECT_EQ(data.KeySet(), (std::set<std::string>{"type", "id", "buffer", "size", "ip", "port"}));
  EXPECT_EQ(data.Num("id"), client);
  // The size and bytes are those of the payload alone; the 12 header bytes have been taken off.
  EXPECT_EQ(data.bufferBytes, "hello");
  EXPECT_EQ(data.Num("size"), 5);
  // For a stream connection the data event's port is the server's own. The datagram test below
  // expects the sender's port under the same key.
  EXPECT_EQ(data.Num("port"), port);
  const AsyncEvent& gone = events[2];
  EXPECT_EQ(gone.Num("type"), 2);
  EXPECT_EQ(gone.Num("socket"), client);
  EXPECT_EQ(gone.Num("other_port"), connected.Num("other_port"));
  EXPECT_FALSE(g_SocketSlots[int32_t(client)].used);
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 0);
}

// The first reply word is one too high. Even a server that announces its clients must stay silent
// here, since the connect event waits for a good login, and so there is no disconnect event to
// match it either.
TEST_F(NetServer, AWrongLoginReplyDropsTheClientWithoutAnyEvent) {
  const int32_t server = Create("network_create_server", 0, 4);
  ASSERT_GE(server, 0);
  nettest::DebugCapture debug;
  std::string out;
  {
    ServerPump pump;
    kvtest::PythonPeer peer(Client(R"(
c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
recv_n(c, 18)
c.sendall(struct.pack('<IIII', R1 + 1, R2, 16, 0))
print(c.recv(10))
)"));
    out = peer.Finish(10);
  }
  EXPECT_EQ(out, "b''\n");
  EXPECT_TRUE(debug.Has("ERROR: login failed\n"));
  EXPECT_TRUE(nettest::OfType(nettest::TakeEvents(), -1).empty());
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 0);
  // The dropped client must give its slot back: with the server's own slot left out, the table has
  // to be empty.
  for (int i = 0; i < kSocketSlotCount; ++i)
    if (i != server) {
      EXPECT_FALSE(g_SocketSlots[i].used) << i;
    }
}

// Creation has to clean up after itself when the main socket cannot be opened: it returns -1, and
// the loop at the end checks that no slot stays taken.
TEST_F(NetServer, KindsWithoutAServerSocketFailToCreate) {
  for (int kind : {3, 4, 5}) {
    nettest::DebugCapture debug;
    EXPECT_EQ(Create("network_create_server", kind, 4), -1) << kind;
    EXPECT_TRUE(debug.Has("Error: Can't open main server socket\n")) << kind;
  }
  for (const SocketSlot& s : g_SocketSlots) EXPECT_FALSE(s.used);
}

// Three datagrams give two events: the empty one is not reported, the bare one arrives whole, and
// the framed one arrives without its 12-byte header.
TEST_F(NetServer, ADatagramServerReportsEachDatagramWithItsSender) {
  const int32_t server = Create("network_create_server", 1, 4);
  ASSERT_GE(server, 0);
  std::string out;
  {
    ServerPump pump;
    kvtest::PythonPeer peer(Client(R"(
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0))
u.sendto(b'one', ('127.0.0.1', PORT)); u.sendto(b'', ('127.0.0.1', PORT))
u.sendto(struct.pack('<III', 0xDEADC0DE, 12, 3) + b'two', ('127.0.0.1', PORT))
print(u.getsockname()[1]); time.sleep(0.5)
)"));
    out = peer.Finish(10);
  }
  const std::vector<AsyncEvent> events = nettest::OfType(nettest::TakeEvents(), 3);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bufferBytes, "one");
  EXPECT_EQ(events[1].bufferBytes, "two");
  for (const AsyncEvent& e : events) {
    // Datagrams have no connection slot, so the event names the server itself and the sender is
    // known only by address and port.
    EXPECT_EQ(e.Num("id"), server);
    EXPECT_EQ(e.Text("ip"), "127.0.0.1");
    // The peer printed the port the system gave its socket; stoi stops at the newline that follows
    // the number.
    EXPECT_EQ(e.Num("port"), std::stoi(out));
  }
}

// No ServerPump runs here. Client and server share this thread, and the outcome must already be in
// the queue when the connect call returns.
TEST_F(NetServer, AnAsynchronousConnectToOurOwnServerPostsItsOutcomeAtOnce) {
  const int32_t server = Create("network_create_server", 0, 4);
  ASSERT_GE(server, 0);
  const double s = Num(CallBuiltin("network_create_socket", {RValue(0.0)}));
  // The synchronous handshake lets the server run while it waits for each answer.
  EXPECT_EQ(Num(CallBuiltin("network_connect_async",
                            {RValue(s), RValue("127.0.0.1"), RValue(double(port))})),
            s);
  // Taking the events empties the queue, so they are taken once and filtered twice: type 4 is the
  // client's outcome, type 1 the server's announcement of the same connection.
  const std::vector<AsyncEvent> all = nettest::TakeEvents();
  const std::vector<AsyncEvent> outcome = nettest::OfType(all, 4);
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(outcome[0].KeySet(),
            (std::set<std::string>{"type", "socket", "id", "succeeded", "ip", "port"}));
  EXPECT_EQ(outcome[0].Num("socket"), s);
  EXPECT_EQ(outcome[0].Num("id"), s);
  EXPECT_EQ(outcome[0].Num("succeeded"), 1);
  EXPECT_EQ(outcome[0].Text("ip"), "127.0.0.1");
  EXPECT_EQ(outcome[0].Num("port"), port);
  EXPECT_EQ(nettest::OfType(all, 1).size(), 1u);
}

// The refused sizes count the header. A payload of 16*1024*1024 + 1 is 16777217 bytes, and 12 more
// make the 16777229 in the line. In the debugger's header the third word is already the total, so
// 8 is reported as it stands, being less than the 44-byte head it claims. The first client is
// closed, and the server must go on serving the next one.
TEST_F(NetServer, TheClientAfterARefusedPacketConnectsAndExchangesAPacket) {
  const struct {
    const char* name;
    const char* builtin;
    const char* refused;  // what the first client sends after its login
    const char* line;
  } cases[] = {
      {"framed_over_limit", "network_create_server_raw",
       "struct.pack('<III', 0xDEADC0DE, 12, 16*1024*1024 + 1)", "packet of 16777229 bytes refused"},
      {"debugger_total_below_head", "network_create_server_raw",
       "struct.pack('<III', 0xBE11C0DE, 44, 8) + b'abcd'", "packet of 8 bytes refused"},
      {"after_a_login", "network_create_server",
       "struct.pack('<III', 0xDEADC0DE, 12, 16*1024*1024 + 1)", "packet of 16777229 bytes refused"},
  };
  for (const auto& c : cases) {
    const int32_t server = Create(c.builtin, 0, 4);
    ASSERT_GE(server, 0) << c.name;
    // Only the server that is not raw performs the login, so the Python side must skip it for the
    // others or wait for bytes that do not come.
    const bool login = std::string(c.builtin) == "network_create_server";
    nettest::DebugCapture debug;
    kvtest::PythonPeer peer(
        Client(std::string("LOGIN = ") + (login ? "True" : "False") + "\nBAD = " + c.refused + R"(
def connect():
    c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(10)
    if LOGIN:
        recv_n(c, 18); c.sendall(struct.pack('<IIII', R1, R2, 16, 0)); recv_n(c, 12)
    return c
first = connect()
first.sendall(BAD)
print(first.recv(10))
second = connect()
second.sendall(struct.pack('<III', 0xDEADC0DE, 12, 6) + b'second')
n = struct.unpack('<III', recv_n(second, 12))[2]
print(recv_n(second, n))
)"));
    const int32_t reply = Buffer_Create(6, 1, 1);
    Buffer_Get(reply)->WriteData("answer", 1, 6);
    bool answered = false;
    // This test pumps on its own thread instead of using ServerPump, because the reply has to be
    // sent in answer to an event, between two passes.
    nettest::Until(
        [&] { return answered; },
        [&] {
          Network_Process();
          // The answer goes to the connection named by the data event's id. The send must report
          // 18 bytes: a 12-byte header and the 6 of the payload.
          for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 3))
            if (e.bufferBytes == "second")
              answered =
                  Num(CallBuiltin("network_send_packet",
                                  {RValue(e.Num("id")), RValue(double(reply)), RValue(6.0)})) == 18;
        });
    EXPECT_TRUE(answered) << c.name << ": " << debug.text;
    EXPECT_EQ(peer.Finish(10), "b''\nb'answer'\n") << c.name << ": " << debug.text;
    EXPECT_TRUE(debug.Has(c.line)) << c.name << ": " << debug.text;
    Buffer_Free(reply);
    CallBuiltin("network_destroy", {RValue(double(server))});
  }
}

// The login reply is 16 bytes, but TCP keeps no message borders. The server has to collect it from
// pieces of 6 and 10 or of one byte each, and when reply and packet come together as 33 bytes it
// must take 16 for the login and keep the other 17 as a packet.
TEST_F(NetServer, ALoginReplyInPiecesLogsInAndWhatFollowsItIsAPacket) {
  const struct {
    const char* name;
    const char* pieces;  // Python list over the reply L and a packet P sent after it
  } cases[] = {
      {"six_and_ten", "[L[:6], L[6:], P]"},
      {"byte_by_byte", "[L[i:i+1] for i in range(16)] + [P]"},
      {"with_the_packet", "[L + P]"},
  };
  for (const auto& c : cases) {
    const int32_t server = Create("network_create_server", 0, 4);
    ASSERT_GE(server, 0) << c.name;
    nettest::DebugCapture debug;
    std::string out;
    {
      ServerPump pump;
      // TCP_NODELAY and the pause after each piece keep the system from joining the pieces into
      // one segment, which would turn the split cases into ordinary logins.
      kvtest::PythonPeer peer(Client(std::string(R"(
L = struct.pack('<IIII', R1, R2, 16, 0)
P = struct.pack('<III', 0xDEADC0DE, 12, 5) + b'hello'
c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
recv_n(c, 18)
for piece in )") + c.pieces + R"(:
    c.sendall(piece); time.sleep(0.05)
print(len(recv_n(c, 12)))
time.sleep(0.3)
)"));
      out = peer.Finish(10);
    }
    EXPECT_EQ(out, "12\n") << c.name << ": " << debug.text;
    EXPECT_FALSE(debug.Has("ERROR: login failed")) << c.name;
    const std::vector<AsyncEvent> events = nettest::OfType(nettest::TakeEvents(), -1);
    // At least two, not exactly two: the peer's exit can add a disconnect event behind the connect
    // and the data.
    ASSERT_GE(events.size(), 2u) << c.name;
    EXPECT_EQ(events[0].Num("type"), 1) << c.name;
    EXPECT_EQ(events[1].Num("type"), 3) << c.name;
    EXPECT_EQ(events[1].bufferBytes, "hello") << c.name;
    CallBuiltin("network_destroy", {RValue(double(server))});
  }
}

// Tries a standard close code, 1000, and one from the range left to applications, 4002, as the
// answer must echo the code received and not a fixed one.
TEST_F(NetServer, AWebSocketClientsCloseIsAnsweredWithItsCodeAndTheConnectionEnds) {
  for (int code : {1000, 4002}) {
    const int32_t server = Create("network_create_server_raw", 6, 4);
    ASSERT_GE(server, 0);
    nettest::DebugCapture debug;
    std::string out;
    {
      ServerPump pump;
      // The False expected from close_rcvd_then_sent says that the client's close frame went first
      // and the server's came as the answer. The short sleep after the send lets the message be
      // delivered on its own before the close.
      kvtest::PythonPeer peer("CODE, PORT = " + std::to_string(code) + ", " + std::to_string(port) +
                              R"(
import asyncio, websockets
async def main():
    print(0, flush=True)
    async with websockets.connect('ws://127.0.0.1:%d' % PORT, open_timeout=10, close_timeout=8) as ws:
        await ws.send(b'hi')
        await asyncio.sleep(0.2)
        await ws.close(code=CODE)
        print(ws.close_rcvd.code if ws.close_rcvd else None, ws.close_rcvd_then_sent)
asyncio.run(main())
)");
      out = peer.Finish(15);
    }
    // The peer's close was answered with its code, and the server closed the connection.
    EXPECT_EQ(out, std::to_string(code) + " False\n") << debug.text;
    const std::vector<AsyncEvent> events = nettest::OfType(nettest::TakeEvents(), -1);
    // Exactly connect, data and disconnect: the close frame itself must not surface as data. The
    // count also holds in the second round because the first one emptied the queue.
    ASSERT_EQ(events.size(), 3u) << code << ": " << debug.text;
    EXPECT_EQ(events[0].Num("type"), 1);
    EXPECT_EQ(events[1].bufferBytes, "hi");
    EXPECT_EQ(events[2].Num("type"), 2);
    EXPECT_EQ(events[2].Num("socket"), events[0].Num("socket"));
    EXPECT_TRUE(debug.Has("Connection closed, error code " + std::to_string(code) + ".\n"))
        << debug.text;
    CallBuiltin("network_destroy", {RValue(double(server))});
  }
}

// A storm of connections that are refused or fail their login writes its line once and
// then counts it, at most once a second: every connection is told of, in a few lines.
TEST_F(NetServer, AStormOfRefusedOrFailedConnectionsWritesItsLineOnceThenCounts) {
  constexpr int kStorm = 400;
  const struct {
    const char* name;
    const char* builtin;
    // With a maximum of 1, the held connection takes the only place, so all 400 that follow are
    // refused. The login case has room for 8, so its clients get as far as failing the login.
    int maximum;
    const char* line;
    // Each text is the body of the Python loop and ends with its own newline, since it is spliced
    // in between an indent and the c.close() line.
    const char* each;  // what the peer does with each connection `c`
  } cases[] = {
      {"refused", "network_create_server_raw", 1, "Client Refused: 127.0.0.1\n",
       "ok += recv_n(c, 6) == b'KV:BYE'\n"},
      {"failed_login", "network_create_server", 8, "ERROR: login failed\n",
       "recv_n(c, 18); c.sendall(struct.pack('<IIII', R1 + 1, R2, 16, 0)); ok += c.recv(10) == "
       "b''\n"},
  };
  for (const auto& c : cases) {
    const int32_t server = Create(c.builtin, 0, c.maximum);
    ASSERT_GE(server, 0) << c.name;
    nettest::DebugCapture debug;
    std::string out;
    // The time is taken around the whole storm because the number of lines allowed depends on how
    // long it lasted.
    const auto started = std::chrono::steady_clock::now();
    {
      ServerPump pump;
      kvtest::PythonPeer peer(Client("N = " + std::to_string(kStorm) + R"(
held = socket.create_connection(('127.0.0.1', PORT))
time.sleep(0.2)
ok = 0
for i in range(N):
    c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
    )" + c.each + R"(    c.close()
print(ok)
)"));
      out = peer.Finish(60);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(out, std::to_string(kStorm) + "\n") << c.name;
    // The count still waiting is written as the console goes.
    Console_ForgetRepeats(&debug);
    const kvtest::RepeatedLineTally tally = kvtest::TallyRepeatedLine(debug.text, c.line);
    EXPECT_TRUE(tally.firstAsIs) << c.name;
    // The held connection of the login case logs in never and is not refused.
    EXPECT_EQ(tally.told, kStorm) << c.name;
    // At least the first line as it is and one line with a count; a single line would mean that
    // the repeats were lost.
    EXPECT_GE(tally.lines, 2) << c.name;
    // The upper bound is the first line, the last count written on request, and one count for each
    // full second. A storm of 3.4 seconds may therefore write 2 + 3 = 5 lines, however many
    // connections it made.
    EXPECT_LE(tally.lines, 2 + int(seconds)) << c.name << " in " << seconds << " s";
    // Thrown away unread, so that what the held connection caused does not carry over into the
    // next case.
    nettest::TakeEvents();
    CallBuiltin("network_destroy", {RValue(double(server))});
  }
}

}  // namespace
