// The socket table through the network built-ins: slots and their reuse, argument and
// limit errors, sends on bad indices, servers freeing their connections, resolution and
// the settings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/net_events_fixture.h"
#include "net/net_fixture.h"
#include "net/server.h"
#include "net/socket.h"
#include "support/builtin_call.h"
#include "support/python_peer.h"

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

namespace {

// Drives the socket table through the network built-ins, called by name with numbers as doubles,
// then looks straight into g_SocketSlots for what the return value cannot show. The member scope
// and SetUp prepare the module, and the tests count on an empty table: the first one expects index
// 0 from its first call. Where data must arrive, Network_Process is pumped by hand until the
// expected state is seen. Traffic stays on loopback, and ports are asked for as 0 and read back
// from the bound handle.
class NetTable : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::EnsureBuiltins("network_set_config", Network_RegisterFunctions); }
  // As a member it is built before SetUp runs and torn down after the test body, so it encloses
  // everything a test does.
  nettest::NetModuleScope scope;
};

TEST_F(NetTable, TheSlotsRunOutAtTheTableSizeAndTheLowestFreedComesBack) {
  // Index i from call i shows both that the table starts empty and that the lowest free slot is
  // taken.
  for (int i = 0; i < kSocketSlotCount; ++i)
    ASSERT_EQ(Num(CallBuiltin("network_create_socket", {RValue(0.0)})), i);
  // A full table raises an error instead of returning a negative index.
  EXPECT_NE(ErrorOf([] {
              CallBuiltin("network_create_socket", {RValue(0.0)});
            }).find("Cannot allocate any more sockets"),
            std::string::npos);
  // Freed with the higher index first: a queue in order of freeing would hand out 700 next, while
  // the lowest free slot is 500.
  CallBuiltin("network_destroy", {RValue(700.0)});
  CallBuiltin("network_destroy", {RValue(500.0)});
  EXPECT_EQ(Num(CallBuiltin("network_create_socket", {RValue(0.0)})), 500);
  EXPECT_EQ(Num(CallBuiltin("network_create_socket", {RValue(0.0)})), 700);
}

TEST_F(NetTable, ArgumentAndLimitErrorsNameTheirFault) {
  // A valid socket for the cases whose fault lies elsewhere, so that the argument count or the
  // buffer is what gets reported.
  const int32_t s = int32_t(Num(CallBuiltin("network_create_socket", {RValue(0.0)})));
  const struct {
    const char* name;
    std::vector<RValue> args;
    // Looked for inside the message raised, so it may be just a part of it.
    const char* error;
  } cases[] = {
      {"network_connect", {RValue(double(s)), RValue(1.0)}, "Illegal argument count"},
      {"network_connect", {RValue(-1.0), RValue(1.0), RValue(1.0)}, "Illegal socket index"},
      {"network_connect", {RValue(900.0), RValue(1.0), RValue(1.0)}, "Illegal socket index"},
      {"network_connect_raw", {RValue(-3.0), RValue(1.0), RValue(1.0)}, "Illegal socket index"},
      {"network_create_server",
       {RValue(0.0), RValue(0.0), RValue(1015.0)},
       "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server",
       {RValue(0.0), RValue(0.0), RValue(0.0)},
       "Maximum number of clients for server cannot be less than 1"},
      {"network_create_socket", {RValue(2.0)}, "Error: Bluetooth not yet implemented"},
      {"network_create_server",
       {RValue(2.0), RValue(0.0), RValue(4.0)},
       "Error: Bluetooth not yet implemented"},
      {"network_set_config", {RValue(9.0), RValue(0.0)}, "network_set_config : unknown parameter"},
      {"network_send_broadcast",
       {RValue(double(s)), RValue(1.0), RValue(4000.0), RValue(1.0)},
       "Illegal Buffer ID"},
  };
  for (const auto& c : cases) {
    // The message is kept so that a mismatch prints it beside the built-in's name.
    const std::string error = ErrorOf([&] { CallBuiltin(c.name, c.args); });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  // 1014 clients is the most a server may take.
  EXPECT_GE(Num(CallBuiltin("network_create_server", {RValue(0.0), RValue(0.0), RValue(1014.0)})),
            0);
}

// Most calls here report failure by value, -1 from the sends and 0 from the settings. Just the
// server given to network_set_config raises an error.
TEST_F(NetTable, BadIndicesAndBuffersGiveTheDefaultsWithoutErrors) {
  const int32_t buffer = Buffer_Create(16, 1, 1);
  const double b = buffer;
  // Port 0 takes a free port, which is read back below for the send.
  const int32_t s =
      int32_t(Num(CallBuiltin("network_create_socket_ext", {RValue(1.0), RValue(0.0)})));
  ASSERT_GE(s, 0);
  EXPECT_EQ(Num(CallBuiltin("network_send_packet", {RValue(5000.0), RValue(b), RValue(4.0)})), -1);
  EXPECT_EQ(Num(CallBuiltin("network_send_raw", {RValue(-1.0), RValue(b), RValue(4.0)})), -1);
  // Socket, address and port are acceptable here, so the -1 comes from buffer 4444, which this
  // test never made.
  EXPECT_EQ(Num(CallBuiltin("network_send_udp", {RValue(double(s)), RValue("127.0.0.1"),
                                                 RValue(9.0), RValue(4444.0), RValue(4.0)})),
            -1);
  EXPECT_EQ(Num(CallBuiltin("network_set_timeout", {RValue(77.0), RValue(1.0), RValue(1.0)})), 0);
  EXPECT_EQ(Num(CallBuiltin("network_set_config", {RValue(2.0), RValue(77.0)})), 0);
  // Setting 2 turns reliable UDP on and setting 3 turns it off. Both return 0, as does the bad
  // index above, so only the flag shows that they worked. It is off again before the send at the
  // end.
  EXPECT_EQ(Num(CallBuiltin("network_set_config", {RValue(2.0), RValue(double(s))})), 0);
  EXPECT_TRUE(g_SocketSlots[s].socket->reliableUdp);
  EXPECT_EQ(Num(CallBuiltin("network_set_config", {RValue(3.0), RValue(double(s))})), 0);
  EXPECT_FALSE(g_SocketSlots[s].socket->reliableUdp);
  // A server takes a slot too, but as a server and not a socket, which is why the same setting is
  // refused with an error.
  const double server =
      Num(CallBuiltin("network_create_server", {RValue(1.0), RValue(0.0), RValue(4.0)}));
  ASSERT_GE(server, 0);
  EXPECT_NE(ErrorOf([&] {
              CallBuiltin("network_set_config", {RValue(2.0), RValue(server)});
            }).find("unable to enable reliable UDP on a server it must be a socket"),
            std::string::npos);
  // A size beyond the buffer is clipped to it: the datagram carries 16 bytes and the head.
  const int32_t port = nettest::BoundPort(g_SocketSlots[s].socket->handle);
  // The socket sends to its own port, so no peer is needed. The size 1e6 becomes 16, and the
  // result counts the 12-byte head too: 28.
  EXPECT_EQ(Num(CallBuiltin("network_send_udp", {RValue(double(s)), RValue("127.0.0.1"),
                                                 RValue(double(port)), RValue(b), RValue(1e6)})),
            16 + 12);
  Buffer_Free(buffer);
}

// A read of 0 bytes means a closed peer on a stream, but on a datagram socket it is just an empty
// message, and reading has to go on.
TEST_F(NetTable, AnEmptyDatagramDoesNotHoldUpTheOnesBehindIt) {
  const int32_t s =
      int32_t(Num(CallBuiltin("network_create_socket_ext", {RValue(1.0), RValue(0.0)})));
  ASSERT_GE(s, 0);
  // A bare handle outside the table, so the bytes go out without a packet head.
  const NetHandle out = NetPlatform_Open(true);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(nettest::BoundPort(g_SocketSlots[s].socket->handle)));
  // Both datagrams are sent before the first pump, so the empty one is waiting in front of
  // "after".
  for (const char* text : {"", "after"})
    sendto(out, text, strlen(text), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  std::vector<nettest::AsyncEvent> got;
  // Stops at the first event. Had the empty datagram given one, the size or the bytes checked
  // below would differ.
  nettest::Until([&] { return !got.empty(); },
                 [&] {
                   Network_Process();
                   for (const auto& e : nettest::OfType(nettest::TakeEvents(), 3)) got.push_back(e);
                 },
                 5);
  NetPlatform_Close(out);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bufferBytes, "after");
  EXPECT_EQ(got[0].Num("id"), s);
  EXPECT_EQ(got[0].Text("ip"), "127.0.0.1");
}

TEST_F(NetTable, ResolvingLocalhostGivesTheLoopbackAddress) {
  EXPECT_EQ(Str(CallBuiltin("network_resolve", {RValue("localhost")})), "127.0.0.1");
  // The .invalid ending is reserved and never resolves. Failure gives an empty string, not an
  // error.
  EXPECT_EQ(Str(CallBuiltin("network_resolve", {RValue("no-such-host.invalid")})), "");
}

TEST_F(NetTable, DestroyingAServerFreesEveryConnectionItAdmitted) {
  const int32_t server = int32_t(
      Num(CallBuiltin("network_create_server_raw", {RValue(0.0), RValue(0.0), RValue(8.0)})));
  ASSERT_GE(server, 0);
  const int port = nettest::BoundPort(g_SocketSlots[server].server->mainSocket->handle);
  // The peer has no port of its own to report, so it prints 1 to satisfy the port check. The list
  // cs keeps the connections from being collected and closed, and the sleep holds them open while
  // they are admitted and counted.
  kvtest::PythonPeer peer(
      "import socket, time\nprint(1, flush=True)\ncs = []\n"
      "for i in range(3):\n"
      "    c = socket.create_connection(('127.0.0.1', " +
      std::to_string(port) +
      "))\n    cs.append(c)\n"
      "time.sleep(4)\n");
  ASSERT_GT(peer.port(), 0);
  // Counts the admitted connections alone; the server's own slot is used but not marked as
  // accepted.
  auto used = [] {
    int n = 0;
    for (const SocketSlot& s : g_SocketSlots) n += s.used && s.acceptedConnection;
    return n;
  };
  // Connections are admitted by the pump, so it runs until all three have a slot.
  EXPECT_TRUE(nettest::Until([&] { return used() == 3; }, Network_Process, 5));
  EXPECT_EQ(g_SocketSlots[server].server->clientCount, 3);
  CallBuiltin("network_destroy", {RValue(double(server))});
  EXPECT_EQ(used(), 0);
  // The server's own slot must be free as well, which the count above does not cover.
  for (const SocketSlot& s : g_SocketSlots) EXPECT_FALSE(s.used);
  // The next socket takes the lowest free index again.
  EXPECT_EQ(Num(CallBuiltin("network_create_socket", {RValue(0.0)})), 0);
}

}  // namespace
