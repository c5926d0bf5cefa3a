// Adding every font asset: the walk over the font indices, the fonts it skips and where
// it stops.
#include <string>
#include <vector>

#include "inkstand_font_fixture.h"

namespace {

using inkstand_font_test::At;
using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;
using inkstand_font_test::FontGameTest;
using kvtest::ErrorOf;
using kvtest::Num;
using kvtest::Str;

const char* const kProject =
    "{\"glyphs\": {\"a\": {\"character\": 65, \"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1, "
    "\"offset\": 0, \"shift\": 2}}}";

FontGamePlan Fonts(const std::vector<std::string>& names) {
  FontGamePlan plan;
  for (const std::string& n : names) {
    plan.fonts.push_back({.name = n, .present = !n.empty()});
    if (!n.empty()) plan.files.push_back({n + ".vx", kProject});
  }
  return plan;
}

class InkstandFontAddAll : public FontGameTest {
 protected:
  double Registered() {
    return Num(game_->Builtin("ds_map_size", {game_->GetGlobal("__inkstand_font_data")}));
  }
};

TEST_F(InkstandFontAddAll, SkipsRuntimeFontsAndStopsAtTheFirstMissingIndex) {
  // Index 4 holds no font: the walk ends there and never sees f_after.
  Begin(Fonts({"f_a", "__newfont1", "f__newfont", "__NEWFONT2", "", "f_after"}));
  EXPECT_EQ(game_->Call(kvl_Script_inkstand_font_add_all).Kind(), KIND_UNDEFINED);
  EXPECT_TRUE(game_->Registered("f_a"));
  EXPECT_FALSE(game_->Registered("__newfont1"));
  EXPECT_TRUE(game_->Registered("f__newfont"));  // elsewhere in the name it is kept
  EXPECT_TRUE(game_->Registered("__NEWFONT2"));  // the test is case-sensitive
  EXPECT_FALSE(game_->Registered("f_after"));
  EXPECT_EQ(Registered(), 3);
  EXPECT_EQ(Str(game_->GetGlobal("__inkstand_default_font")), "f_a");
  EXPECT_TRUE(game_->Lines().empty());
}

TEST_F(InkstandFontAddAll, NoFontsChangeNothing) {
  Begin(Fonts({}));
  game_->Call(kvl_Script_inkstand_font_add_all);
  EXPECT_EQ(Registered(), 0);
  EXPECT_EQ(game_->GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
}

TEST_F(InkstandFontAddAll, AFontAddedBeforeStopsTheWalkWithItsRedefinition) {
  Begin(Fonts({"f_a", "f_b", "f_c"}));
  game_->Call(kvl_Script_inkstand_font_add, "f_b");
  EXPECT_EQ(ErrorOf([&] { game_->Call(kvl_Script_inkstand_font_add_all); }),
            "Inkstand:\nFont \"f_b\" has already been defined\n\n(Set "
            "INKSTAND_WARNING_REDEFINITION to <false> to turn off this error)\n ");
  EXPECT_TRUE(game_->Registered("f_a"));
  EXPECT_FALSE(game_->Registered("f_c"));
  EXPECT_EQ(Str(game_->GetGlobal("__inkstand_default_font")), "f_b");
  // While errors are suppressed the report returns and the walk goes on.
  {
    VMSuppressedErrors quiet;
    game_->Call(kvl_Script_inkstand_font_add_all);
  }
  EXPECT_TRUE(game_->Registered("f_c"));
  EXPECT_EQ(Registered(), 3);
}

}  // namespace
