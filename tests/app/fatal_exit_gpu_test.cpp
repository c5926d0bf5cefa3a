// The game executable ending on a fatal script error with its window open (SDL's
// offscreen driver): exit code 1, the report given, and a clean teardown of the window
// after the statics of the event pump (under AddressSanitizer, no use after free).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

uint32_t FatalExitWord(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

TEST(FatalExitTest, AScriptErrorInTheWindowEndsWithOneAndACleanTeardown) {
  kvtest::TempDir dir;
  std::string game = kvtest::ReadFile(
      std::string(KV_PHILTRONE).substr(0, std::string(KV_PHILTRONE).rfind('/') + 1) + "data.win");
  ASSERT_FALSE(game.empty());
  // The first script's code index, one bit flipped: the game's start-up calls code that
  // is not the script's, and fails.
  const long scripts = gamedata::FindChunk(std::vector<uint8_t>(game.begin(), game.end()), "SCPT");
  ASSERT_GT(scripts, 0);
  const uint32_t first = FatalExitWord(game, size_t(scripts) + 4);
  game[first + 4] ^= 0x01;
  const std::string path = dir.File("damaged.win");
  kvtest::WriteFile(path, game);
  const std::string log = dir.File("out.txt");
  // Leaks are not looked for: the process ends from inside the game, with all of it held.
  const pid_t pid =
      kvtest::Spawn({KV_PHILTRONE, "-game", path, "-noaudio"},
                    {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                     "XDG_DATA_HOME=" + dir.File("save"), "ASAN_OPTIONS=detect_leaks=0"},
                    log);
  ASSERT_GT(pid, 0);
  int status = 0;
  const bool ended = kvtest::WaitFor(pid, 120, &status);
  if (!ended) kvtest::Stop(pid);
  const std::string out = kvtest::ReadFile(log);
  ASSERT_TRUE(ended) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << out;
  EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
  EXPECT_EQ(out.find("runtime error:"), std::string::npos) << out;
}

}  // namespace
