// Peers on loopback that do not read: sends and WebSocket pongs never hold a frame, what
// the connection will not take goes on from the pump in order, and past the limit the
// connection is closed with a line and a disconnect event.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/net_events_fixture.h"
#include "net/net_fixture.h"
#include "net/server.h"
#include "net/socket.h"
#include "support/builtin_call.h"
#include "support/python_peer.h"
#include "support/test_support.h"

using kvtest::CallBuiltin;
using kvtest::Num;
using nettest::AsyncEvent;

namespace {

constexpr int32_t kSendQueueChunk = 65536;

// The Python side's helpers: the chunk pattern the test sends, a small receive buffer
// (so that the connection takes little before the queue fills), the WebSocket upgrade
// both ways, and frames of pings.
std::string SendQueuePeer(const std::string& role, bool webSocket, const std::string& body,
                          int port = 0) {
  return "ROLE, WS, PORT = '" + role + "', " + (webSocket ? "True" : "False") + ", " +
         std::to_string(port) + R"(
import socket, base64, hashlib, os, struct, time
GUID = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
def chunk(i): return bytes([i % 251]) * 65536
def recv_until(c, end):
    d = b''
    while end not in d:
        r = c.recv(4096)
        if not r: break
        d += r
    return d
def small(c): c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
if ROLE == 'server':
    srv = socket.socket(); small(srv); srv.bind(('127.0.0.1', 0)); srv.listen(1)
    print(srv.getsockname()[1], flush=True)
    c, _ = srv.accept()
    if WS:
        req = recv_until(c, b'\r\n\r\n')
        key = [l.split(b':', 1)[1].strip() for l in req.split(b'\r\n') if l.lower().startswith(b'sec-websocket-key')][0]
        acc = base64.b64encode(hashlib.sha1(key + GUID).digest())
        c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + acc + b'\r\n\r\n')
    ping = bytes([0x89, 125]) + b'p' * 125
else:
    print(0, flush=True)
    c = socket.socket(); small(c); c.connect(('127.0.0.1', PORT))
    if WS:
        c.sendall(b'GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ' + base64.b64encode(os.urandom(16)) + b'\r\nSec-WebSocket-Version: 13\r\n\r\n')
        recv_until(c, b'\r\n\r\n')
    m = os.urandom(4)
    ping = bytes([0x89, 0x80 | 125]) + m + bytes(b ^ m[i % 4] for i, b in enumerate(b'p' * 125))
c.settimeout(20)
)" + body;
}

// Pings in blocks, never reading, until the connection is closed or the seconds pass.
// The flood lasts long enough for this side's pongs to fill the kernel's buffers and then
// the queue even on a loaded machine under the sanitizers; it ends far sooner as a rule.
const char* const kSendQueuePingFlood = R"(
end = time.time() + 40
try:
    while time.time() < end: c.sendall(ping * 512)
    print('still open')
except OSError:
    print('closed')
)";

class NetSendQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::EnsureBuiltins("network_send_raw", Network_RegisterFunctions);
    chunk = Buffer_Create(kSendQueueChunk, 1, 1);
  }
  void TearDown() override {
    g_NetSendLimit = savedLimit;
    Buffer_Free(chunk);
  }
  // Fills the chunk buffer with the i-th chunk of the pattern the peers check: each chunk
  // one byte value, so that a chunk out of order shows.
  void FillChunk(int i) { memset(Buffer_Get(chunk)->data, i % 251, kSendQueueChunk); }
  // Sends the chunk bare, or as a packet behind its header.
  double SendChunk(double socket, bool framed = false) {
    return Num(
        CallBuiltin(framed ? "network_send_packet" : "network_send_raw",
                    {RValue(socket), RValue(double(chunk)), RValue(double(kSendQueueChunk))}));
  }
  // A client socket of the kind connected to the peer's port, or the connection a peer
  // made to a raw server of the kind (its id from the connect event); -1 when none came.
  double Connect(int kind, bool client, kvtest::PythonPeer*& peer, const std::string& program,
                 const std::function<std::string(int)>& clientProgram) {
    if (client) {
      peer = new kvtest::PythonPeer(program);
      if (peer->port() <= 0) return -1;
      const double s = Num(CallBuiltin("network_create_socket", {RValue(double(kind))}));
      if (Num(CallBuiltin("network_connect_raw",
                          {RValue(s), RValue("127.0.0.1"), RValue(double(peer->port()))})) < 0)
        return -1;
      return s;
    }
    server = Num(
        CallBuiltin("network_create_server_raw", {RValue(double(kind)), RValue(0.0), RValue(4.0)}));
    if (server < 0) return -1;
    const int port = nettest::BoundPort(g_SocketSlots[int32_t(server)].server->mainSocket->handle);
    peer = new kvtest::PythonPeer(clientProgram(port));
    double connection = -1;
    nettest::Until([&] { return connection >= 0; },
                   [&] {
                     Network_Process();
                     for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 1))
                       connection = e.Num("socket");
                   });
    return connection;
  }
  nettest::NetModuleScope scope;
  int64_t savedLimit = g_NetSendLimit;
  int32_t chunk = -1;
  double server = -1;
};

TEST_F(NetSendQueue, SendsToAPeerThatDoesNotReadGoOnFromThePumpInOrder) {
  constexpr int kChunks = 96;  // 6 MiB, more than the connection takes
  // A packet's header and payload go out in one send, so the connection may take part of
  // either: what it leaves must wait in order, the header's rest before the payload.
  const struct {
    bool client;
    bool framed;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const auto& [client, framed] : cases) {
    kvtest::TempDir dir;
    const std::string marker = dir.File("reading");
    const int32_t piece = kSendQueueChunk + (framed ? 12 : 0);
    // The peer reads nothing for a while, then everything, checking every byte.
    const std::string body = "time.sleep(2)\nopen('" + marker + R"(', 'w').close()
got = bytearray()
head = struct.pack('<III', 0xDEADC0DE, 12, 65536) if )" +
                             (framed ? "True" : "False") + R"( else b''
want = b''.join(head + chunk(i) for i in range()" +
                             std::to_string(kChunks) + R"())
while len(got) < len(want):
    r = c.recv(1 << 20)
    if not r: break
    got += r
print(len(got), bytes(got) == want)
)";
    kvtest::PythonPeer* peer = nullptr;
    const double s = Connect(0, client, peer, SendQueuePeer("server", false, body),
                             [&](int port) { return SendQueuePeer("client", false, body, port); });
    std::unique_ptr<kvtest::PythonPeer> owner(peer);
    ASSERT_GE(s, 0) << client;
    for (int i = 0; i < kChunks; ++i) {
      FillChunk(i);
      ASSERT_EQ(SendChunk(s, framed), piece) << client << framed << " chunk " << i;
    }
    // Every send has returned while the peer has not begun to read: what it has not
    // taken waits.
    EXPECT_FALSE(std::filesystem::exists(marker)) << client;
    const vxSocket* socket = SocketSlot_Socket(int32_t(s));
    ASSERT_NE(socket, nullptr);
    EXPECT_GT(socket->sendQueue.end - socket->sendQueue.start, 0) << client;
    nettest::Until([&] { return socket->sendQueue.end == socket->sendQueue.start; },
                   Network_Process, 20);
    EXPECT_EQ(peer->Finish(20), std::to_string(kChunks * piece) + " True\n") << client << framed;
    if (server >= 0) CallBuiltin("network_destroy", {RValue(server)});
    server = -1;
    CallBuiltin("network_destroy", {RValue(s)});
  }
}

TEST_F(NetSendQueue, APeerThatDoesNotReadIsClosedPastTheLimit) {
  g_NetSendLimit = 1 << 20;
  const struct {
    const char* name;
    int kind;
    bool client;
    bool pings;  // the peer floods pings and this side's pongs fill the queue
  } cases[] = {
      {"client_sends", 0, true, false},
      {"connection_sends", 0, false, false},
      {"client_pongs", 6, true, true},
      {"connection_pongs", 6, false, true},
  };
  for (const auto& c : cases) {
    nettest::DebugCapture debug;
    const std::string body = c.pings ? kSendQueuePingFlood : "time.sleep(15)\n";
    kvtest::PythonPeer* peer = nullptr;
    const double s =
        Connect(c.kind, c.client, peer, SendQueuePeer("server", c.kind == 6, body),
                [&](int port) { return SendQueuePeer("client", c.kind == 6, body, port); });
    std::unique_ptr<kvtest::PythonPeer> owner(peer);
    ASSERT_GE(s, 0) << c.name;
    std::vector<AsyncEvent> gone;
    FillChunk(0);
    int refused = 0;
    nettest::Until([&] { return !gone.empty(); },
                   [&] {
                     if (!c.pings && refused == 0 && SendChunk(s) < 0) ++refused;
                     Network_Process();
                     for (const AsyncEvent& e : nettest::OfType(nettest::TakeEvents(), 2))
                       gone.push_back(e);
                   },
                   45);
    ASSERT_EQ(gone.size(), 1u) << c.name << ": " << debug.text;
    EXPECT_EQ(gone[0].Num("socket"), s) << c.name;
    EXPECT_TRUE(debug.Has("Socket(" + std::to_string(int(s)) + "): the peer does not read: "))
        << c.name << ": " << debug.text;
    if (!c.pings) {
      EXPECT_EQ(refused, 1) << c.name;
    }
    if (c.client) {
      // The socket stays in the table, closed, and can connect again.
      ASSERT_NE(SocketSlot_Socket(int32_t(s)), nullptr) << c.name;
      EXPECT_EQ(SocketSlot_Socket(int32_t(s))->handle, kNetNoHandle) << c.name;
      CallBuiltin("network_destroy", {RValue(s)});
    } else {
      EXPECT_EQ(SocketSlot_Get(int32_t(s)), nullptr) << c.name;
      CallBuiltin("network_destroy", {RValue(server)});
      server = -1;
    }
    if (c.pings) {
      EXPECT_EQ(peer->Finish(50), "closed\n") << c.name;
    }
  }
}

}  // namespace
