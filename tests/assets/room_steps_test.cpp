// The per-frame arithmetic of the room's layer step, backgrounds and tile sets.
#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "assets/room_steps.h"

namespace {

using gamedata::GameDataWriter;

class RoomStepsTest : public kvtest::AssetTest {};

TEST(RoomSteps, ImageIndexWrapsOnce) {
  struct Case {
    float index, speed;
    int type;
    double fps;
    int frames;
    float expected;
  } cases[] = {{4.5f, 1, 1, 60, 5, 0.5f},
               {0.2f, -1, 1, 60, 5, 4.2f},
               {1, 30, 0, 0, 5, 1},
               {1, 30, 0, 60, 5, 1.5f},
               {0, 12, 1, 60, 5, 7}};
  for (const Case& c : cases)
    EXPECT_NEAR(Room_AdvanceImageIndex(c.index, c.speed, c.type, c.fps, c.frames), c.expected, 1e-5)
        << c.index << " " << c.speed;
}

TEST(RoomSteps, KeyAtFrame) {
  const SequenceKeyTiming keys[] = {{0, 10, false}, {10, 5, false}, {20, 10, false}};
  struct Case {
    float frame;
    int expected;
  } cases[] = {{0, 0}, {9.5f, 0}, {12, 1}, {17, -1}, {25, 2}, {30, 2}, {31, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(Keyframes_FindIndexAtFrame(keys, 3, c.frame, 30), c.expected) << c.frame;
  EXPECT_EQ(Keyframes_FindIndexAtFrame(keys, 3, 30, 40), -1);
  EXPECT_EQ(Keyframes_FindIndexAtFrame(keys, 0, 1, 40), -1);
  const SequenceKeyTiming stretched[] = {{0, 1, true}, {10, 1, true}};
  EXPECT_EQ(Keyframes_FindIndexAtFrame(stretched, 2, 5, 100), 0);
  EXPECT_EQ(Keyframes_FindIndexAtFrame(stretched, 2, 500, 100), 1);
}

TEST_F(RoomStepsTest, BackgroundsAndTileSets) {
  GameDataWriter w;
  const int page =
      w.AddTexturePageEntry({.width = 64, .height = 32, .fullWidth = 64, .fullHeight = 32});
  gamedata::WriteBackgrounds(
      w, {{.name = "bg", .preload = true, .texturePage = page},
          {.present = false},
          {.name = "ts", .tileVersion = 2, .tileWidth = 16, .framesPerTile = 4, .frameTime = 0},
          {.name = "anim", .tileVersion = 2, .framesPerTile = 4, .frameTime = 250000}});
  gamedata::WriteRooms(
      w,
      {{.name = "r", .width = 128, .height = 64, .backgrounds = {{.index = 0, .stretch = true}}}});
  ASSERT_TRUE(LoadFile(w)) << Log();
  CBackground* bg = Background_Data(0);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->GetWidth(), 64);
  EXPECT_EQ(bg->GetHeight(), 32);
  EXPECT_TRUE(bg->preload);
  EXPECT_FLOAT_EQ(Room_Data(0)->backgrounds[0]->xscale, 2.0f);
  EXPECT_FLOAT_EQ(Room_Data(0)->backgrounds[0]->yscale, 2.0f);
  EXPECT_STREQ(Background_GetName(1), "<undefined>");
  EXPECT_EQ(Background_Find("ts"), 2);
  CBackground* ts = Background_Data(2);
  EXPECT_EQ(ts->tileWidth, 16);
  EXPECT_EQ(ts->GetTexture(), reinterpret_cast<const void*>(intptr_t(-1)));
  // A tile set without a frame time does not animate.
  EXPECT_FLOAT_EQ(TileSet_AdvanceFrame(ts, 1.0f, 60), 1.0f);
  // 250 ms a tile frame at 2 game frames a second: two tile frames a game frame.
  EXPECT_FLOAT_EQ(TileSet_AdvanceFrame(Background_Data(3), 3.0f, 2), 1.0f);
}

TEST_F(RoomStepsTest, TileSetFieldsOnlyInTheNewerRuntime) {
  GameDataWriter w;
  gamedata::HeaderSpec header;
  header.runtimeGeneration = 1;
  w.SetHeader(header);
  gamedata::WriteBackgrounds(w, {{.name = "ts", .tileVersion = 2, .tileWidth = 16}});
  ASSERT_TRUE(LoadFile(w)) << Log();
  EXPECT_EQ(Background_Data(0)->tileWidth, 0);
}

TEST_F(RoomStepsTest, LanguagesKeepTheirTexts) {
  GameDataWriter w;
  gamedata::WriteLanguages(w, {"hello", "bye"},
                           {{.name = "English", .region = "GB", .texts = {"Hello", ""}},
                            {.name = "Deutsch", .region = "DE", .texts = {"Hallo", "Tschüss"}}});
  ASSERT_TRUE(LoadFile(w)) << Log();
  EXPECT_EQ(g_Languages.current, 0);
  ASSERT_EQ(g_Languages.languages.size(), 2u);
  EXPECT_STREQ(g_Languages.keys[1], "bye");
  EXPECT_STREQ(g_Languages.languages[1].region, "DE");
  EXPECT_STREQ(g_Languages.languages[1].texts[0], "Hallo");
  EXPECT_EQ(g_Languages.languages[0].texts[1], nullptr);

  GameDataWriter none;
  gamedata::WriteLanguages(none, {}, {{.name = "English"}, {.name = "Deutsch"}});
  ASSERT_TRUE(LoadFile(none)) << Log();
  EXPECT_EQ(g_Languages.current, -1);
  EXPECT_TRUE(g_Languages.languages.empty());
}

}  // namespace
