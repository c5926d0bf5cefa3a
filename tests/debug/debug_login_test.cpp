// The debugger link against a Python debugger on loopback: the challenge login, a
// refused one, the loopback-only server, the private secret file and the quit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/console.h"
#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "net/handshake_words.h"
#include "net/server.h"
#include "net/socket.h"
#include "support/output_capture.h"
#include "support/python_peer.h"

namespace {

// Collects what a console prints, from any thread.
using DebuggerLoginCapture = kvtest::DebugLinkConsoleCapture;

const char kDebuggerSecret[] = "correct horse battery staple";

// Unlike a full login, `reply` is the 16-byte header alone. Each test's body adds the answer, so
// it can send a right one, a wrong one or none.
std::string DebuggerClient(int port, const std::string& body) {
  return kvtest::DebugPeerPreamble(port, kDebuggerSecret) +
         "def packet(cmd, words):\n"
         "    return struct.pack('<IIII', 0xBE11C0DE, 44, 16 + 4 * len(words), cmd) + "
         "struct.pack('<%dI' % len(words), *words)\n"
         "c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)\n"
         "greeting = recv_n(c, 18); nonce = recv_n(c, 16)\n"
         "reply = struct.pack('<IIII', R1, R2, 16, 0)\n" +
         body;
}

}  // namespace

class DebugLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug_RegisterModule();
    // Port 0 lets the system choose, and Debug_Port then tells which one it was. The length leaves
    // out the literal's closing zero.
    ASSERT_TRUE(Debug_Open(0, reinterpret_cast<const uint8_t*>(kDebuggerSecret),
                           int32_t(sizeof kDebuggerSecret - 1), false));
    port = Debug_Port();
    ASSERT_GT(port, 0);
  }
  void TearDown() override { Debug_Close(); }
  int port = 0;
};

TEST_F(DebugLogin, TheRightAnswerConnectsAndCommandsAreServedUntilQuit) {
  DebuggerLoginCapture out(&OutputConsole);
  std::string got;
  {
    // The inner block ends the pump's thread before the checks, so g_DebugLink is read when no
    // other thread is ticking it.
    kvtest::DebugTickPump pump;
    kvtest::PythonPeer peer(DebuggerClient(port, R"(
c.sendall(reply + hmac.new(SECRET, nonce, hashlib.sha1).digest())
print(len(recv_n(c, 12)))
c.sendall(packet(19, [0]))
print(struct.unpack('<IIII', recv_n(c, 16)))
c.sendall(packet(20, []))
time.sleep(0.3)
c.close()
time.sleep(0.3)
)"));
    got = peer.Finish(10);
  }
  EXPECT_EQ(got, "12\n(3188834526, 16, 19, 0)\n");
  EXPECT_TRUE(out.Has("Debugger connected\n")) << out.text;
  EXPECT_TRUE(out.Has("Got Debugger quit command\n"));
  EXPECT_TRUE(out.Has("Debugger disconnected\n"));
  EXPECT_TRUE(out.Has("Killing debug server\n"));
  // The quit command alone has brought the server down at this point. TearDown still calls
  // Debug_Close, which therefore has to accept a link that is already closed.
  EXPECT_EQ(g_DebugLink.server, nullptr);
  // The killed server leaves no secret behind.
  EXPECT_EQ(g_DebugLink.secret, nullptr);
  EXPECT_EQ(g_DebugLink.secretSize, 0);
}

TEST_F(DebugLogin, AWrongOrMissingAnswerIsRefusedBeforeAnyCommand) {
  // The answers are 20 zero bytes, none at all, and a well-formed digest made with another secret.
  // With none, the link is still waiting for 20 bytes, and the command packet sent next, 16 + 4
  // bytes, fills exactly that place.
  for (const char* send : {"reply + b'\\0' * 20", "reply",
                           "reply + hmac.new(b'guess', nonce, hashlib.sha1).digest()"}) {
    DebuggerLoginCapture debug(&DebugConsole);
    std::string got;
    {
      kvtest::DebugTickPump pump;
      kvtest::PythonPeer peer(DebuggerClient(port, std::string("c.sendall(") + send + R"()
time.sleep(0.2)
try:
    c.sendall(packet(19, [0]))
    print(c.recv(16))
except OSError:
    print(b'')
)"));
      got = peer.Finish(10);
    }
    // The script prints b'' both for an end of stream and for a socket error, so it does not
    // matter how the refusal closes the connection, only that the command gets no reply.
    EXPECT_EQ(got, "b''\n") << send;
    EXPECT_TRUE(debug.Has("ERROR: login failed\n")) << send;
    EXPECT_FALSE(Debug_IsConnected());
  }
}

// Eight debuggers that reconnect and fail again and again: the failure is written once,
// then counted at most once a second, and every failed connection is told of.
TEST_F(DebugLogin, ReconnectingPeersThatFailWriteTheLineOnceThenACount) {
  // Makes 320 failed logins in all. Each thread waits for the 34 bytes of greeting and nonce
  // before it answers, so every connection is one the server has really taken in.
  constexpr int kPeers = 8, kEach = 40;
  DebuggerLoginCapture debug(&DebugConsole);
  std::string got;
  // The time is taken around the whole session because the number of lines allowed below grows
  // with it.
  const auto started = std::chrono::steady_clock::now();
  {
    kvtest::DebugTickPump pump;
    kvtest::PythonPeer peer(kvtest::DebugPeerPreamble(port, kDebuggerSecret) + "PEERS, EACH = " +
                            std::to_string(kPeers) + ", " + std::to_string(kEach) + R"(
import threading
failed = []
def peer():
    n = 0
    for i in range(EACH):
        c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
        if len(recv_n(c, 34)) == 34:
            c.sendall(struct.pack('<IIII', R1, R2, 16, 0) + b'\0' * 20)
            try:
                n += c.recv(16) == b''
            except ConnectionResetError:  # the debugger's connections close hard
                n += 1
        c.close()
    failed.append(n)
ts = [threading.Thread(target=peer) for _ in range(PEERS)]
for t in ts: t.start()
for t in ts: t.join()
print(sum(failed))
)");
    got = peer.Finish(60);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(got, std::to_string(kPeers * kEach) + "\n");
  EXPECT_FALSE(Debug_IsConnected());
  // The count still waiting is written as the console goes.
  Console_ForgetRepeats(&debug);
  const kvtest::RepeatedLineTally tally =
      kvtest::TallyRepeatedLine(debug.text, "ERROR: login failed\n");
  EXPECT_TRUE(tally.firstAsIs) << debug.text.substr(0, 2000);
  // The first line counts as one and the later lines carry counts; together they must account for
  // all 320 failures, with none lost between two lines.
  EXPECT_EQ(tally.told, kPeers * kEach);
  EXPECT_GE(tally.lines, 2);
  // Allows the first line, the count flushed at the end and one more line per full second: a run
  // of 3.4 seconds may write up to 5.
  EXPECT_LE(tally.lines, 2 + int(seconds)) << "in " << seconds << " s";
}

TEST_F(DebugLogin, TheServerListensOnLoopbackOnly) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  ASSERT_EQ(
      getsockname(g_DebugLink.server->mainSocket->handle, reinterpret_cast<sockaddr*>(&a), &length),
      0);
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), uint32_t(INADDR_LOOPBACK));
}

TEST(DebugSecretFile, OnlyAPrivateFileOfTheUserWithALongEnoughSecretOpensTheLink) {
  // A writable array, since mkstemp replaces the X's in place with the name it found.
  char path[] = "/tmp/kv_debug_secretXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    mode_t mode;
    std::string secret;
    bool opens;
    std::string message;  // what the output console says besides
  };
  const std::string file = std::string("Debugger secret file ") + path;
  // The first two modes let the group or others read the file. The remaining ones are private and
  // try the length limit from both sides: 16 bytes open the link and 15 do not.
  const Case cases[] = {
      {0640, "s3cret of sixteen", false, file + " must be private\n"},
      {0604, "s3cret of sixteen", false, file + " must be private\n"},
      {0600, "s3cret of sixteen", true, "Debugger listening on 127.0.0.1:"},
      {0600, "exactly 16 bytes", true, "Debugger listening on 127.0.0.1:"},
      {0600, "fifteen bytes..", false, file + " holds 15 bytes; a secret needs at least 16\n"},
      {0600, "#", false, file + " holds 1 bytes; a secret needs at least 16\n"},
  };
  for (const Case& c : cases) {
    DebuggerLoginCapture out(&OutputConsole);
    chmod(path, 0600);
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(c.secret.data(), 1, c.secret.size(), f);
    fclose(f);
    // Set after writing, because opening an existing file leaves its mode as it was; chmod also
    // ignores the umask, so the mode is exactly the one under test.
    chmod(path, c.mode);
    // With port 0 the number is not known in advance, which is why the expected message ends at
    // the colon.
    setenv("KV_DEBUGGER_PORT", "0", 1);
    setenv("KV_DEBUGGER_SECRET_FILE", path, 1);
    Debug_InitRemoteInterface();
    EXPECT_EQ(g_DebugLink.server != nullptr, c.opens) << std::oct << c.mode << " " << c.secret;
    Debug_Close();
    EXPECT_TRUE(out.Has(c.message)) << out.text;
    // No message may repeat the secret, whether the link opened or not. Even "#" works for this
    // check, as neither the messages nor the path contain that character.
    EXPECT_EQ(out.text.find(c.secret), std::string::npos);
  }
  // Nor can a caller open it with a short secret.
  EXPECT_FALSE(Debug_Open(0, reinterpret_cast<const uint8_t*>("short"), 5, false));
  EXPECT_EQ(g_DebugLink.server, nullptr);
  // The environment belongs to the whole process, so the settings are removed before other tests
  // run.
  unsetenv("KV_DEBUGGER_PORT");
  unsetenv("KV_DEBUGGER_SECRET_FILE");
  unlink(path);
}

TEST_F(DebugLogin, PingsGoToALoopbackAddressOnlyAndStopWhenADebuggerLogsIn) {
  DebuggerLoginCapture out(&OutputConsole);
  // An address outside loopback is refused and named in a line, and nothing is set up for it.
  EXPECT_FALSE(Debug_SetPing("10.1.2.3:6510"));
  EXPECT_FALSE(Debug_SetPing("localhost"));
  EXPECT_TRUE(out.Has("Debugger ping address 10.1.2.3 is not a loopback address\n"));
  // The script binds before it prints its port, so the datagram is queued for it even if it is not
  // yet in recvfrom. The ping is 20 bytes: 12 bytes and then the 8 of "KVS:Ping".
  kvtest::PythonPeer listener(R"(
import socket
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0)); u.settimeout(5)
print(u.getsockname()[1], flush=True)
d, a = u.recvfrom(100)
print(len(d), d[12:])
)");
  ASSERT_GT(listener.port(), 0);
  ASSERT_TRUE(Debug_SetPing(("127.0.0.1:" + std::to_string(listener.port())).c_str()));
  Debug_Tick();
  EXPECT_EQ(listener.Finish(10), "20 b'KVS:Ping'\n");
  EXPECT_TRUE(out.Has("PingIP 127.0.0.1 Port:" + std::to_string(listener.port()) + "\n"));
  // Called directly here, with no debugger logging in. It must leave both marks of a stopped ping:
  // the flag off and the socket at -1.
  DebuggerDestroyIPSocket();
  EXPECT_FALSE(g_DebugLink.pingEnabled);
  EXPECT_EQ(g_DebugLink.pingSocket, -1);
}

// A debugger still connected when the link closes (its goodbye not yet read by a frame) is
// let go with the link: its connection closes, so the debugger sees the end of the stream,
// and nothing of it is left behind.
TEST_F(DebugLogin, ClosingTheLinkClosesADebuggerStillConnected) {
  const int c = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(c, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // Served until the greeting comes: the connection has been taken in.
  char byte = 0;
  bool greeted = false;
  for (int i = 0; i < 500 && !greeted; ++i) {
    Debug_Tick();
    // Peeking proves the server has accepted the connection and written to it, while the greeting
    // stays queued for the read loop further down.
    greeted = recv(c, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 1;
    if (!greeted) std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  ASSERT_TRUE(greeted);
  Debug_Close();
  EXPECT_EQ(g_DebugLink.server, nullptr);
  // Read past the greeting and challenge to the end of the stream, or to the reset a
  // closing that does not linger sends.
  pollfd p{c, POLLIN, 0};
  // Starts above zero so the loop is entered. If the connection stayed open, poll would time out
  // after 3 seconds with the last positive count still here, and the check below would fail.
  ssize_t got = 1;
  char buffer[256];
  while (got > 0 && poll(&p, 1, 3000) == 1) got = recv(c, buffer, sizeof buffer, 0);
  EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET))
      << "the connection stayed open after the link closed";
  close(c);
}
