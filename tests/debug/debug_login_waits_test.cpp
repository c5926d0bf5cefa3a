// Several connections waiting for their login at once, over loopback: peers that hold
// connections open or reconnect each time they are dropped do not keep a real debugger
// out, the first to log in has the link and the others go, a wrong answer or a leaving
// peer leaves the others waiting, each waits by its own deadline, and a newcomer past the
// limit sheds a waiting one picked at random.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "net/socket.h"
#include "support/python_peer.h"

namespace {

const char kWaitsSecret[] = "sixteen or more secret bytes";

using WaitsCapture = kvtest::DebugLinkConsoleCapture;

size_t WaitsCount(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The start of a peer with three greeted connections `cs` and their nonces; `login(i)`
// answers connection i's challenge (with `key`), `got(c, n)` reads up to n bytes (what came
// before the connection went) and `closed(c)` tells whether it goes within the second.
std::string WaitsThreeConnections(int port, const std::string& body) {
  return kvtest::DebugPeerPreamble(port, kWaitsSecret) + R"(
def packet(cmd, words):
    return struct.pack('<IIII', 0xBE11C0DE, 44, 16 + 4 * len(words), cmd) + struct.pack('<%dI' % len(words), *words)
def greeted():
    c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(5)
    head = recv_n(c, 34)
    return c, head[18:]
cs, nonces = zip(*[greeted() for _ in range(3)])
def login(i, key=SECRET):
    cs[i].sendall(struct.pack('<IIII', R1, R2, 16, 0) + hmac.new(key, nonces[i], hashlib.sha1).digest())
def got(c, n):
    d = b''
    try:
        while len(d) < n:
            x = c.recv(n - len(d))
            if not x: break
            d += x
    except OSError:
        pass
    return d
def closed(c, wait=1.0):
    c.settimeout(wait)
    try:
        return c.recv(1) == b''
    except socket.timeout:
        return False
    except OSError:
        return True
    finally:
        c.settimeout(5)
)" + body +
         R"(
for c in cs:
    c.close()
time.sleep(0.2)
)";
}

// A loopback client of the link's port, served until the greeting and challenge have come
// and read past them; -1 when they did not come.
int WaitsGreetedClient(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  char head[kHandshakeGreetingSize + kDebugNonceSize];
  size_t have = 0;
  for (int i = 0; i < 1000 && have < sizeof head; ++i) {
    Debug_Tick();
    const ssize_t n = recv(s, head + have, sizeof head - have, MSG_DONTWAIT);
    if (n > 0) have += size_t(n);
    if (n == 0) break;
    if (have < sizeof head) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (have < sizeof head) {
    close(s);
    return -1;
  }
  return s;
}

// Whether the link has let the client go: the end of its stream or the reset of an
// abortive close; false while it stays open this long.
bool WaitsDropped(int s, int milliseconds) {
  pollfd p{s, POLLIN, 0};
  if (poll(&p, 1, milliseconds) != 1) return false;
  char byte = 0;
  const ssize_t n = recv(s, &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// The waiting login of the client's connection (matched by the client's own port).
DebugLoginWait* WaitsOfClient(int s) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) return nullptr;
  for (DebugLoginWait& wait : g_DebugLink.waits)
    if (wait.connection && wait.connection->otherPort == ntohs(a.sin_port)) return &wait;
  return nullptr;
}

int WaitsWaiting() {
  int n = 0;
  for (const DebugLoginWait& wait : g_DebugLink.waits) n += wait.connection != nullptr;
  return n;
}

}  // namespace

class DebugLoginWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug_RegisterModule();
    ASSERT_TRUE(Debug_Open(0, reinterpret_cast<const uint8_t*>(kWaitsSecret),
                           int32_t(sizeof kWaitsSecret - 1), false));
    port = Debug_Port();
    ASSERT_GT(port, 0);
  }
  void TearDown() override { Debug_Close(); }
  // Serves the link until the debugger that logged in has gone.
  void UntilDisconnected() {
    for (int i = 0; i < 500 && Debug_IsConnected(); ++i) {
      Debug_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  int port = 0;
};

TEST_F(DebugLoginWaits, PeersHoldingOrReconnectingDoNotKeepARealDebuggerOut) {
  struct Case {
    const char* what;
    int hold;
    bool shed;  // waiting connections are shed to make room
  };
  const Case cases[] = {
      {"one connection, reconnecting when dropped", 1, false},
      {"as many connections as may wait", kDebugLoginWaitLimit, true},
      {"more connections than may wait", kDebugLoginWaitLimit + 4, true},
  };
  for (const Case& c : cases) {
    WaitsCapture debug(&DebugConsole);
    std::string holdingSaid, debuggerSaid;
    {
      kvtest::DebugTickPump pump;
      kvtest::PythonPeer holding(kvtest::DebugPeerHolding(port, c.hold));
      ASSERT_GT(holding.port(), 0) << c.what;
      kvtest::PythonPeer debugger(
          kvtest::DebugPeerRetrying(port, kWaitsSecret, holding.port(), 4.5));
      debuggerSaid = debugger.Finish(20);
      holdingSaid = holding.Finish(20);
    }
    EXPECT_EQ(debuggerSaid.substr(0, debuggerSaid.find("took")),
              "in True\n(3188834526, 16, 19, 0)\n")
        << c.what << ": " << debuggerSaid;
    // In before any peer's five seconds could have passed (within a second when the
    // machine is not loaded: the benchmark measures it).
    const double took = kvtest::DebugPeerTook(debuggerSaid);
    EXPECT_GE(took, 0) << c.what;
    EXPECT_LT(took, 4.0) << c.what << ": " << debuggerSaid;
    EXPECT_EQ(holdingSaid.rfind("again ", 0), 0u) << c.what << ": " << holdingSaid;
    EXPECT_EQ(debug.Has("dropped: too many connections waiting to log in\n"), c.shed) << c.what;
    // Those still waiting when the debugger logged in went then, and those that came
    // while it held the link were refused.
    EXPECT_TRUE(debug.Has("dropped: another connection logged in\n")) << c.what;
    EXPECT_TRUE(debug.Has("Client Refused: 127.0.0.1\n")) << c.what;
    UntilDisconnected();
    EXPECT_FALSE(Debug_IsConnected()) << c.what;
  }
}

TEST_F(DebugLoginWaits, TheFirstToLogInHasTheLinkAndTheOthersGo) {
  struct Case {
    const char* what;
    const char* body;
    const char* printed;
  };
  const Case cases[] = {
      {"the first right answer has the link",
       "login(1); print(len(recv_n(cs[1], 12)))\n"
       "print(closed(cs[0]), closed(cs[2]))\n"
       "cs[1].sendall(packet(19, [0])); print(struct.unpack('<IIII', recv_n(cs[1], 16)))\n",
       "12\nTrue True\n(3188834526, 16, 19, 0)\n"},
      {"a right answer after another's gets nothing",
       "login(0); login(2)\nprint(len(recv_n(cs[0], 12)), len(got(cs[2], 12)), closed(cs[1]))\n",
       "12 0 True\n"},
      {"a wrong answer leaves the others waiting",
       "login(0, b'a guess at the secret')\n"
       "print(closed(cs[0]), closed(cs[1], 0.3), closed(cs[2], 0.3))\n"
       "login(2); print(len(recv_n(cs[2], 12)), closed(cs[1]))\n",
       "True False False\n12 True\n"},
      {"a connection leaving before its login leaves the others waiting",
       "cs[1].close(); time.sleep(0.2)\n"
       "print(closed(cs[0], 0.3), closed(cs[2], 0.3))\n"
       "login(0); print(len(recv_n(cs[0], 12)), closed(cs[2]))\n",
       "False False\n12 True\n"},
      {"a newcomer while a debugger holds the link is refused",
       "login(2); print(len(recv_n(cs[2], 12)))\n"
       "n = socket.create_connection(('127.0.0.1', PORT)); n.settimeout(5); print(got(n, 64))\n"
       "cs[2].sendall(packet(19, [0])); print(struct.unpack('<IIII', recv_n(cs[2], 16)))\n",
       "12\nb'KV:BYE'\n(3188834526, 16, 19, 0)\n"},
  };
  for (const Case& c : cases) {
    WaitsCapture out(&OutputConsole);
    std::string got;
    {
      kvtest::DebugTickPump pump;
      kvtest::PythonPeer peer(WaitsThreeConnections(port, c.body));
      got = peer.Finish(15);
    }
    UntilDisconnected();
    EXPECT_EQ(got, c.printed) << c.what;
    // One debugger came and went; none of the others that left counted as one.
    EXPECT_EQ(WaitsCount(out.text, "Debugger connected\n"), 1u) << c.what << ": " << out.text;
    EXPECT_EQ(WaitsCount(out.text, "Debugger disconnected\n"), 1u) << c.what << ": " << out.text;
    EXPECT_LT(out.text.find("Debugger connected\n"), out.text.find("Debugger disconnected\n"))
        << c.what;
    EXPECT_EQ(WaitsWaiting(), 0) << c.what;
  }
}

TEST_F(DebugLoginWaits, EachWaitingConnectionIsDroppedAtItsOwnDeadline) {
  WaitsCapture out(&OutputConsole);
  const int a = WaitsGreetedClient(port), b = WaitsGreetedClient(port),
            c = WaitsGreetedClient(port);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(WaitsWaiting(), 3);
  constexpr int64_t kSecond = 1000000;
  // a has waited past its five seconds, b for four, c has just come.
  ASSERT_NE(WaitsOfClient(a), nullptr);
  ASSERT_NE(WaitsOfClient(b), nullptr);
  WaitsOfClient(a)->since -= (kDebugLoginDeadlineSeconds + 1) * kSecond;
  WaitsOfClient(b)->since -= (kDebugLoginDeadlineSeconds - 1) * kSecond;
  Debug_Tick();
  EXPECT_TRUE(WaitsDropped(a, 1000));
  EXPECT_FALSE(WaitsDropped(b, 50));
  EXPECT_FALSE(WaitsDropped(c, 50));
  EXPECT_EQ(WaitsCount(out.text, "dropped: no login within 5 seconds\n"), 1u) << out.text;
  // Two seconds on b's time is up, and c's is not.
  ASSERT_NE(WaitsOfClient(b), nullptr);
  ASSERT_NE(WaitsOfClient(c), nullptr);
  WaitsOfClient(b)->since -= 2 * kSecond;
  WaitsOfClient(c)->since -= 2 * kSecond;
  Debug_Tick();
  EXPECT_TRUE(WaitsDropped(b, 1000));
  EXPECT_FALSE(WaitsDropped(c, 50));
  EXPECT_EQ(WaitsCount(out.text, "dropped: no login within 5 seconds\n"), 2u) << out.text;
  EXPECT_EQ(WaitsWaiting(), 1);
  // Closing the link lets the last one go, past the places the others left.
  Debug_Close();
  EXPECT_TRUE(WaitsDropped(c, 3000));
  for (int s : {a, b, c}) close(s);
}

TEST_F(DebugLoginWaits, ANewcomerPastTheLimitShedsAWaitingOnePickedAtRandom) {
  WaitsCapture debug(&DebugConsole);
  std::vector<int> clients;
  for (int i = 0; i < kDebugLoginWaitLimit; ++i) {
    clients.push_back(WaitsGreetedClient(port));
    ASSERT_GE(clients.back(), 0) << i;
  }
  EXPECT_EQ(WaitsWaiting(), kDebugLoginWaitLimit);
  EXPECT_FALSE(debug.Has("dropped"));
  // Each newcomer is taken in and one of those before it goes; which one varies.
  std::set<size_t> shedPlaces;
  for (int round = 0; round < 24; ++round) {
    const int newcomer = WaitsGreetedClient(port);
    ASSERT_GE(newcomer, 0) << round;
    EXPECT_NE(WaitsOfClient(newcomer), nullptr) << round;
    EXPECT_EQ(WaitsWaiting(), kDebugLoginWaitLimit) << round;
    size_t shed = clients.size();
    int went = 0;
    for (int look = 0; look < 200 && went == 0; ++look) {
      for (size_t i = 0; i < clients.size(); ++i)
        if (WaitsDropped(clients[i], 0)) {
          ++went;
          shed = i;
        }
      if (went == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(went, 1) << round;
    EXPECT_FALSE(WaitsDropped(newcomer, 0)) << round;
    shedPlaces.insert(shed);
    close(clients[shed]);
    clients[shed] = newcomer;
  }
  EXPECT_EQ(WaitsCount(debug.text, "dropped: too many connections waiting to log in\n"), 24u);
  // Twenty-four picks of one place in eight happen once in 8^23 runs.
  EXPECT_GT(shedPlaces.size(), 1u);
  for (int s : clients) close(s);
}
