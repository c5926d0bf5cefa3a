// The debugger link in a running game: start-up opens it from the environment with a
// private secret file, and a Python debugger on loopback logs in and reads the game data
// (the rooms' instance creation codes named from the debug information file beside the
// game), that file itself and the picked instance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "support/python_peer.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/interp_asm.h"

namespace {

const char kDebugGameSecret[] = "a secret of this game alone";

// Two rooms of two instances with creation codes each.
std::vector<uint8_t> DebugGameFile() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_debugger";
  header.roomOrder = {0, 1};
  w.SetHeader(header);
  kvtest::Assembler as;
  std::vector<int> creation;
  for (int i = 0; i < 4; ++i)
    creation.push_back(w.AddCodeEntry(
        {.name = "kvl_RoomCC_" + std::to_string(i), .code = as.Assemble("exit.i\n")}));
  gamedata::ObjectSpec object;
  object.name = "obj_marker";
  gamedata::WriteObjects(w, {object});
  gamedata::RoomSpec a, b;
  a.name = "rm_first";
  a.instances = {{.id = 100001, .creationCode = creation[0]},
                 {.id = 100002, .creationCode = creation[1]}};
  b.name = "rm_second";
  b.instances = {{.id = 100003, .creationCode = creation[2]},
                 {.id = 100004, .creationCode = creation[3]}};
  gamedata::WriteRooms(w, {a, b});
  return w.Build();
}

// "VXDB", the size after the first 8 bytes, an INST chunk naming four creation codes and
// a chunk holding the names.
std::vector<uint8_t> DebugGameInfoFile() {
  const std::string names = std::string("cc_a\0cc_b\0cc_c\0cc_d\0", 20);
  const uint32_t namesAt = 8 + 8 + 20 + 8;
  std::vector<uint32_t> words = {0x42445856,
                                 0,
                                 0x54534E49,
                                 20,
                                 4,
                                 namesAt,
                                 namesAt + 5,
                                 namesAt + 10,
                                 namesAt + 15,
                                 0x454D414E,
                                 uint32_t(names.size())};
  std::vector<uint8_t> bytes(words.size() * 4);
  memcpy(bytes.data(), words.data(), bytes.size());
  bytes.insert(bytes.end(), names.begin(), names.end());
  const uint32_t size = uint32_t(bytes.size() - 8);
  memcpy(bytes.data() + 4, &size, 4);
  return bytes;
}

std::string DebugGameHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Logs in, then prints what commands 2, 21 and 15 answered.
std::string DebugGameClient(int port) {
  return kvtest::DebugPeerLoggedIn(port, kDebugGameSecret) + R"(
c.sendall(packet(2))
d = answer()
at = [4]
def take(f):
    v = struct.unpack_from(f, d, at[0])[0]; at[0] += struct.calcsize(f); return v
def text():
    n = take('<I'); s = d[at[0]:at[0] + n - 1].decode(); at[0] += n; return s
print('tag', d[4:8].hex()); take('<I'); take('<I'); take('<I')
take('<I')
for i in range(take('<I')): take('<I'); text()
take('<I')
for i in range(take('<I')):
    for k in range(6): take('<I')
    text()
    for t in range(15):
        for e in range(take('<I')): take('<I'); take('<I'); take('<Q'); text()
take('<I')
for i in range(take('<I')):
    if take('<I') != 0xFFFFFFFF: take('<Q'); take('<Q')
    text()
take('<I')
for i in range(take('<I')): text()
for i in range(take('<i')): take('<i'); text()
for i in range(take('<I')): text()
take('<I')
for i in range(take('<I')):
    room = text()
    if take('<I') != 0xFFFFFFFF: take('<Q')
    for k in range(take('<I')):
        take('<I'); address = take('<Q'); name = text(); print('instance', room, name, take('<I'), address != 0)
take('<I')
for i in range(take('<I')):
    text()
    for m in range(take('<I')): take('<I'); take('<I'); take('<Q')
print('whole', at[0] == len(d))
c.sendall(packet(21))
print('info', answer().hex())
c.sendall(packet(15))
print('picked', struct.unpack('<Ii', answer()))
c.close()
)";
}

}  // namespace

// Runs the game, lets the debugger talk to it, and answers what the debugger printed
// ("" when the game did not start or the link did not open).
std::string DebugGameSession(const std::string& game, const std::string& secret) {
  setenv("KV_DEBUGGER_PORT", "0", 1);
  setenv("KV_DEBUGGER_SECRET_FILE", secret.c_str(), 1);
  Debug_RegisterModule();
  std::string got;
  kvtest::RunnerHarness h(nullptr, 0);
  const bool started = h.Start(game);
  unsetenv("KV_DEBUGGER_PORT");
  unsetenv("KV_DEBUGGER_SECRET_FILE");
  const int port = Debug_Port();
  if (!started || port <= 0) return got;
  // The game runs its frames while the debugger talks to it; each frame serves the link.
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    while (!stop && h.Running()) {
      h.Tick(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  {
    kvtest::PythonPeer peer(DebugGameClient(port));
    got = peer.Finish(20);
  }
  stop = true;
  frames.join();
  Debug_Close();
  return got;
}

// A process of its own, as a game has: the runner's start-up expects a fresh one, and this
// program's interpreter tests leave a global object of their own behind (a game started
// after them frees its room's instances twice at its end).
TEST(DebugGame, ADebuggerReadsTheGameDataAndTheDebugInformationOfARunningGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kvtest::TempDir dir;
  const std::string game = dir.File("game.win");
  const std::vector<uint8_t> file = DebugGameFile();
  kvtest::WriteFile(game, std::string(file.begin(), file.end()));
  const std::vector<uint8_t> info = DebugGameInfoFile();
  kvtest::WriteFile(dir.File("game.vxdebug"), std::string(info.begin(), info.end()));
  const std::string secret = dir.File("secret");
  kvtest::WriteFile(secret, kDebugGameSecret);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::vector<std::string> expected = {
      "tag 5f524556",
      "instance rm_first cc_a 100001 True",
      "instance rm_first cc_b 100002 True",
      "instance rm_second cc_c 100003 True",
      "instance rm_second cc_d 100004 True",
      "whole True",
      "info " + DebugGameHex(info),
      "picked (15, -1)",
  };
  EXPECT_EXIT(
      {
        const std::string got = DebugGameSession(game, secret);
        int missing = 0;
        for (const std::string& line : expected) {
          if (got.find(line) != std::string::npos) continue;
          fprintf(stderr, "missing: %s\n", line.c_str());
          ++missing;
        }
        fprintf(stderr, "debugger printed:\n%s\n", got.c_str());
        exit(missing);
      },
      ::testing::ExitedWithCode(0), "debugger printed");
}
