// What keeps the debugger link sound against its peer, over loopback: a login however its
// bytes arrive, a connection that does not log in in time dropped, replies sent whole to a
// late reader and a reader that stops closed with a line, a request whose reply would be
// too large refused, and the thread that serves the link during a modal dialog.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "debug/profiler.h"
#include "net/socket.h"
#include "support/python_peer.h"
#include "vm/interp.h"

namespace {

const char kGuardSecret[] = "the secret of the guarded link";

using GuardCapture = kvtest::DebugLinkConsoleCapture;

// The debugger's start: `login` (the handshake reply and the answer), `packet(cmd, data)`
// and `reply()`; the body follows.
std::string GuardClient(int port, const std::string& body) {
  // Names such as PORT, SECRET, R1, R2 and recv_n come from the preamble. The login is 36 bytes: a
  // 16-byte header and the 20-byte HMAC-SHA1 of the nonce, so the secret itself is never sent. A
  // packet's size counts its own 16-byte header, and reply() has already read 8 bytes when it
  // subtracts them.
  return kvtest::DebugPeerPreamble(port, kGuardSecret) +
         "def packet(cmd, data=b''):\n"
         "    return struct.pack('<IIII', 0xBE11C0DE, 44, 16 + len(data), cmd) + data\n"
         "def reply():\n"
         "    magic, size = struct.unpack('<II', recv_n(c, 8))\n"
         "    return recv_n(c, size - 8)\n"
         "c = socket.create_connection(('127.0.0.1', PORT)); c.settimeout(10)\n"
         "greeting = recv_n(c, 18); nonce = recv_n(c, 16)\n"
         "login = struct.pack('<IIII', R1, R2, 16, 0) + "
         "hmac.new(SECRET, nonce, hashlib.sha1).digest()\n" +
         body;
}

// Runs the debugger while a thread serves the link; what it printed.
std::string GuardSession(int port, const std::string& body, int seconds = 10) {
  // Declared before the peer so that it outlives it: the link is still served while the script
  // finishes and is being collected.
  kvtest::DebugTickPump pump;
  kvtest::PythonPeer peer(GuardClient(port, body));
  return peer.Finish(seconds);
}

}  // namespace

// Opens a link for each test on a port the system picks, so runs side by side do not collide. The
// secret's length leaves out the literal's closing zero, which Python's copy of the secret does
// not have.
class DebugLinkGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug_RegisterModule();
    ASSERT_TRUE(Debug_Open(0, reinterpret_cast<const uint8_t*>(kGuardSecret),
                           int32_t(sizeof kGuardSecret - 1), false));
    port = Debug_Port();
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    Debug_Close();
    // Belongs to every test's end because the large reply test fills g_DebugInfoFile, which would
    // otherwise carry over into the next test.
    Debug_FreeDebugInfo();
  }
  int port = 0;
};

TEST_F(DebugLinkGuard, ALoginIsTakenHoweverItsBytesArrive) {
  struct Case {
    const char* what;
    const char* send;
  };
  // The first split, at byte 10, falls inside the 16-byte login header. In the third case the
  // command directly follows the 36 login bytes and must not be lost with them. In the last, its
  // first 6 bytes end before the packet's size field at offset 8.
  const Case cases[] = {
      {"in two parts",
       "c.sendall(login[:10]); time.sleep(0.1); c.sendall(login[10:])\n"
       "print(len(recv_n(c, 12))); c.sendall(packet(19, struct.pack('<I', 0)))\n"},
      {"a byte at a time",
       "for i in range(len(login)):\n    c.sendall(login[i:i + 1]); time.sleep(0.01)\n"
       "print(len(recv_n(c, 12))); c.sendall(packet(19, struct.pack('<I', 0)))\n"},
      {"with the first command",
       "c.sendall(login + packet(19, struct.pack('<I', 0))); print(len(recv_n(c, 12)))\n"},
      {"with part of the first command",
       "p = packet(19, struct.pack('<I', 0)); c.sendall(login + p[:6]); time.sleep(0.1)\n"
       "c.sendall(p[6:]); print(len(recv_n(c, 12)))\n"},
  };
  // All cases share one link, so each script closes and then sleeps, giving the pump time to see
  // the end before the next login.
  for (const Case& c : cases) {
    const std::string got = GuardSession(port, std::string(c.send) + R"(
print(struct.unpack('<IIII', recv_n(c, 16)))
c.close()
time.sleep(0.2)
)",
                                         10);
    // 12 is the length of the handshake's answer. The reply to command 19 is 16 bytes: the packet
    // mark (0xBE11C0DE is 3188834526), its size, the command and a zero.
    EXPECT_EQ(got, "12\n(3188834526, 16, 19, 0)\n") << c.what;
  }
}

TEST_F(DebugLinkGuard, AConnectionThatDoesNotLogInInTimeIsDroppedForTheNextDebugger) {
  struct Case {
    const char* what;
    std::string sent;
  };
  // The length is given because the bytes contain zeros; built from the literal alone, the string
  // would end after the fifth byte.
  const Case cases[] = {{"silent", ""}, {"part of a login", std::string("CSVK\1\0\2\0", 8)}};
  for (const Case& c : cases) {
    GuardCapture out(&OutputConsole);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    bool greeted = false;
    char byte = 0;
    // No pump runs in this test: the link is ticked by hand so that the wait can be aged between
    // two ticks. The peek leaves the greeting unread, and the loop gives up after about 2 seconds.
    for (int i = 0; i < 500 && !greeted; ++i) {
      Debug_Tick();
      greeted = recv(s, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 1;
      if (!greeted) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_TRUE(greeted) << c.what;
    if (!c.sent.empty()) {
      ASSERT_EQ(send(s, c.sent.data(), c.sent.size(), 0), ssize_t(c.sent.size()));
    }
    // Ticks before the deadline must leave the connection alone, even with half a login received.
    for (int i = 0; i < 5; ++i) Debug_Tick();
    EXPECT_FALSE(out.Has("dropped")) << c.what;
    // Its time passes.
    for (DebugLoginWait& wait : g_DebugLink.waits)
      wait.since -= (kDebugLoginDeadlineSeconds + 1) * 1000000;
    // The waits were moved back by 6 seconds, counted in microseconds, so this single tick finds
    // the 5-second limit passed without the test sleeping.
    Debug_Tick();
    EXPECT_TRUE(out.Has("Debugger connection 127.0.0.1 dropped: no login within 5 seconds\n"))
        << c.what << ": " << out.text;
    pollfd p{s, POLLIN, 0};
    ssize_t n = 1;
    char buffer[256];
    while (n > 0 && poll(&p, 1, 3000) == 1) n = recv(s, buffer, sizeof buffer, 0);
    // The greeting still queued is read first. The end may then show as an orderly close or as a
    // reset, depending on how the server closes, and both count as dropped.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << c.what;
    close(s);
    // The real debugger gets in.
    const std::string got = GuardSession(port, R"(
c.sendall(login)
print(len(recv_n(c, 12)))
c.close()
time.sleep(0.2)
)",
                                         10);
    EXPECT_EQ(got, "12\n") << c.what;
  }
}

TEST_F(DebugLinkGuard, AReplyGoesWholeOrTheConnectionClosesWithALine) {
  // A debug information file larger than what the sockets between them hold.
  constexpr int32_t kSize = 24 << 20;
  DebugInfoFile& f = g_DebugInfoFile;
  f.bytes = new uint8_t[kSize];
  // Bytes repeat from 0 to 255. The script rebuilds the same pattern as SIZE // 256 copies, which
  // is exact because the size is a multiple of 256.
  for (int32_t i = 0; i < kSize; ++i) f.bytes[i] = uint8_t(i);
  f.size = kSize;
  struct Case {
    const char* what;
    double readAfter;   // seconds
    int64_t sendLimit;  // bytes that may wait to be sent on one connection
    const char* printed;
  };
  // Also serves below to recognise the failing case: its limit is the only one that differs from
  // this value.
  const int64_t savedLimit = g_NetSendLimit;
  // The last case lets 4 MiB wait while the reply is 24 MiB and the reader sleeps for 2 seconds,
  // so the limit is passed before reading starts.
  const Case cases[] = {
      {"read at once", 0, savedLimit, "whole True\n"},
      {"read late", 1.0, savedLimit, "whole True\n"},
      {"more than may wait", 2.0, 4 << 20, "whole False\n"},
  };
  for (const Case& c : cases) {
    GuardCapture out(&OutputConsole);
    g_NetSendLimit = c.sendLimit;
    const std::string got = GuardSession(port,
                                         "SIZE = " + std::to_string(kSize) +
                                             "\nc.sendall(login); recv_n(c, 12)\n"
                                             "c.sendall(packet(21)); time.sleep(" +
                                             std::to_string(c.readAfter) + ")\n" + R"(
head = recv_n(c, 8)
size = struct.unpack('<II', head)[1] if len(head) == 8 else 0
d = bytearray(max(size - 8, 0))
view, got = memoryview(d), 0
try:
    while got < len(d):
        n = c.recv_into(view[got:])
        if n == 0: break
        got += n
except OSError:
    pass
d = bytes(d[:got])
print('whole', size == 8 + SIZE and d == bytes(range(256)) * (SIZE // 256))
c.close()
time.sleep(0.2)
)",
                                         60);
    EXPECT_EQ(got, c.printed) << c.what;
    const bool closed = out.Has("Debugger connection closed: ");
    EXPECT_EQ(closed, c.sendLimit != savedLimit) << c.what << out.text;
    if (closed) {
      // 25165832 is the 24 MiB file, 25165824 bytes, and the 8 bytes in front of it.
      EXPECT_TRUE(
          out.Has("a reply of 25165832 bytes could not be sent (the debugger stopped "
                  "reading)\n"))
          << out.text;
    }
    // Either way the debugger has gone, and the link knows it.
    for (int i = 0; i < 100 && Debug_IsConnected(); ++i) {
      Debug_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(Debug_IsConnected()) << c.what;
  }
  g_NetSendLimit = savedLimit;
}

TEST_F(DebugLinkGuard, ARequestWhoseReplyWouldBeTooLargeIsRefused) {
  const int32_t index = Buffer_Create(1024, 0, 1);
  ASSERT_GE(index, 0);
  struct Case {
    int pages;
    bool refused;
  };
  const Case cases[] = {{10, false}, {20000, true}};
  for (const Case& c : cases) {
    GuardCapture out(&OutputConsole);
    const std::string got =
        GuardSession(port,
                     "c.sendall(login); recv_n(c, 12)\nN, INDEX = " + std::to_string(c.pages) +
                         ", " + std::to_string(index) + R"(
c.sendall(packet(16, struct.pack('<i', N) + struct.pack('<iI', INDEX, 0) * N))
d = reply()
print(struct.unpack_from('<I', d)[0], len(d) + 8)
c.close()
time.sleep(0.2)
)",
                     30);
    // A whole reply has 12 bytes of packet header, a 4-byte count and, for each page, 4 + 24 +
    // 1024 bytes. Ten pages make 10536 bytes. 20000 pages would make 21040016, past the limit of
    // 16777216, so only the bare 12-byte header comes back.
    const int whole = 12 + 4 + c.pages * (4 + 24 + 1024);
    EXPECT_EQ(got, "16 " + std::to_string(c.refused ? 12 : whole) + "\n") << c.pages;
    EXPECT_EQ(out.Has("Debugger request 16 refused: its reply would pass 16777216 bytes\n"),
              c.refused)
        << c.pages;
  }
  Buffer_Free(index);
}

namespace {

bool GuardThreadNamed(const char* name) {
  // On Linux each thread of the process has a directory here whose comm file holds its name. Names
  // are cut at 15 characters, which "Debugger Thread" just fits.
  DIR* d = opendir("/proc/self/task");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    std::getline(comm, line);
    // A thread that ends during the walk leaves an empty line, which matches no name and does no
    // harm.
    found = found || line == name;
  }
  closedir(d);
  return found;
}

}  // namespace

TEST_F(DebugLinkGuard, TheDialogThreadIsNamedAndStopsWithTheDialog) {
  EXPECT_FALSE(GuardThreadNamed("Debugger Thread"));
  Debug_StartThread();
  // Checked with no waiting, so the name has to be set by the time Debug_StartThread returns, and
  // the thread has to be gone when Debug_StopThread does.
  EXPECT_TRUE(GuardThreadNamed("Debugger Thread"));
  Debug_StopThread();
  EXPECT_FALSE(GuardThreadNamed("Debugger Thread"));
}

// A break while a step is still pending (the step never reached a stop) holds the game
// like any other, with the profiler paused, until the debugger releases it (the profiler
// goes on) or asks for a new step (it stays paused).
TEST_F(DebugLinkGuard, ABreakWithAStepStillPendingHoldsTheGame) {
  struct Case {
    const char* what;
    const char* release;
    int mode;
    bool profilerPaused;
  };
  const Case cases[] = {
      {"resumed", "packet(4)", -1, false},
      {"stepped", "packet(6, struct.pack('<i', 2))", 2, true},
  };
  for (const Case& c : cases) {
    g_VMStep = VMStepRequest{};
    // Stands for a step that was asked for and never completed; the break must hold the game in
    // spite of it.
    g_VMStep.mode = 1;
    g_Profiler.SetPaused(false);
    // There is no pump here: the wait below serves the link on this thread, login included, and
    // returns only when the script's release command arrives.
    kvtest::PythonPeer peer(GuardClient(port, std::string(R"(
c.sendall(login); recv_n(c, 12)
time.sleep(0.2)
c.sendall(packet(1, struct.pack('<Ii', 0, 0)))
print('paused', struct.unpack_from('<I', reply(), 4)[0], flush=True)
c.sendall()") + c.release + R"()
time.sleep(0.2)
c.close()
)"));
    // The interpreter's break hands the game over through its hook.
    g_VMDebuggerHooks.WaitWhilePaused(nullptr);
    // Resuming clears the pending step to -1, while a new step replaces mode 1 with the 2 that the
    // script sent.
    EXPECT_EQ(g_VMStep.mode, c.mode) << c.what;
    EXPECT_EQ(g_Profiler.paused != 0, c.profilerPaused) << c.what;
    EXPECT_EQ(peer.Finish(10), "paused 1\n") << c.what;
    // The script has closed by now; ticking until the link notices frees it for the next case's
    // login.
    for (int i = 0; i < 100 && Debug_IsConnected(); ++i) {
      Debug_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    g_DebugLink.paused = false;
  }
  g_VMStep = VMStepRequest{};
  g_Profiler.SetPaused(false);
}
