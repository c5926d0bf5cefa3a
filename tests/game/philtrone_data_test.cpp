// PHILTRONE's generated game files: the data.win and f_main.vx the build put beside the
// executable are what the generator makes, the same every time, and a reader of our own
// in Python (with PIL, pngcheck and soxi) finds the inventory the game code relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/philtrone/book_pages.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/philtrone/art.h"
#include "gamedata/philtrone/philtrone_data.h"
#include "support/test_support.h"

namespace {

namespace pd = gamedata::philtrone;

// The generated files depend on this face, so the comparison with the build's files needs the
// build to have used the same one.
const std::string kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Built on the first call and then shared by the tests, which only read it.
const pd::GameFiles& Generated() {
  static const pd::GameFiles files = pd::BuildGameFiles({.facePath = kFace});
  return files;
}

TEST(PhiltroneData, TheFilesBesideTheExecutableAreTheGeneratorsAndRepeatable) {
  // A second build from the same input must give the same bytes, so nothing that varies between
  // runs may enter the files.
  const pd::GameFiles again = pd::BuildGameFiles({.facePath = kFace});
  EXPECT_TRUE(again.dataWin == Generated().dataWin);
  EXPECT_EQ(again.fontProject, Generated().fontProject);
  const std::string beside = kvtest::ReadFile(std::string(KV_BINARY_DIR) + "/data.win");
  // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents.
  EXPECT_TRUE(beside == std::string(Generated().dataWin.begin(), Generated().dataWin.end()));
  EXPECT_EQ(kvtest::ReadFile(std::string(KV_BINARY_DIR) + "/f_main.vx"), Generated().fontProject);
}

TEST(PhiltroneData, ACodeNameThatFitsNothingFailsNamingIt) {
  const char* const kBad[] = {
      "kvl_Object_o_Nothing_Create_0",  // no such object
      "kvl_Object_o_Popup_Jump_0",      // no such event
      "kvl_Object_o_Popup_Create_x",    // no event number
      "kvl_Room_r_nowhere_Create",      // no such room
      "kvl_Room_r_init_Destroy",        // not a creation code
      "kvl_Thing",                      // no kind at all
  };
  // Each name gets a build of its own, so one rejection cannot hide another. An accepted name is
  // recorded and the loop goes on; an exception of another type leaves the loop and fails the
  // test.
  for (const char* name : kBad) {
    try {
      pd::BuildGameFiles({.facePath = kFace, .codeNames = {name}});
      ADD_FAILURE() << name << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// Copies the bytes because an offset need not be aligned for a 32-bit read. The offset is not
// checked: four bytes must exist from it on.
uint32_t Word(const std::vector<uint8_t>& file, size_t at) {
  uint32_t w;
  std::memcpy(&w, &file[at], 4);
  return w;
}

TEST(PhiltroneData, NamesBindToTheirScriptsAndRooms) {
  const pd::GameFiles files = pd::BuildGameFiles(
      {.facePath = kFace,
       .codeNames = {"kvl_Object_o_Brew_IngredientPicker_Draw_64", "kvl_Script_log",
                     "kvl_GlobalScript_log", "kvl_Room_r_init_Create"}});
  // Entries are numbered in the order of codeNames, after the rich-text library's own: the Draw_64
  // name is kInkstandEntries + 0 and r_init's creation code + 3.
  const std::vector<uint8_t>& f = files.dataWin;
  // Room 2 (r_init) runs the fourth game entry as its creation code.
  const long rooms = gamedata::FindChunk(f, "ROOM");
  ASSERT_GT(rooms, 0);
  // The chunk starts with a count, followed by one file offset per room. Skipping 4 bytes for the
  // count and two offsets of 4 reaches room 2.
  const uint32_t init = Word(f, size_t(rooms) + 4 + 2 * 4);
  EXPECT_EQ(int32_t(Word(f, init + 32)), gamedata::kInkstandEntries + 3);
  // Room 0 has no creation code in the list above, which the file stores as -1.
  EXPECT_EQ(int32_t(Word(f, Word(f, size_t(rooms) + 4) + 32)), -1);
  // The last script record is "log", running the second game entry.
  const long scripts = gamedata::FindChunk(f, "SCPT");
  ASSERT_GT(scripts, 0);
  const uint32_t count = Word(f, size_t(scripts));
  // The offsets start 4 bytes in, so the last one is at 4 + 4 * (count - 1) = 4 * count; with 5
  // scripts that is byte 20.
  const uint32_t last = Word(f, size_t(scripts) + 4 * count);
  // The record's first word is the file offset of the name's characters, its second the code
  // entry.
  EXPECT_STREQ(reinterpret_cast<const char*>(&f[Word(f, last)]), "log");
  EXPECT_EQ(int32_t(Word(f, last + 4)), gamedata::kInkstandEntries + 1);
}

TEST(PhiltroneData, TheFontIsTheLargestSizeAtWhichPageNineFits) {
  const gamedata::BakedFont font = pd::BakeMainFont(kFace);
  ASSERT_GE(font.pixelSize, 6);
  ASSERT_LE(font.pixelSize, 10);
  EXPECT_EQ(font.pixelSize, Generated().fontPixelSize);
  // The page area is 160 wide and 192 high. A line height of 12, for example, leaves room for 16
  // lines, one of 13 for only 14.
  EXPECT_LE(pd::WrappedLineCount(font, philtrone::kBookPageText[9], 160) * font.lineHeight, 192);
  // Size 10 is the upper limit, so there is no larger one to rule out. Below it, the next size up
  // must overflow the page, or the choice was not the largest.
  if (font.pixelSize < 10) {
    const gamedata::BakedFont larger =
        gamedata::BakeTrueTypeFont(kFace, font.pixelSize + 1, 32, 126);
    EXPECT_GT(pd::WrappedLineCount(larger, philtrone::kBookPageText[9], 160) * larger.lineHeight,
              192);
  }
}

TEST(PhiltroneData, WrappingBreaksAtLineBreaksAndBeforeTheWordThatOverflows) {
  const gamedata::BakedFont font = gamedata::BakeTrueTypeFont(kFace, 8, 32, 126);
  const int32_t word = font.Advance("word"), space = font.Advance(" ");
  EXPECT_EQ(pd::WrappedLineCount(font, "", 160), 1);
  // Every line break opens a new line even when nothing stands on it, so two breaks give three
  // lines.
  EXPECT_EQ(pd::WrappedLineCount(font, "\n\n", 160), 3);
  // A line that fills the width exactly still fits; one pixel less sends the second word to a new
  // line.
  EXPECT_EQ(pd::WrappedLineCount(font, "word word", 2 * word + space), 1);
  EXPECT_EQ(pd::WrappedLineCount(font, "word word", 2 * word + space - 1), 2);
  // Tags take no room; "[[" is one bracket.
  EXPECT_EQ(pd::WrappedLineCount(font, "[c_teal]word[/color] word", 2 * word + space), 1);
  // The line is already exactly full without the bracket, so the bracket's own width pushes the
  // second word down. Were it taken for a tag, the count would stay 1.
  EXPECT_EQ(pd::WrappedLineCount(font, "[[word word", 2 * word + space), 2);
}

// Nothing is escaped, so the text must hold no quotes or backslashes for the JSON to stay valid.
std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

TEST(PhiltroneData, APythonReaderFindsTheInventory) {
  kvtest::TempDir dir;
  const std::string frames = dir.File("frames"), work = dir.File("work");
  kvtest::RunCommand({"/bin/mkdir", "-p", frames, work});
  const std::vector<pd::SpriteArt> art = pd::DrawSprites();
  std::string sprites = "[";
  for (size_t k = 0; k < art.size(); ++k) {
    const pd::SpriteArt& s = art[k];
    // Each entry is name, width, height, x origin, y origin and frame count.
    sprites += (k ? ", [" : "[") + Quoted(s.name) + ", " + std::to_string(s.width) + ", " +
               std::to_string(s.height) + ", " + std::to_string(s.xOrigin) + ", " +
               std::to_string(s.yOrigin) + ", " + std::to_string(s.frames.size()) + "]";
    for (size_t f = 0; f < s.frames.size(); ++f) {
      const std::vector<uint8_t>& px = s.frames[f].pixels();
      // Raw pixels without a header, named by sprite and frame index ("3_0.rgba" is sprite 3's
      // first frame); the dimensions are in the sprite's entry.
      kvtest::WriteFile(frames + "/" + std::to_string(k) + "_" + std::to_string(f) + ".rgba",
                        std::string(px.begin(), px.end()));
    }
  }
  sprites += "]";
  std::string objects = "[", sounds = "[";
  // These 15 names go with the 15 values of object_sprites below, so a new object needs a change
  // in both.
  for (int i = 0; i < 15; ++i) objects += (i ? ", " : "") + Quoted(pd::kObjectNames[i]);
  for (int i = 0; i < 7; ++i)
    sounds += std::string(i ? ", [" : "[") + Quoted(pd::kSounds[i].name) + ", " +
              std::to_string(pd::kSounds[i].milliseconds) + "]";
  // The rooms' creation codes follow from the program's list.
  std::string creation = "[";
  const std::vector<std::string> names = pd::GameInputs::DefaultCodeNames();
  for (int room = 0; room < 4; ++room) {
    // Stays -1 for a room with no creation code in the program's list.
    int32_t code = -1;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == std::string("kvl_Room_") + pd::kRoomNames[room] + "_Create")
        code = gamedata::kInkstandEntries + int32_t(i);
    creation += (room ? ", " : "") + std::to_string(code);
  }
  creation += "]";
  // Red goes in the lowest byte, GameMaker's colour order: red 1, green 2, blue 3 gives 1 + 512 +
  // 196608 = 197121.
  const uint32_t plum =
      uint32_t(pd::kPlum.r) | uint32_t(pd::kPlum.g) << 8 | uint32_t(pd::kPlum.b) << 16;
  // room_instances follows the order of rooms, each instance as x, y and object index; r_init, the
  // third, has none.
  const std::string expected =
      "{\"objects\": " + objects +
      "], \"object_sprites\": [-1, 7, 12, -1, -1, -1, -1, -1, -1, "
      "-1, -1, -1, -1, -1, -1], \"rooms\": [\"r_splash\", \"r_brew\", \"r_init\", \"r_menu\"], "
      "\"room_instances\": [[[240, 135, 1]], [[64, 80, 14], [64, 160, 6], [176, 96, 4], "
      "[368, 160, 8], [0, 0, 3]], [], [[0, 0, 10]]], \"room_creation\": " +
      creation + ", \"splash_colour\": " + std::to_string(plum) + ", \"sprites\": " + sprites +
      ", \"sounds\": " + sounds + "]}";
  kvtest::WriteFile(dir.File("expected.json"), expected);
  // Starts at a failing value, so only an exit code that was really reported as 0 passes.
  int code = -1;
  const std::string verdict = kvtest::RunCommand(
      {KV_TEST_PYTHON, std::string(KV_SOURCE_DIR) + "/tests/game/philtrone/read_game_files.py",
       std::string(KV_BINARY_DIR) + "/data.win", std::string(KV_BINARY_DIR) + "/f_main.vx",
       dir.File("expected.json"), frames, work},
      &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(verdict, "OK");
}

}  // namespace
