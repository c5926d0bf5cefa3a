// WebSocket frames, messages and the upgrade on both sides against python3-websockets and
// raw Python peers on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "net/handshake.h"
#include "net/net_fixture.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "net/websocket.h"
#include "platform/net/net_platform.h"
#include "support/python_peer.h"

using nettest::DebugCapture;
using nettest::g_dataEvents;
using nettest::HookRecorder;

namespace {

// The handshake of a raw Python WebSocket server, with the accept value `accept` computes
// from the key.
const char* const kWebSocketRawServerHead = R"(
import socket, base64, hashlib, struct, time
GUID = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept(); c.settimeout(10)
req = b''
while b'\r\n\r\n' not in req: req += c.recv(4096)
key = [l.split(b':', 1)[1].strip() for l in req.split(b'\r\n') if l.lower().startswith(b'sec-websocket-key')][0]
def recvn(n):
    d = b''
    while len(d) < n:
        r = c.recv(n - len(d))
        if not r: break
        d += r
    return d
def frame():
    h = recvn(2); n = h[1] & 127
    if n == 126: n = struct.unpack('>H', recvn(2))[0]
    elif n == 127: n = struct.unpack('>Q', recvn(8))[0]
    k = recvn(4) if h[1] & 128 else b''
    p = recvn(n)
    return h[0], k, bytes(b ^ k[i % 4] for i, b in enumerate(p)) if k else p
)";

// Hands back the socket even when the connect failed. ASSERT cannot be used in a function that
// returns a value, so EXPECT_EQ only records the failure, and a caller must check the handle
// against kNetNoHandle before it goes on.
std::unique_ptr<vxSocket> WebSocketConnect(int port, int32_t kind = 0) {
  std::unique_ptr<vxSocket> s(nettest::NewSocket(6));
  EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", port, kind), 0);
  return s;
}

// The echo server returns each message unchanged, so one round trip checks both the frame this
// side writes and the frame it parses.
TEST(WebSocketClient, BinaryMessagesGoBothWaysAtEveryLengthCode) {
  HookRecorder recorder;
  kvtest::PythonPeer peer(R"(
import asyncio, websockets
async def echo(ws, path=None):
    async for m in ws: await ws.send(m)
async def main():
    async with websockets.serve(echo, '127.0.0.1', 0, max_size=None) as server:
        print(server.sockets[0].getsockname()[1])
        await asyncio.sleep(30)
asyncio.run(main())
)");
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s = WebSocketConnect(peer.port());
  ASSERT_NE(s->handle, kNetNoHandle);
  // The sizes sit on the edges of the length field: 125 is the largest that fits in the 7-bit
  // field, 126 the smallest that needs the 16-bit form, and 65536 the smallest that needs the
  // 64-bit form.
  for (size_t size : {size_t(125), size_t(126), size_t(65536)}) {
    // The recorded events are global, so without this clear the wait below would end at once on
    // the echo of the previous size and the count would be off.
    g_dataEvents.clear();
    const std::string payload = nettest::Pattern(size, int(size));
    ASSERT_GT(Socket_SendWebSocketFrame(s.get(), payload.data(), int32_t(size), false), 0);
    nettest::Until([] { return !g_dataEvents.empty(); }, [&] { Socket_ReadPackets(s.get()); });
    ASSERT_EQ(g_dataEvents.size(), 1u) << size;
    EXPECT_EQ(g_dataEvents[0].bytes, payload) << size;
  }
  // With the packet header the peer echoes a framed packet, delivered without it.
  g_dataEvents.clear();
  // The last argument asks for the packet header. The earlier sends passed false and got their
  // bytes back as they were; here the header travels to the peer and back, and the receiving side
  // has to strip it for the result to equal the six bytes sent.
  Socket_SendWebSocketFrame(s.get(), "framed", 6, true);
  nettest::Until([] { return !g_dataEvents.empty(); }, [&] { Socket_ReadPackets(s.get()); });
  ASSERT_EQ(g_dataEvents.size(), 1u);
  EXPECT_EQ(g_dataEvents[0].bytes, "framed");
}

// The peer sends one message in three fragments, then a ping, then a close with code 4001. It
// prints "pong" only if the ping was answered within its five seconds.
TEST(WebSocketClient, FragmentsJoinPingsAreAnsweredAndACloseIsLogged) {
  HookRecorder recorder;
  DebugCapture debug;
  kvtest::PythonPeer peer(R"(
import asyncio, websockets
async def talk(ws, path=None):
    await ws.send([b'first-', b'second-', b'third'])
    pong = await ws.ping(b'are you there')
    await asyncio.wait_for(pong, 5)
    print('pong')
    await ws.close(code=4001)
    done.set_result(True)
async def main():
    global done
    done = asyncio.get_running_loop().create_future()
    async with websockets.serve(talk, '127.0.0.1', 0, close_timeout=1) as server:
        print(server.sockets[0].getsockname()[1])
        await asyncio.wait_for(done, 30)
asyncio.run(main())
)");
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s = WebSocketConnect(peer.port());
  ASSERT_NE(s->handle, kNetNoHandle);
  // Pumping the reads is what joins the fragments, answers the ping and notices the close, so the
  // loop has to run until the close is logged. Stopping at the first data event would leave the
  // peer waiting for its pong.
  nettest::Until([&] { return debug.Has("Connection closed"); },
                 [&] { Socket_ReadPackets(s.get()); });
  ASSERT_EQ(g_dataEvents.size(), 1u);
  EXPECT_EQ(g_dataEvents[0].bytes, "first-second-third");
  EXPECT_TRUE(debug.Has("Socket(7): Connection closed, error code 4001.\n")) << debug.text;
  // The client socket is destroyed before the peer is waited for, so the peer does not have to
  // wait on this end of the connection. Only the first five characters of its output are compared,
  // which leaves out whatever it may print while shutting down.
  s.reset();
  EXPECT_EQ(peer.Finish(5).substr(0, 5), "pong\n");
}

// The mask stream's block function against the published ChaCha20 vectors (RFC 8439
// section 2.3.2 and appendix A.1, test vector 1).
TEST(WebSocketMasks, TheBlockFunctionGivesThePublishedBlocks) {
  // One vector: the inputs of a block and the 64 bytes expected from it, written as 128 lower-case
  // hex digits in output order.
  struct Case {
    const char* what;
    bool countingKey;  // key bytes 00, 01, ... 1f; else all zero
    uint32_t counter;
    uint32_t nonce[3];
    const char* block;
  };
  const Case cases[] = {
      {"key 00..1f, counter 1",
       true,
       1,
       {0x09000000, 0x4a000000, 0},
       "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
       "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"},
      {"all zero",
       false,
       0,
       {0, 0, 0},
       "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
       "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 16 input words are laid out as ChaCha20 defines them: four fixed constants here, the key
    // in words 4 to 11, the counter in word 12 and the nonce in words 13 to 15.
    uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i) {
      const uint32_t b = uint32_t(4 * i);
      // Packs four consecutive key bytes into a word with the lowest byte first. For i = 1, b is 4
      // and the word is 0x07060504. The conditional binds weaker than the shifts and ORs, so the
      // all-zero case replaces the whole word.
      input[4 + i] = c.countingKey ? b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24 : 0;
    }
    input[12] = c.counter;
    for (int i = 0; i < 3; ++i) input[13 + i] = c.nonce[i];
    uint8_t out[64];
    NetPlatform_ChaCha20Block(input, out);
    std::string hex;
    for (uint8_t b : out) {
      static const char* const kDigits = "0123456789abcdef";
      // The high half of the byte goes first, so 0x4e becomes "4e" and the string lines up with
      // the published text.
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    EXPECT_EQ(hex, c.block);
  }
}

// The raw peer reports what it received: the request with its random key replaced by KEY, the
// decoded key length, then a line per frame and the number of different mask keys.
TEST(WebSocketClient, TheRequestIsExactAndEveryFrameHasANewMaskKey) {
  kvtest::PythonPeer peer(std::string(kWebSocketRawServerHead) + R"(
acc = base64.b64encode(hashlib.sha1(key + GUID).digest())
c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + acc + b'\r\n\r\n')
print(req.replace(key, b'KEY').decode().replace('\r\n', '|'))
print(len(base64.b64decode(key)))
keys = set()
for i in range(8):
    op, k, p = frame()
    keys.add(k)
    print(op, len(k), p.decode())
print(len(keys))
)");
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s = WebSocketConnect(peer.port());
  ASSERT_NE(s->handle, kNetNoHandle);
  for (int i = 0; i < 8; ++i) {
    const std::string text = "frame " + std::to_string(i);
    Socket_SendWebSocketFrame(s.get(), text.data(), int32_t(text.size()), false);
  }
  // The peer turns each CRLF into '|', so the double bar at the end is the last header's line end
  // followed by the blank line that closes the request. The key changes from run to run, hence the
  // placeholder, and the 16 is its length once decoded from base64.
  std::string expected = "GET / HTTP/1.1|Host: 127.0.0.1:" + std::to_string(peer.port()) +
                         "|Upgrade: websocket|Connection: Upgrade|Sec-WebSocket-Key: KEY|"
                         "Sec-WebSocket-Version: 13||\n16\n";
  // 130 is 0x82, a final frame with the binary opcode, and 4 is the length of the mask key. A
  // client frame sent without a mask would show 0 there.
  for (int i = 0; i < 8; ++i) expected += "130 4 frame " + std::to_string(i) + "\n";
  // The peer collects the keys in a set, so it counts 8 only when no two frames shared a key.
  expected += "8\n";
  EXPECT_EQ(peer.Finish(), expected);
}

TEST(WebSocketClient, AWrongOrMissingAcceptFailsTheConnect) {
  // Both values are Python source spliced into the peer's program, which is why the backslashes
  // are doubled: Python, not C++, has to turn them into CR and LF. The first is a well-formed
  // header with the wrong value, the second leaves the header out.
  for (const char* accept :
       {"b'Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\\r\\n'", "b''"}) {
    DebugCapture debug;
    // The rest of the response is a valid 101, so the accept value alone decides the outcome. The
    // sleep at the end keeps the connection open, so the connect cannot fail merely because the
    // peer hung up.
    kvtest::PythonPeer peer(std::string(kWebSocketRawServerHead) +
                            "c.sendall(b'HTTP/1.1 101 Switching Protocols\\r\\nUpgrade: "
                            "websocket\\r\\nConnection: Upgrade\\r\\n' + " +
                            accept + " + b'\\r\\n')\ntime.sleep(5)\n");
    ASSERT_GT(peer.port(), 0);
    // WebSocketConnect is not used here because it expects the connect to succeed.
    std::unique_ptr<vxSocket> s(nettest::NewSocket(6));
    EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 0), -1);
    // A failed handshake must also give up the TCP connection that had already been made, leaving
    // the socket without a handle.
    EXPECT_EQ(s->handle, kNetNoHandle);
    EXPECT_TRUE(debug.Has("Socket(7): synchronous WebSocket handshake failed.\n")) << debug.text;
  }
}

// The server side: a listening WebSocket socket, one accepted client awaiting its
// upgrade, read the way a server reads it.
struct WebSocketServerSide {
  // Binding to port 0 lets the system choose a free port, so the real number can be read back only
  // after the bind. Clients are started with that number.
  WebSocketServerSide() : listener(6) {
    EXPECT_EQ(Socket_OpenServerSocket(&listener), 0);
    EXPECT_EQ(Socket_BindAny(&listener, 0), 0);
    EXPECT_EQ(Socket_Listen(&listener, 5), 0);
    port = nettest::BoundPort(listener.handle);
  }
  // Accepts the client; false when none came in time.
  bool Accept() {
    NetHandle h = kNetNoHandle;
    nettest::Until([&] { return h != kNetNoHandle; },
                   [&] {
                     // Accept is tried only once the listener reports a connection to take, and
                     // the wait is short so that Until can check its own time limit between tries.
                     if (NetPlatform_Wait(listener.handle, true, false, 10) == 1)
                       h = Socket_Accept(&listener);
                   });
    if (h == kNetNoHandle) return false;
    client.reset(new vxSocket(h, 6, true));
    // The id has no meaning beyond the log: it is the 12 in the "Socket(12)" line the upgrade test
    // looks for.
    client->id = 12;
    client->owningServer = reinterpret_cast<vxServer*>(&listener);
    // This state makes the callback in Read treat incoming bytes as the HTTP request. Nothing in
    // this struct changes it afterwards; the tests expect a successful upgrade to move it to
    // kClientConnected.
    client->clientState = kClientAwaitingUpgrade;
    return true;
  }
  // One read of the client: the upgrade while it awaits it, messages afterwards.
  void Read() {
    Socket_ReadPackets(
        client.get(),
        [](void* context, vxSocket* s, uint8_t* packet, int32_t length) {
          WebSocketServerSide* side = static_cast<WebSocketServerSide*>(context);
          if (s->clientState == kClientAwaitingUpgrade) {
            // A pending upgrade is recorded too and counts as success for the reader, so a request
            // in two parts leaves kWebSocketUpgradePending followed by kWebSocketUpgraded. Only a
            // failed one returns false.
            side->outcomes.push_back(Server_UpgradeWebSocket(s, true, packet, length));
            return side->outcomes.back() != kWebSocketUpgradeFailed;
          }
          // The bytes are copied with their explicit length, so a message may contain zeros and
          // outlives the read buffer.
          side->messages.emplace_back(reinterpret_cast<char*>(packet), size_t(length));
          return true;
        },
        this);
  }
  // Declared before client and therefore destroyed after it, which matters because the client
  // keeps a pointer to the listener.
  vxSocket listener;
  int port = 0;
  // Null until Accept has returned true, so Read must not be called before that.
  std::unique_ptr<vxSocket> client;
  std::vector<int32_t> outcomes;
  std::vector<std::string> messages;
};

// A raw Python client sending the request in the given pieces, then one masked frame.
std::string WebSocketRawClient(int port, const std::string& pieces) {
  // The pieces are the source of a Python list of bytes literals. KEY is replaced within one piece
  // at a time, so it must not be split across two. The pause after each piece lets the server read
  // them separately. The leading print(0) stands where server peers print their port; that line is
  // not part of what Finish returns.
  return R"(
import socket, base64, hashlib, os, struct, time
GUID = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
key = base64.b64encode(os.urandom(16))
c = socket.create_connection(('127.0.0.1', )" +
         std::to_string(port) + R"()); c.settimeout(10)
print(0)
for piece in )" +
         pieces +
         R"(:
    c.sendall(piece.replace(b'KEY', key)); time.sleep(0.2)
resp = b''
while b'\r\n\r\n' not in resp:
    r = c.recv(4096)
    if not r: break
    resp += r
acc = base64.b64encode(hashlib.sha1(key + GUID).digest())
print('accepted' if resp.startswith(b'HTTP/1.1 101') and b'Sec-WebSocket-Accept: ' + acc + b'\r\n' in resp else 'refused')
m = os.urandom(4); p = b'hello server'
c.sendall(bytes([0x82, 0x80 | len(p)]) + m + bytes(b ^ m[i % 4] for i, b in enumerate(p)))
time.sleep(0.3)
)";
}

struct UpgradeCase {
  // Also the suffix of the test's name, so it may hold only letters, digits and underscores. The
  // test body compares it to pick out the split case.
  const char* name;
  const char* pieces;
};

class WebSocketUpgradeTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(WebSocketUpgradeTest, ARequestIsUpgraded) {
  DebugCapture debug;
  WebSocketServerSide side;
  kvtest::PythonPeer peer(WebSocketRawClient(side.port, GetParam().pieces));
  ASSERT_TRUE(side.Accept());
  // The client sends its frame only after it has read the response, so one loop carries the
  // connection through the upgrade and on to the first message.
  nettest::Until([&] { return !side.messages.empty(); }, [&] { side.Read(); });
  // Guards the back() and front() calls below, which are undefined on an empty vector.
  ASSERT_FALSE(side.outcomes.empty());
  EXPECT_EQ(side.outcomes.back(), kWebSocketUpgraded);
  // A request split over reads waits for the rest before it is answered.
  if (std::string(GetParam().name) == "split_over_two_reads") {
    EXPECT_EQ(side.outcomes.front(), kWebSocketUpgradePending);
  }
  EXPECT_EQ(side.client->clientState, kClientConnected);
  ASSERT_EQ(side.messages.size(), 1u);
  EXPECT_EQ(side.messages[0], "hello server");
  EXPECT_TRUE(debug.Has("Socket(12): WebSocket handshake completed, switching to WS protocol.\n"));
  // The client prints "accepted" only when the status is 101 and the accept header matches the
  // value it worked out from its own random key.
  EXPECT_EQ(peer.Finish(5), "accepted\n");
}

// The lower-case case also checks that header names and the websocket value ignore case, that
// Upgrade is found within a comma-separated Connection list, and that a request without
// Sec-WebSocket-Version is still upgraded.
INSTANTIATE_TEST_SUITE_P(
    Server, WebSocketUpgradeTest,
    ::testing::Values(
        UpgradeCase{
            "in_one_read",
            "[b'GET / HTTP/1.1\\r\\nHost: x\\r\\nUpgrade: websocket\\r\\nConnection: "
            "Upgrade\\r\\nSec-WebSocket-Key: KEY\\r\\nSec-WebSocket-Version: 13\\r\\n\\r\\n']"},
        UpgradeCase{
            "split_over_two_reads",
            "[b'GET / HTTP/1.1\\r\\nHost: x\\r\\nUpgrade: websocket\\r\\n', b'Connection: "
            "Upgrade\\r\\nSec-WebSocket-Key: KEY\\r\\nSec-WebSocket-Version: 13\\r\\n\\r\\n']"},
        UpgradeCase{"lower_case_names",
                    "[b'GET / HTTP/1.1\\r\\nhost: x\\r\\nupgrade: WebSocket\\r\\nconnection: "
                    "keep-alive, upgrade\\r\\nsec-websocket-key: KEY\\r\\n\\r\\n']"}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

// Here the library client judges the server side, so the handshake response and the unmasked frame
// must satisfy a strict implementation. Its short close_timeout matters because nothing reads the
// server socket after the reply, so its close goes unanswered.
TEST(WebSocketServer, APythonClientTalksToTheServerSide) {
  WebSocketServerSide side;
  kvtest::PythonPeer peer(R"(
import asyncio, websockets
async def main():
    print(0)
    async with websockets.connect('ws://127.0.0.1:)" +
                          std::to_string(side.port) +
                          R"(', open_timeout=10, close_timeout=0.2) as ws:
        await ws.send(b'x' * 200)
        print((await asyncio.wait_for(ws.recv(), 10)).hex())
asyncio.run(main())
)");
  ASSERT_TRUE(side.Accept());
  nettest::Until([&] { return !side.messages.empty(); }, [&] { side.Read(); });
  ASSERT_EQ(side.messages.size(), 1u);
  // 200 bytes is past the 125 limit, so this message arrives masked and with the 16-bit length
  // form.
  EXPECT_EQ(side.messages[0], std::string(200, 'x'));
  // The server side sends unmasked frames.
  ASSERT_EQ(Socket_SendWebSocketFrame(side.client.get(), "back", 4, false), 6);
  // The hex of "back". The Python side calls hex() on what it received, which works only for
  // bytes, so the frame must have been binary.
  EXPECT_EQ(peer.Finish(), "6261636b\n");
}

struct RefusedCase {
  const char* request;
  // Must match the text between the parentheses of the log line exactly.
  const char* reason;
};

// The upgrade function is called directly on sockets that were never connected, since a refusal
// can be seen from its return value and the log alone. Apart from the POST, which fails at the
// request line, each case has one header wrong or absent.
TEST(WebSocketServer, ABadRequestIsRefusedWithItsReason) {
  const RefusedCase cases[] = {
      {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
      {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Upgrade' is not 'websocket'"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: close\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Connection' does not contain 'Upgrade'"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
       "'Sec-WebSocket-Key' was not sent"},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Connection' was not sent"},
      {"GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
       "'Upgrade' was not sent"},
  };
  for (const RefusedCase& c : cases) {
    DebugCapture debug;
    vxSocket client(6);
    client.id = 4;
    client.clientState = kClientAwaitingUpgrade;
    EXPECT_EQ(Server_UpgradeWebSocket(&client, false, reinterpret_cast<const uint8_t*>(c.request),
                                      int32_t(strlen(c.request))),
              kWebSocketUpgradeFailed)
        << c.reason;
    EXPECT_TRUE(debug.Has(std::string("Socket(4): WS handshake failed (") + c.reason + ").\n"))
        << debug.text;
  }
  DebugCapture debug;
  vxSocket client(6);
  client.clientState = kClientAwaitingUpgrade;
  // The rejected bytes are logged one by one, printable ones as characters and others as two hex
  // digits, so the trailing 0x01 shows as "01".
  EXPECT_EQ(Server_UpgradeWebSocket(&client, false, reinterpret_cast<const uint8_t*>("PUT\x01"), 4),
            kWebSocketUpgradeFailed);
  EXPECT_TRUE(debug.Has("Request data: P U T 01\n")) << debug.text;
  // A request that never ends is given up at 8 KiB.
  const std::string endless = "GET / HTTP/1.1\r\nX: " + std::string(kWebSocketRequestLimit, 'a');
  vxSocket greedy(6);
  greedy.clientState = kClientAwaitingUpgrade;
  EXPECT_EQ(
      Server_UpgradeWebSocket(&greedy, false, reinterpret_cast<const uint8_t*>(endless.data()),
                              int32_t(endless.size())),
      kWebSocketUpgradeFailed);
  EXPECT_TRUE(debug.Has("WS handshake failed (request too long).\n"));
}

// Frames parsed without a peer: the client and server framing agree, and the announced
// sizes the parser refuses close the connection.
TEST(WebSocketFrames, OversizedFramesCloseTheConnection) {
  // The second byte, 0x7F, announces an 8-byte big-endian length. The first is 2^63 + 1, which
  // would turn negative in a signed 64-bit integer; the second is 0x01000001, one byte over 16
  // MiB. The explicit 10 is needed because the zeros inside would otherwise end the string early.
  const std::string frames[] = {
      std::string("\x82\x7F\x80\0\0\0\0\0\0\x01", 10),
      std::string("\x82\x7F\0\0\0\0\x01\0\0\x01", 10),
  };
  const char* lines[] = {"Socket(9): packet of 9223372036854775809 bytes refused, closing\n",
                         "Socket(9): packet of 16777217 bytes refused, closing\n"};
  for (int i = 0; i < 2; ++i) {
    DebugCapture debug;
    vxSocket s(6);
    s.id = 9;
    // The parser takes pointers to writable bytes, so it works on a copy rather than on the const
    // table.
    std::string bytes = frames[i];
    uint8_t* start = reinterpret_cast<uint8_t*>(bytes.data());
    uint8_t* end = start + bytes.size();
    uint8_t* message = nullptr;
    int32_t length = 0;
    // No payload follows the header, so the refusal has to come from the announced length alone,
    // before any wait for the data.
    EXPECT_FALSE(Socket_NextWebSocketMessage(&s, &start, &end, &message, &length));
    EXPECT_EQ(debug.text, lines[i]);
    // Nothing may stay buffered for a frame that was refused.
    EXPECT_EQ(s.framePending.pending, 0);
  }
}

TEST(WebSocketFrames, UnknownOpcodesAndCloseWithoutCodeAreLogged) {
  DebugCapture debug;
  vxSocket s(6);
  s.id = 2;
  // The first input is an empty frame with opcode 3 followed by a valid one-byte binary frame. No
  // message comes out, so the valid frame behind the unknown one is not delivered either. The
  // logged length of 5 is the whole input, not the empty frame's payload.
  for (const std::string& frame :
       {std::string("\x83\x00\x82\x01z", 5), std::string("\x88\x00", 2)}) {
    std::string bytes = frame;
    uint8_t* start = reinterpret_cast<uint8_t*>(bytes.data());
    uint8_t* end = start + bytes.size();
    uint8_t* message = nullptr;
    int32_t length = 0;
    EXPECT_FALSE(Socket_NextWebSocketMessage(&s, &start, &end, &message, &length));
  }
  EXPECT_EQ(debug.text,
            "Socket(2): Unknown WebSocket opcode 3 (header is 0x83, length is 5)\n"
            "Socket(2): Connection closed, no error.\n");
}

// A python3-websockets server that closes each connection with the call and prints the
// code of the close it received in answer.
std::string WebSocketClosingServer(const std::string& closeCall) {
  // The argument is Python source placed right after "await ws.", for example "close(code=1000)".
  // If no close frame came back, the program prints None, which matches none of the expected
  // outputs.
  return R"(
import asyncio, websockets
async def talk(ws, path=None):
    await ws.)" +
         closeCall +
         R"(
    print(ws.close_rcvd.code if ws.close_rcvd else None, flush=True)
    done.set_result(True)
async def main():
    global done
    done = asyncio.get_running_loop().create_future()
    async with websockets.serve(talk, '127.0.0.1', 0, close_timeout=8) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.wait_for(done, 20)
asyncio.run(main())
)";
}

TEST(WebSocketClient, ACloseFromTheServerIsAnsweredWithItsCode) {
  // The last case uses the raw server because it has to send exactly a close frame with an empty
  // payload and look at the bytes of the answer.
  const struct {
    const char* name;
    std::string program;
    // For the raw server "0x88 4 0" means a final close frame with a 4-byte mask key and no
    // payload.
    const char* seen;  // what the server prints of the answer
    const char* line;
  } cases[] = {
      {"normal", WebSocketClosingServer("close(code=1000)"), "1000\n",
       "Socket(7): Connection closed, error code 1000.\n"},
      {"application_code", WebSocketClosingServer("close(code=4001, reason='bye')"), "4001\n",
       "Socket(7): Connection closed, error code 4001.\n"},
      // A close without a code is answered without one.
      {"no_code", std::string(kWebSocketRawServerHead) + R"(
acc = base64.b64encode(hashlib.sha1(key + GUID).digest())
c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + acc + b'\r\n\r\n')
c.sendall(b'\x88\x00')
op, k, p = frame()
print(hex(op), len(k), len(p))
)",
       "0x88 4 0\n", "Socket(7): Connection closed, no error.\n"},
  };
  for (const auto& c : cases) {
    HookRecorder recorder;
    DebugCapture debug;
    kvtest::PythonPeer peer(c.program);
    ASSERT_GT(peer.port(), 0) << c.name;
    std::unique_ptr<vxSocket> s = WebSocketConnect(peer.port());
    ASSERT_NE(s->handle, kNetNoHandle) << c.name;
    // The close is handled inside the read, so the loop watches the socket's own state instead of
    // waiting for a data event that never comes.
    nettest::Until([&] { return s->closing != kSocketOpen; }, [&] { Socket_ReadPackets(s.get()); });
    // Given up once answered: nothing more is read or sent, and the pump closes it.
    EXPECT_EQ(s->closing, kSocketClosing) << c.name;
    EXPECT_TRUE(debug.Has(c.line)) << c.name << ": " << debug.text;
    EXPECT_EQ(Socket_Send(s.get(), "x", 1), -1) << c.name;
    Socket_FlushSends(s.get());
    Socket_Close(s.get());
    EXPECT_EQ(peer.Finish(15), c.seen) << c.name;
  }
}

// The two shapes strain different things: 50000 fragments of one byte the joining itself, 400
// fragments of 1000 bytes the size of the result, 400000 bytes.
TEST(WebSocketClient, AMessageOfManyFragmentsArrivesWholeOnce) {
  const struct {
    int fragments;
    int size;
  } cases[] = {{50000, 1}, {400, 1000}};
  for (const auto& c : cases) {
    HookRecorder recorder;
    kvtest::PythonPeer peer("FRAGMENTS, SIZE = " + std::to_string(c.fragments) + ", " +
                            std::to_string(c.size) + R"(
import asyncio, websockets
async def talk(ws, path=None):
    await ws.send(bytes([i % 251]) * SIZE for i in range(FRAGMENTS))
    await ws.send(b'after')
    await asyncio.sleep(10)
async def main():
    async with websockets.serve(talk, '127.0.0.1', 0, max_size=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(30)
asyncio.run(main())
)");
    ASSERT_GT(peer.port(), 0);
    std::unique_ptr<vxSocket> s = WebSocketConnect(peer.port());
    ASSERT_NE(s->handle, kNetNoHandle);
    // The short "after" message marks the end. Waiting for the second event shows that the long
    // message was delivered once, with no partial or repeated event before the marker.
    nettest::Until([] { return g_dataEvents.size() >= 2; }, [&] { Socket_ReadPackets(s.get()); },
                   20);
    ASSERT_EQ(g_dataEvents.size(), 2u) << c.fragments;
    std::string expected;
    // Rebuilds what the peer generated: fragment i is filled with the byte i % 251, so fragment
    // 251 starts again at 0. A lost or swapped fragment therefore changes the content.
    for (int i = 0; i < c.fragments; ++i) expected.append(size_t(c.size), char(i % 251));
    EXPECT_EQ(g_dataEvents[0].bytes.size(), expected.size()) << c.fragments;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long strings; the size
    // check above already gives a readable hint.
    EXPECT_TRUE(g_dataEvents[0].bytes == expected) << c.fragments;
    EXPECT_EQ(g_dataEvents[1].bytes, "after") << c.fragments;
  }
}

}  // namespace
