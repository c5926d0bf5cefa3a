// Stepping in a running byte-code game: the game file and its debug information file
// are written by the game-data tool, a Python debugger on loopback stops the game at a
// breakpoint and steps into, over and out of the code, reading after each stop where the
// game-state dump says the game stands.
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

#include "core/runtime_flags.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/debug_info_writer.h"
#include "gamedata/game_data_writer.h"
#include "support/python_peer.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/code_object.h"
#include "vm/interp_asm.h"

namespace {

const char kStepGameSecret[] = "the secret of the stepping game";
const char kStepGameMain[] = "kvl_Object_o_stepgame_main_Step_0";
const char kStepGameOther[] = "kvl_Object_o_stepgame_other_Step_0";

// Two objects whose step events run one after the other every frame, each line of each
// code pushing a number and dropping it. `otherRecord` gives the second code its debug
// record and source text.
void StepGameFiles(const std::string& game, bool otherRecord) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_stepping";
  header.roomOrder = {0};
  w.SetHeader(header);
  kvtest::Assembler as;
  const int main =
      w.AddCodeEntry({.name = kStepGameMain,
                      .code = as.Assemble("push.i 1\nconv.i.v\npopz.v\npush.i 3\nconv.i.v\npopz.v\n"
                                          "push.i 4\nconv.i.v\nret.v")});
  const int other = w.AddCodeEntry(
      {.name = kStepGameOther,
       .code = as.Assemble("push.i 5\nconv.i.v\npopz.v\npush.i 6\nconv.i.v\nret.v")});
  gamedata::ObjectSpec a, b;
  a.name = "o_stepgame_main";
  a.events = {{.type = 3, .code = main}};
  b.name = "o_stepgame_other";
  b.events = {{.type = 3, .code = other}};
  gamedata::WriteObjects(w, {a, b});
  gamedata::RoomSpec room;
  room.name = "rm_stepgame";
  room.instances = {{.object = 0, .id = 100001}, {.object = 1, .id = 100002}};
  gamedata::WriteRooms(w, {room});
  const std::vector<uint8_t> file = w.Build();
  kvtest::WriteFile(game, std::string(file.begin(), file.end()));
  std::vector<gamedata::DebugCodeSpec> codes = {
      {.codeIndex = main, .source = "1;\n3;\nreturn 4;\n", .lines = {{0, 0}, {16, 3}, {32, 6}}}};
  if (otherRecord)
    codes.push_back({.codeIndex = other, .source = "5;\nreturn 6;\n", .lines = {{0, 0}, {16, 3}}});
  const std::vector<uint8_t> info = gamedata::WriteDebugInfo(codes);
  const std::string path = game.substr(0, game.rfind('.')) + ".vxdebug";
  kvtest::WriteFile(path, std::string(info.begin(), info.end()));
}

uint64_t StepGameAddress(const char* name) {
  for (CCode* c = g_CodeList; c; c = c->next)
    if (c->name && strcmp(c->name, name) == 0 && c->byteCode)
      return Debug_CodeAddressOf(c->byteCode->byteCode, 0);
  return 0;
}

// Logs in, sets a breakpoint on the main code's first word, then after each stop prints
// the stopped code and offset from the state dump and asks for the next step.
std::string StepGameClient(int port, uint64_t main, uint64_t other, const std::vector<int>& steps) {
  std::string plan = "[";
  for (int s : steps) plan += std::to_string(s) + ",";
  plan += "]";
  return kvtest::DebugPeerLoggedIn(port, kStepGameSecret) +
         "MAIN, OTHER, NEWER, PLAN = " + std::to_string(main) + ", " + std::to_string(other) +
         ", " + (g_NewerRuntime ? "True" : "False") + ", " + plan + R"(
def breakpoint(enabled):
    record = struct.pack('<QI', MAIN, enabled) + (struct.pack('<I', 0) if NEWER else b'')
    c.sendall(packet(9, struct.pack('<I', 1) + record))
def stop():
    for i in range(2000):
        c.sendall(packet(11, struct.pack('<i', 0)))
        d = answer()
        if struct.unpack_from('<I', d, 4)[0] == 1:
            code, offset = struct.unpack_from('<QI', d, 8 + 4 + 8)
            name = 'main' if code == MAIN else 'other' if code == OTHER else hex(code)
            print('stop', name, offset, flush=True)
            return
        time.sleep(0.005)
    print('no stop', flush=True)
breakpoint(1)
stop()
breakpoint(0)
for mode in PLAN:
    c.sendall(packet(6, struct.pack('<i', mode)))
    stop()
c.sendall(packet(4))
time.sleep(0.1)
c.close()
)";
}

std::string StepGameSession(const std::string& game, const std::string& secret,
                            const std::vector<int>& steps) {
  setenv("KV_DEBUGGER_PORT", "0", 1);
  setenv("KV_DEBUGGER_SECRET_FILE", secret.c_str(), 1);
  Debug_RegisterModule();
  kvtest::RunnerHarness h(nullptr, 0);
  const bool started = h.Start(game);
  unsetenv("KV_DEBUGGER_PORT");
  unsetenv("KV_DEBUGGER_SECRET_FILE");
  const int port = Debug_Port();
  if (!started || port <= 0) return "not started";
  const uint64_t main = StepGameAddress(kStepGameMain), other = StepGameAddress(kStepGameOther);
  std::atomic<bool> stop{false};
  std::thread frames([&] {
    while (!stop && h.Running()) {
      h.Tick(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string got;
  {
    kvtest::PythonPeer peer(StepGameClient(port, main, other, steps));
    got = peer.Finish(30);
  }
  stop = true;
  frames.join();
  Debug_Close();
  return got;
}

}  // namespace

// Each case in a process of its own, as a game has.
TEST(DebugStepGame, StepsIntoOverAndOutStopWhereTheDebugRecordsSay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    bool otherRecord;
    std::vector<int> steps;
    const char* stops;
  };
  const Case cases[] = {
      // Into: each new line, then the next code to run.
      {"into", true, {0, 0, 0}, "stop main 0\nstop main 16\nstop main 32\nstop other 0\n"},
      {"over", true, {1, 1}, "stop main 0\nstop main 16\nstop main 32\n"},
      // Out: the first instruction of a different code at the same or a smaller depth.
      {"out", true, {2}, "stop main 0\nstop other 0\n"},
      // A code without a debug record still stops a step into it, at its first word;
      // stepping on inside it leaves it for the next code.
      {"into a code without a record",
       false,
       {0, 0, 0, 0},
       "stop main 0\nstop main 16\nstop main 32\nstop other 0\nstop main 0\n"},
  };
  for (const Case& c : cases) {
    kvtest::TempDir dir;
    const std::string game = dir.File("game.win");
    StepGameFiles(game, c.otherRecord);
    const std::string secret = dir.File("secret");
    kvtest::WriteFile(secret, kStepGameSecret);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string expected = c.stops;
    EXPECT_EXIT(
        {
          const std::string got = StepGameSession(game, secret, c.steps);
          fprintf(stderr, "debugger printed:\n%s\n", got.c_str());
          exit(got == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "debugger printed")
        << c.what;
  }
}
