// The connection handshake of a client, synchronous and asynchronous, against fake
// Python servers on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/handshake.h"
#include "net/handshake_words.h"
#include "net/net_fixture.h"
#include "net/socket.h"
#include "net/socket_layer.h"
#include "support/python_peer.h"

using nettest::DebugCapture;
using nettest::g_connectEvents;
using nettest::HookRecorder;

namespace {

// A fake engine server: greets with `greeting`, checks the reply and, when `answer`,
// answers; prints whether the reply was right.
std::string HandshakeServer(const std::string& greeting, bool answer) {
  // The words go into the script as decimal numbers, so both sides use the same constants.
  // Messages are little-endian 32-bit words whose third word is the length in bytes: 16 for the
  // reply, 12 for the answer. Binding to port 0 lets the system choose a free port, which the
  // script prints first. The sleep at the end keeps the connection open while the client finishes.
  return "R1, R2, A1, A2 = " + std::to_string(kHandshakeReplyWord1) + ", " +
         std::to_string(kHandshakeReplyWord2) + ", " + std::to_string(kHandshakeAnswerWord1) +
         ", " + std::to_string(kHandshakeAnswerWord2) + "\nGREETING = " + greeting +
         "\nANSWER = " + (answer ? "True" : "False") + R"(
import socket, struct, time
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept(); c.settimeout(10)
c.sendall(GREETING)
r = b''
try:
    while len(r) < 16:
        d = c.recv(16 - len(r))
        if not d: break
        r += d
except Exception: pass
ok = len(r) == 16 and struct.unpack('<IIII', r) == (R1, R2, 16, 0)
print('reply-ok' if ok else 'reply-bad')
if ANSWER: c.sendall(struct.pack('<III', A1, A2, 12))
time.sleep(3)
)";
}

// Sets the two connect settings for one scope. The destructor restores them even when a failed
// ASSERT leaves the test early, so later tests see the earlier values.
struct HandshakeSettings {
  // The timeout is in milliseconds: the silent server test passes 1000 and expects a wait of at
  // least 1.0 seconds. The old values are taken in the initialiser list, before the body
  // overwrites them.
  HandshakeSettings(bool async, int32_t timeout)
      : savedAsync(g_network_async_connect), savedTimeout(g_network_connect_timeout) {
    g_network_async_connect = async;
    g_network_connect_timeout = timeout;
  }
  ~HandshakeSettings() {
    g_network_async_connect = savedAsync;
    g_network_connect_timeout = savedTimeout;
  }
  bool savedAsync;
  int32_t savedTimeout;
};

TEST(Handshake, ASynchronousConnectCompletesTheExchange) {
  DebugCapture debug;
  // The doubled backslash reaches Python as \0, which makes the greeting 17 characters and a zero
  // byte, 18 bytes in all.
  kvtest::PythonPeer peer(HandshakeServer("b'KV:Studio-Connect\\0'", true));
  // Without a port the script did not come up, and nothing after this could mean anything, so the
  // test stops here.
  ASSERT_GT(peer.port(), 0);
  // NewSocket gives the id 7 by default, which is the number in the expected log lines.
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  // In the synchronous form a result of 0 means both handshake steps are already done, so no
  // polling follows.
  EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 1), 0);
  EXPECT_NE(s->handle, kNetNoHandle);
  EXPECT_TRUE(debug.Has("Socket(7): synchronous handshake step 1 completed.\n"));
  EXPECT_TRUE(debug.Has("ProcessKVSHandshakeData2 returning true 7\n"));
  EXPECT_TRUE(debug.Has("Socket(7): synchronous handshake step 2 completed.\n"));
  // The text compared is nine characters long, the line feed included. It shows that the server
  // received all 16 reply bytes with the right words.
  EXPECT_EQ(peer.Finish(1).substr(0, 9), "reply-ok\n");
}

TEST(Handshake, AWrongGreetingFailsTheSynchronousConnect) {
  DebugCapture debug;
  // This greeting is also 18 bytes long, so the length matches and only the comparison of the text
  // can reject it, as the logged sizes show.
  kvtest::PythonPeer peer(HandshakeServer("b'KV:Other-Connect!\\0'", true));
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 1), -1);
  // A failed handshake must also give up the connection, although the TCP connect itself
  // succeeded.
  EXPECT_EQ(s->handle, kNetNoHandle);
  EXPECT_TRUE(
      debug.Has("Process Handshake failed size 18 expected 18 returned KV:Other-Connect!\n"))
      << debug.text;
  EXPECT_TRUE(debug.Has("Socket(7): synchronous handshake step 1 failed.\n"));
}

TEST(Handshake, AnAsynchronousConnectSucceedsFrameByFrame) {
  HookRecorder recorder;
  DebugCapture debug;
  HandshakeSettings settings(true, 5000);
  kvtest::PythonPeer peer(HandshakeServer("b'KV:Studio-Connect\\0'", true));
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  // Here 0 means only that the connect has begun. The outcome comes later through the
  // PostConnectResult hook, which the recorder turns into an entry in g_connectEvents.
  EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 1), 0);
  EXPECT_TRUE(s->connecting);
  // Stands in for the frames of a running program: each round polls the socket once, then looks
  // for the result, for at most ten seconds.
  nettest::Until([] { return !g_connectEvents.empty(); }, [&] { Socket_PollConnect(s.get()); });
  // Exactly one result may be posted for a connect. The check is fatal because the next line reads
  // the first entry.
  ASSERT_EQ(g_connectEvents.size(), 1u);
  EXPECT_TRUE(g_connectEvents[0].succeeded);
  EXPECT_FALSE(s->handshaking);
  EXPECT_TRUE(debug.Has("Socket(7): Handshake step 1 completed.\n"));
  EXPECT_TRUE(debug.Has("Socket(7): Handshake completed.\n"));
}

TEST(Handshake, ASilentServerFailsTheAsynchronousConnectAfterTheTimeout) {
  HookRecorder recorder;
  DebugCapture debug;
  HandshakeSettings settings(true, 1000);
  // The server greets but sends no answer, so step 1 completes and the client is left waiting in
  // step 2 for the 12 bytes of the answer.
  kvtest::PythonPeer peer(HandshakeServer("b'KV:Studio-Connect\\0'", false));
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 1), 0);
  const auto started = std::chrono::steady_clock::now();
  nettest::Until([] { return !g_connectEvents.empty(); }, [&] { Socket_PollConnect(s.get()); });
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(g_connectEvents.size(), 1u);
  EXPECT_FALSE(g_connectEvents[0].succeeded);
  // Only a lower limit is checked, so a slow machine does not fail the test. Failing earlier than
  // the 1000 ms setting would.
  EXPECT_GE(waited, 1.0);
  EXPECT_EQ(s->handle, kNetNoHandle);
  EXPECT_TRUE(debug.Has("Socket(7): Waiting for handshake step 2 (have 0, need 12)\n"));
  // Only the start of the line is compared, since the time after it differs from run to run.
  EXPECT_TRUE(debug.Has("Socket(7): Handshake step 2 timed out (start=")) << debug.text;
}

// A raw Python WebSocket server that sends the greeting frame with its upgrade response,
// whole or with only its first `split` bytes (the rest a little later), then checks the
// reply and answers.
std::string HandshakeWebSocketServer(int split) {
  // The accept key is the base64 form of the SHA-1 of the client's key and the fixed GUID, as
  // WebSocket requires. The frame is 2 header bytes and 18 of greeting, 20 in all. Client frames
  // are masked, so the script reads 2 header bytes, 4 mask bytes and the payload, then undoes the
  // mask with byte i XOR k[i % 4]. It prints the third word of the reply, which should be 16.
  return "A1, A2 = " + std::to_string(kHandshakeAnswerWord1) + ", " +
         std::to_string(kHandshakeAnswerWord2) + "\nSPLIT = " + std::to_string(split) + R"(
import socket, base64, hashlib, struct, time
GUID = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept(); c.settimeout(10)
req = b''
while b'\r\n\r\n' not in req: req += c.recv(4096)
key = [l.split(b':', 1)[1].strip() for l in req.split(b'\r\n') if l.lower().startswith(b'sec-websocket-key')][0]
acc = base64.b64encode(hashlib.sha1(key + GUID).digest())
greeting = b'KV:Studio-Connect\0'
frame = bytes([0x82, len(greeting)]) + greeting
c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + acc + b'\r\n\r\n' + frame[:SPLIT])
time.sleep(0.3)
c.sendall(frame[SPLIT:])
h = c.recv(2); k = c.recv(4); p = c.recv(h[1] & 127)
reply = bytes(b ^ k[i % 4] for i, b in enumerate(p))
print(struct.unpack('<IIII', reply)[2])
c.sendall(bytes([0x82, 12]) + struct.pack('<III', A1, A2, 12))
time.sleep(3)
)";
}

TEST(Handshake, AGreetingInTheUpgradeResponseGoesStraightToTheAnswer) {
  // 20 sends the whole frame with the upgrade response. 9 sends the header and 7 bytes of the
  // greeting, and the other 11 follow 0.3 seconds later.
  for (int split : {20, 9}) {
    HookRecorder recorder;
    // Made anew for each split: Has searches all the text kept so far, so a step 1 line left from
    // the first round would upset the checks of the second.
    DebugCapture debug;
    HandshakeSettings settings(true, 5000);
    kvtest::PythonPeer peer(HandshakeWebSocketServer(split));
    ASSERT_GT(peer.port(), 0);
    std::unique_ptr<vxSocket> s(nettest::NewSocket(6));
    EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 1), 0);
    nettest::Until([] { return !g_connectEvents.empty(); }, [&] { Socket_PollConnect(s.get()); });
    ASSERT_EQ(g_connectEvents.size(), 1u) << split;
    EXPECT_TRUE(g_connectEvents[0].succeeded) << debug.text;
    // Whole, the greeting is answered with the response; cut, once the rest arrives.
    EXPECT_EQ(debug.Has("Socket(7): Handshake step 1 completed (was after WS handshake).\n"),
              split == 20)
        << debug.text;
    // Exactly one of the two step 1 lines may appear. The full stop after "completed" keeps this
    // text from matching the longer line.
    EXPECT_EQ(debug.Has("Socket(7): Handshake step 1 completed.\n"), split != 20);
    EXPECT_TRUE(debug.Has("Socket(7): Handshake completed.\n"));
    EXPECT_EQ(peer.Finish(1).substr(0, 3), "16\n");
  }
}

TEST(Handshake, AnAsynchronousConnectToNobodyFails) {
  HookRecorder recorder;
  // Limits the wait to 300 ms should the system give no refusal at all.
  HandshakeSettings settings(true, 300);
  vxSocket probe(0);
  Socket_CreateHandle(&probe);
  // The handle has to exist before it is bound, and it has to be bound before BoundPort can read
  // the port the system chose.
  Socket_BindAny(&probe, 0);
  // Held but not listening: nothing answers, and no connect can take it as its own port.
  const int port = nettest::BoundPort(probe.handle);
  std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
  DebugCapture debug;
  const int32_t r = ConnectWrap(s.get(), "127.0.0.1", port, 0);
  // The refusal may come from the connect call itself or only while polling, depending on the
  // system. Either is accepted, but a connect that began must still post one failure.
  if (r == 0) {
    nettest::Until([] { return !g_connectEvents.empty(); }, [&] { Socket_PollConnect(s.get()); });
    ASSERT_EQ(g_connectEvents.size(), 1u);
    EXPECT_FALSE(g_connectEvents[0].succeeded) << debug.text;
  } else {
    EXPECT_TRUE(debug.Has("Socket ConnectWrap failed error:"));  // refused at once
  }
  // Holds on both paths: a failed connect leaves no handle behind.
  EXPECT_EQ(s->handle, kNetNoHandle);
}

// A fake engine server that writes the greeting and the answer in the given pieces (Python
// lists over G and A), pausing between them.
std::string HandshakePiecesServer(const std::string& greeting, const std::string& answer,
                                  double pause) {
  // The two lists are pasted into the script's for loops as Python expressions and evaluated
  // there, after G and A are set. TCP_NODELAY makes each small piece go out at once, where the
  // system might otherwise join it to the next and hide the split.
  return "R1, R2, A1, A2 = " + std::to_string(kHandshakeReplyWord1) + ", " +
         std::to_string(kHandshakeReplyWord2) + ", " + std::to_string(kHandshakeAnswerWord1) +
         ", " + std::to_string(kHandshakeAnswerWord2) + "\nPAUSE = " + std::to_string(pause) +
         R"(
import socket, struct, time
G = b'KV:Studio-Connect\0'
A = struct.pack('<III', A1, A2, 12)
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(1)
print(srv.getsockname()[1])
c, _ = srv.accept(); c.settimeout(10)
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
for piece in )" +
         greeting +
         R"(:
    c.sendall(piece); time.sleep(PAUSE)
r = b''
while len(r) < 16:
    d = c.recv(16 - len(r))
    if not d: break
    r += d
print('reply-ok' if r == struct.pack('<IIII', R1, R2, 16, 0) else 'reply-bad')
for piece in )" +
         answer +
         R"(:
    c.sendall(piece); time.sleep(PAUSE)
time.sleep(3)
)";
}

TEST(Handshake, BothFormsReadMessagesHoweverTheirBytesArrive) {
  // The pieces must add up to whole messages: 8 + 10 = 18 for the greeting, 5 + 7 = 12 for the
  // answer. Byte by byte, 30 pieces with 0.02 second pauses take about 0.6 seconds, well inside
  // the 5000 ms timeout.
  const struct {
    const char* name;
    const char* greeting;
    const char* answer;
    double pause;
  } cases[] = {
      {"greeting_8_and_10", "[G[:8], G[8:]]", "[A]", 0.2},
      {"answer_5_and_7", "[G]", "[A[:5], A[5:]]", 0.2},
      {"byte_by_byte", "[G[i:i+1] for i in range(18)]", "[A[i:i+1] for i in range(12)]", 0.02},
  };
  for (const auto& c : cases) {
    // Both forms must put together a message that comes in several reads, and neither may take a
    // short read for a wrong message.
    for (bool async : {false, true}) {
      HookRecorder recorder;
      DebugCapture debug;
      HandshakeSettings settings(async, 5000);
      kvtest::PythonPeer peer(HandshakePiecesServer(c.greeting, c.answer, c.pause));
      ASSERT_GT(peer.port(), 0);
      std::unique_ptr<vxSocket> s(nettest::NewSocket(0));
      // For the synchronous form this is the final result; for the asynchronous one it only says
      // that the connect has begun.
      EXPECT_EQ(ConnectWrap(s.get(), "127.0.0.1", peer.port(), 1), 0) << c.name << debug.text;
      if (async) {
        nettest::Until([] { return !g_connectEvents.empty(); },
                       [&] { Socket_PollConnect(s.get()); });
        ASSERT_EQ(g_connectEvents.size(), 1u) << c.name;
        EXPECT_TRUE(g_connectEvents[0].succeeded) << c.name << ": " << debug.text;
      } else {
        // The synchronous form is judged by its log line for step 2, not by a posted event.
        EXPECT_TRUE(debug.Has("Socket(7): synchronous handshake step 2 completed.\n"))
            << c.name << ": " << debug.text;
      }
      EXPECT_NE(s->handle, kNetNoHandle) << c.name << " async " << async;
      // However the greeting was cut up, the server must get one complete and correct reply.
      EXPECT_EQ(peer.Finish(1).substr(0, 9), "reply-ok\n") << c.name << " async " << async;
    }
  }
}

}  // namespace
