// The game's twelve book pages in DejaVu Sans 12 at width 160: the line breaks and widths
// of the generator against an independent Python layout of the same markup (colour tags,
// "[[" and static in-line sprites) from the baked font's advances.
#include <fstream>
#include <sstream>

#include "gamedata/font_baker.h"
#include "inkstand_markup_test_util.h"

namespace {

using markup_test::MarkupTest;

const char* const kPages[] = {
    "\n\n\n\nThis game was made in 48 hours by [c_blue]@Moorquill[/color] for the 38th VI48!\nThe "
    "theme was [c_black]60 seconds[/color].\n\nI hope you have a great time!",
    "\n\n\n\n     [c_black]Poisons and Venoms 101[/color]\n\n\n\nPeople expect a smart "
    "introduction, but poisons just suck.\nIdentify the symptoms, determine the poison, and "
    "follow the recipe to get an antitode.\n\nIt's that simple.\n\n\n\n\n  [c_red][[Start by "
    "turning the page] ->[/color]",
    "You can [c_red][[move this book][/color] by just [c_red][[holding the click][/color] and "
    "moving around.\n\n\nNothing have started yet. So feel free to experiment and familiarize "
    "yourself with your environment.\n\n[c_red][[Push this book aside, and try mixing\nsome "
    "alchemic composants together][/color].",
    "[c_black]1. The ingredient storage[/color]\nContains a variety of raw ingredients, composed "
    "of various alchemical essences. These are the base to brewing potent potions.\n\n[c_black]2. "
    "The decanter[/color]\nThis is where you break down ingredients into essences.\n\n[c_black]3. "
    "The Cauldron[/color]\nEssences are poured into your cauldron. Stirring and mixing them "
    "sufficiently will produce new alchemical components.\n\n[c_black]4. The trash "
    "can[/color]\nThrow in there any unecessary element, or failed mixture.\n\n[c_black]5. The "
    "Vial[/color]\nThis is where you will your antidote when you're done.",
    "If you haven't already, try mixing a green essence!\n\nBreak down ingredients in your "
    "decanter that contain blue and yellow essences. Then pour them in your cauldron.\n\nThe next "
    "step is to carefully stir your cauldron to get 2 yellow essences and 2 blue essences next to "
    "one another in a 2x2 pattern.\nNow [c_red]stir quickly[/color]! Stir repeatedly until these "
    "4 essences combine into one green one.\n\nCongratulations! You understand the basics of "
    "brewing potions.\n\nYou'll find all the recipes you need further down this tome.",
    "",
    "[c_black]Identifying Poisons and Venoms[/color]\n\n\nSo you've encountered a poison! And "
    "you're wondering how you can determine which.\n\nWell, wonder no more! Each poison is "
    "associated to very specific symptoms. You'll find in this very tome a compilation of most "
    "poisons, and their symptoms. From there, it should be easy even to the most novice "
    "alchemist, to find the source of the matter.\n\nOf course, if no one has ingested the "
    "poison, you won't be able to determine what it is. And don't be reckless - "
    "[c_red]drinking it yourself would be a stupid - albeit good - way to identify a "
    "poison[/color].",
    "[c_black]The most common poisons you'll encounter[/color]\n\n\n[c_black]Venomnomnom[/color]"
    "\nProduced by hungry feral cats, the venomomnom is know to produce [c_teal]digestive "
    "troubles[/color], and the [c_teal]emission of incontrollable purring sounds[/color]. It's "
    "easily cured with some [c_orange]Panaceakes[/color].\n\n[c_black]Queen's Water[/color]\nA "
    "rebrand of King's Water by a corporation trying to make money off 15th wave Feminism. Was "
    "outlawed as the pink dye made the already highly corrosive properties highly explosive too. "
    "Obviously, subjects inhaling or ingesting Queen's Water suffer from [c_teal]strong stomach "
    "pain[/color] and [c_teal]vomiting[/color]. [c_orange]Guile o' Tine[/color] will solve any "
    "royalty issue.",
    "[c_black]Silent Taster[/color]\nMost people who ingest this poison are unable to tell "
    "whether they liked the taste or not. Effects include [c_teal]inhibiting your "
    "tastebuds[/color] and [c_teal]paralyzing your vocal cords[/color], if swallowed. Its high "
    "viscosity makes it a very attractive plaything for children. Swallowing a piece of "
    "[c_orange]Mandragora's voice[/color] for a few minutes will absorb the Silent Taster and "
    "cure the patient.\n\n[c_black]Povertea[/color]\nInvented in a rich bourgeoisie district by "
    "a jealous neighbour, Povertea is an herb that's best infused in hot water. After ingestion, "
    "the victim will [c_teal]feel extremely giddy[/color], and feel an [c_teal]irresistible urge "
    "to spend all their money[/color]. Such an ailment is treated by amassing "
    "[c_orange]Pennycilin[/color].",
    "",
    "[c_black]COMMON ESSENCES RECIPES[/color]\n\n\nPurple "
    "essence\n[c_white][s_Book_icons,0][s_Book_icons,0][s_Book_icons,2][s_Book_icons,2][/color]"
    "\nGreen "
    "essence\n[c_white][s_Book_icons,1][s_Book_icons,1][s_Book_icons,2][s_Book_icons,2][/color]"
    "\nOrange "
    "essence\n[c_white][s_Book_icons,0][s_Book_icons,0][s_Book_icons,1][s_Book_icons,1][/color]"
    "\n",
    "[c_black]COMMON ANTIDODE RECIPES[/color]\n\n\nPanaceakes\n[c_white][s_Book_icons,0][s_Book_"
    "icons,0][s_Book_icons,0][s_Book_icons,3][/color]\n\nGuile o' "
    "Tine\n[c_white][s_Book_icons,0][s_Book_icons,2][s_Book_icons,3][s_Book_icons,3][/color]\n\n"
    "Mandragora's "
    "Voice\n[c_white][s_Book_icons,0][s_Book_icons,1][s_Book_icons,5][s_Book_icons,5][/color]\n\n"
    "Pennycilin\n[c_white][s_Book_icons,1][s_Book_icons,1][s_Book_icons,4][s_Book_icons,5][/"
    "color]\n\n",
};

constexpr double kIconSize = 24;

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

class InkstandMarkupBook : public MarkupTest {};

TEST_F(InkstandMarkupBook, PagesBreakAndMeasureLikeTheReferenceLayout) {
  const gamedata::BakedFont baked =
      gamedata::BakeTrueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, 32, 126);
  const RValue font = markup_test::AddBlocksFont("dejavu", 40);
  const RValue map = Builtin("ds_map_create", {});
  for (const gamedata::BakedGlyph& g : baked.glyphs) {
    const RValue record =
        g.code == 32 ? Glyph(32, g.shift, baked.lineHeight, 0, 0, g.shift, 40)
                     : Glyph(g.code, g.width, g.height, g.offset, 0, g.shift, 40);
    Builtin("ds_map_set", {map, double(g.code), record});
  }
  SetMember(font, "glyphs_map", map);
  markup_test::g_sprites = {{"s_Book_icons", kIconSize, kIconSize, 6}};

  kvtest::TempDir dir;
  const std::string fontPath = dir.File("font.json"), textsPath = dir.File("texts.json");
  std::ofstream(fontPath) << gamedata::FontProjectFile(baked);
  {
    std::ofstream texts(textsPath);
    texts << "[";
    for (size_t i = 0; i < std::size(kPages); ++i) texts << (i ? "," : "") << JsonString(kPages[i]);
    texts << "]";
  }
  const std::string reference = kvtest::RunPython(
      "import runpy, sys\nsys.argv = ['ref', '" + fontPath + "', '160', '" +
      std::to_string(kIconSize) + "', '" + textsPath + "']\nrunpy.run_path('" KV_SOURCE_DIR
      "/tests/game/inkstand/markup_layout_reference.py', run_name='__main__')\n");
  std::istringstream in(reference);
  for (size_t p = 0; p < std::size(kPages); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    std::vector<std::pair<double, double>> expected;
    for (std::string word; in >> word && word != "end";) {
      double width = 0;
      in >> width;
      expected.push_back({std::stod(word), width});
    }
    ASSERT_FALSE(expected.empty());
    const RValue model = Lay(kPages[p], [](const RValue& e) {
      SetMember(e, "starting_font", "dejavu");
      SetMember(e, "wrap_max_width", 160);
    });
    const int pages = int(Num(model, "pages"));
    std::vector<std::pair<double, double>> actual;
    for (int page = 0; page < pages; ++page) {
      for (int l = 0; l < int(Num(Page(model, page), "lines")); ++l) {
        const RValue line = Line(model, l, page);
        actual.push_back({Num(line, "start_char"), Num(line, "width")});
      }
    }
    EXPECT_EQ(actual, expected);
    if (p == 2) EXPECT_GT(expected.size(), 8u);  // six newlines; the long lines wrap
  }
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

}  // namespace
