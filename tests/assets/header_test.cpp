// The header chunk by format version, the first pass and the integrity value.
#include <gtest/gtest.h>

#include <limits>

#include "assets/game_header.h"
#include "core/runtime_flags.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "loader_fixture.h"
#include "vm/interp.h"

namespace {

using gamedata::GameDataWriter;
using gamedata::HeaderSpec;

class HeaderTest : public kvtest::LoaderTest {};

// A file of the header and the four rooms (0 to 3) its room order may name.
GameDataWriter HeaderGame(const HeaderSpec& h) {
  // RichHeader's order {3, 1, 2} starts with room 3, and a file that does not hold the order's
  // first room is refused, so the rooms have to be written.
  GameDataWriter w;
  w.SetHeader(h);
  gamedata::WriteRooms(w, {{.name = "rm_0"}, {.name = "rm_1"}, {.name = "rm_2"}, {.name = "rm_3"}});
  return w;
}

// Sets the values for all versions, the room order apart; the tests decide which of them a given
// version is expected to carry and which fall back to a default.
HeaderSpec RichHeader(int version, int generation) {
  HeaderSpec h;
  h.version = uint8_t(version);
  h.runtimeGeneration = generation;
  h.debugByte = 0;
  h.fileName = "philtrone";
  h.gameName = "PHILTRONE";
  h.configName = "Release";
  h.gameId = 0x1234;
  h.idExtra = {1, 2, 3, 4};
  h.lastInstanceId = 100123;
  h.lastTileId = 10000456;
  h.windowWidth = 1280;
  h.windowHeight = 720;
  h.flags = 0x1001 | 0x10;
  h.displayName = "Philtrone";
  h.value104 = 0x1111222233334444ull;
  h.featureFlags = 0x5;
  h.steamAppId = 4242;
  h.word124 = 77;
  if (version >= 8) h.roomOrder = {3, 1, 2};
  h.gameSpeed = 50.0f;
  return h;
}

struct VersionCase {
  int version;
  int generation;
};

class HeaderVersionTest : public HeaderTest, public ::testing::WithParamInterface<VersionCase> {};

// Expects a field from the version that brings it in, and its default before that. Version and
// generation count separately: the game speed needs version 14 and generation 2, so 14 runs with
// both generations.
TEST_P(HeaderVersionTest, FieldsFollowTheVersion) {
  const auto [version, generation] = GetParam();
  GameDataWriter w = HeaderGame(RichHeader(version, generation));
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  const GameHeader& g = g_GameHeader;
  EXPECT_EQ(g.version, version);
  EXPECT_EQ(g.debugByte, 0);
  EXPECT_EQ(g.gameName, "PHILTRONE");
  EXPECT_EQ(g.fileName, "philtrone");
  EXPECT_EQ(g.configName, "Release");
  EXPECT_EQ(g.gameId, 0x1234u);
  EXPECT_EQ(g.idExtra[0], 1u);
  EXPECT_EQ(g.idExtra[2], 3u);
  // Stays 800 from version 7 to 17 because it follows the chunk's tag and not the version byte; a
  // GEN7 tag gives 700 even at version 9.
  EXPECT_EQ(g.formatNumber, 800);
  EXPECT_EQ(g.format15, version >= 15);
  EXPECT_EQ(g_NewerRuntime, generation >= 2);
  EXPECT_EQ(fake_.initCalls, 1);
  EXPECT_EQ(fake_.lastInstanceId, 100123);
  EXPECT_EQ(fake_.lastTileId, 10000456);
  if (version >= 8) {
    EXPECT_EQ(g.windowWidth, 1280u);
    EXPECT_EQ(g.windowHeight, 720u);
    EXPECT_EQ(g.flags, 0x1011u);
    EXPECT_TRUE(g.steamMode);
    EXPECT_EQ(g.roomOrder, (std::vector<int32_t>{3, 1, 2}));
  } else {
    EXPECT_EQ(g.windowWidth, 0u);
    EXPECT_TRUE(g.roomOrder.empty());
  }
  EXPECT_EQ(g.displayName, version >= 10 ? "Philtrone" : "Made with Kelvane: Studio");
  EXPECT_EQ(g.value104, version >= 11 ? 0x1111222233334444ull : 0u);
  // A header too old to carry feature flags reads as having every bit set, not none.
  EXPECT_EQ(g.featureFlags, version >= 12 ? 0x5ull : ~0ull);
  EXPECT_EQ(g.steamAppId, version >= 13 ? 4242u : 0u);
  EXPECT_EQ(g.word124, version >= 14 ? 77u : 0u);
  const bool speed = version >= 14 && generation >= 2;
  EXPECT_EQ(GameData_HasIntegrityData(), speed);
  EXPECT_EQ(g.gameSpeed, speed ? 50.0 : 0.0);
  // -1 is the fake's starting value and means the hook was not called, unlike the 0.0 that the
  // header itself reports.
  EXPECT_EQ(fake_.gameSpeed, speed ? 50.0 : -1.0);
  // Holds for headers without integrity data too, as there is nothing to compare.
  EXPECT_TRUE(GameData_IntegrityTest());
}

INSTANTIATE_TEST_SUITE_P(Versions, HeaderVersionTest,
                         ::testing::Values(VersionCase{7, 1}, VersionCase{8, 1}, VersionCase{9, 1},
                                           VersionCase{10, 1}, VersionCase{11, 2},
                                           VersionCase{12, 2}, VersionCase{13, 2},
                                           VersionCase{14, 1}, VersionCase{14, 2},
                                           VersionCase{15, 2}, VersionCase{17, 2}));

TEST_F(HeaderTest, AGameSpeedThatIsNotFiniteIsRefused) {
  struct Case {
    float speed;
    const char* message;  // "" when the header loads
  };
  // The accepted speed has to stay last. fake_ lives through the whole loop, so once 3e38 is
  // handed on, a refused case after it would find that value and not -1. 3e38 is close to the
  // largest float, about 3.4e38, but still finite.
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(),
       "the header's game speed is nan, not a finite number"},
      {std::numeric_limits<float>::infinity(), "the header's game speed is inf"},
      {-std::numeric_limits<float>::infinity(), "the header's game speed is -inf"},
      {3e38f, ""},
  };
  for (const Case& c : cases) {
    HeaderSpec h = RichHeader(15, 2);
    h.gameSpeed = c.speed;
    GameDataWriter w = HeaderGame(h);
    auto file = w.Build();
    const bool loaded = Load(file);
    if (!*c.message) {
      EXPECT_TRUE(loaded) << Log();
      EXPECT_EQ(g_GameHeader.gameSpeed, double(c.speed));
      continue;
    }
    EXPECT_FALSE(loaded) << c.message;
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
    EXPECT_EQ(fake_.gameSpeed, -1.0);  // never handed on
  }
}

TEST_F(HeaderTest, DefaultsAndOldTags) {
  HeaderSpec h;
  h.tag = "GEN7";
  h.version = 9;
  h.configName = "";
  GameDataWriter w = HeaderGame(h);
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_EQ(g_GameHeader.configName, "Default");
  EXPECT_EQ(g_GameHeader.formatNumber, 700);
}

TEST_F(HeaderTest, ForcedWindowClearsFullScreenInBothReads) {
  HeaderSpec h = RichHeader(15, 2);
  h.flags = 0x8001;
  GameDataWriter w = HeaderGame(h);
  auto file = w.Build();
  // Has to be set before Load, since it takes effect during the passes. If the ASSERT ends the
  // test early, the line that clears it is skipped and the next SetUp clears it.
  g_GameHeaderWindowForced = true;
  ASSERT_TRUE(Load(file)) << Log();
  g_GameHeaderWindowForced = false;
  EXPECT_EQ(g_GameHeader.flags, 0x8000u);
  EXPECT_TRUE(g_GameHeader.jsMode);
}

// The interpreter's struct rules follow the header's object-runtime flag, game by game.
TEST_F(HeaderTest, TheObjectRuntimeFlagTurnsTheInterpretersStructRulesOnAndOff) {
  // On, off and on again shows that a load clears the flag as well as sets it, and leaves it on so
  // that GameHeader_Reset has something to clear.
  for (const uint32_t flags : {0x8000u, 0u, 0x8000u}) {
    HeaderSpec h = RichHeader(15, 2);
    h.flags = flags;
    GameDataWriter w = HeaderGame(h);
    auto file = w.Build();
    ASSERT_TRUE(Load(file)) << Log();
    EXPECT_EQ(g_VMStructRuntime, flags != 0) << flags;
  }
  GameHeader_Reset();
  EXPECT_FALSE(g_VMStructRuntime);
}

TEST_F(HeaderTest, IntegrityTestCatchesAChangedHeader) {
  GameDataWriter w = HeaderGame(RichHeader(15, 2));
  auto file = w.Build();
  const long header = gamedata::FindChunk(file, "GEN8");
  ASSERT_GT(header, 0);
  ASSERT_TRUE(Load(file));
  EXPECT_TRUE(GameData_IntegrityTest());
  // A byte of the integrity data after the room order (144 = 128 + 4 + 3 rooms * 4).
  auto changed = w.Build();
  // Byte 149 is the sixth of the integrity data. XOR with a nonzero mask is sure to change it, and
  // each change is made in a fresh build so that the two do not mix.
  changed[size_t(header) + 144 + 5] ^= 0x40;
  // A mismatch does not stop the load; it shows only when the integrity test is run.
  ASSERT_TRUE(Load(changed));
  EXPECT_FALSE(GameData_IntegrityTest());
  // The window size is covered too.
  auto resized = w.Build();
  resized[size_t(header) + 60] ^= 1;
  ASSERT_TRUE(Load(resized));
  EXPECT_FALSE(GameData_IntegrityTest());
}

// A second, short header after a full one: the integrity data of the first must not
// be read through the second (the stored value lies past its end).
TEST_F(HeaderTest, ShortSecondHeaderDropsTheIntegrityData) {
  GameDataWriter w = HeaderGame(RichHeader(15, 2));
  std::vector<uint8_t> shortHeader(48, 0);
  shortHeader[1] = 7;
  w.AddRawChunk("GEN8", shortHeader);
  auto file = w.Build();
  // The result is left unchecked, since the test is about the integrity state after the passes,
  // whichever way they end.
  Load(file);
  EXPECT_FALSE(GameData_HasIntegrityData());
  EXPECT_TRUE(GameData_IntegrityTest());
}

}  // namespace
