// The game's start with the drawing modules: the rich-text library gets "f_main", read
// from the game's included project file, as its default font.
#include <gtest/gtest.h>

#include <string>

#include "core/value_convert.h"
#include "game/program_code.h"
#include "support/game_harness.h"

namespace {

std::string StartupText(const RValue& v) {
  return v.Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&v)
                                 : "<kind " + std::to_string(v.Kind()) + ">";
}

TEST(PhiltroneStartUp, TheRichTextLibraryGetsFMainAsItsDefaultFont) {
  kvtest::GameHarness game;
  ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
  EXPECT_EQ(StartupText(game.GetGlobal("__inkstand_default_font")), "f_main");
  game.Frame(1);
  EXPECT_EQ(game.Room(), 0);
}

}  // namespace
