// book_draw_page in the running game: which page numbers draw which page, where, and what
// the script gives back.
#include <gtest/gtest.h>

#include <string>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/philtrone/book_pages.h"
#include "game/program_code.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace {

// The script returns this text when the page argument matches no page; the tests compare it byte
// for byte.
const char* const kCredit = "Made by @Moorquill for the 38th VI48 game jam";

class PhiltroneBookPages : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::QuietBrewManager(game);
    ASSERT_TRUE(kvtest::StartInBrewRoom(game));
  }
  kvtest::GameHarness game;
};

TEST_F(PhiltroneBookPages, PagesOneToTwelveDrawTheirTextAtTheCorner) {
  for (int page = 1; page <= philtrone::kBookPageCount; ++page) {
    // Without this, earlier pages' texts would pile up and the size check would fail from page 2
    // on.
    game.Frame(1);  // clears the probe
    const RValue result = game.CallScript(kvl_Script_book_draw_page, 64.0, 48.0, double(page));
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << page;
    // Fatal, since the lines below read element 0.
    ASSERT_EQ(game.RichTexts().size(), 1u) << page;
    // The table is indexed by the page number itself, so page 12 reads element 12.
    EXPECT_EQ(game.RichTexts()[0].text, philtrone::kBookPageText[page]) << page;
    EXPECT_EQ(game.RichTexts()[0].x, 64);
    EXPECT_EQ(game.RichTexts()[0].y, 48);
  }
}

TEST_F(PhiltroneBookPages, PageNumbersCompareByValue) {
  game.Frame(1);
  // Being 0.000001 off still counts as page 2, while 12.0001 in the next test, 0.0001 off, matches
  // no page.
  EXPECT_EQ(game.CallScript(kvl_Script_book_draw_page, 264.0, 48.0, 2.000001).Kind(),
            KIND_UNDEFINED);
  EXPECT_EQ(game.CallScript(kvl_Script_book_draw_page, 264.0, 48.0, Value_Int64(11)).Kind(),
            KIND_UNDEFINED);
  // Both calls fall within one frame, so the probe holds their texts in call order.
  ASSERT_EQ(game.RichTexts().size(), 2u);
  EXPECT_EQ(game.RichTexts()[0].text, philtrone::kBookPageText[2]);
  EXPECT_EQ(game.RichTexts()[1].text, philtrone::kBookPageText[11]);
}

TEST_F(PhiltroneBookPages, OtherPagesDrawNothingAndGiveTheCredit) {
  game.Frame(1);
  // Zero and 13 sit just outside the range; 1.5 shows that fractions are neither rounded nor cut
  // to a page.
  const RValue pages[] = {RValue(0.0), RValue(13.0), RValue(-1.0), RValue(1.5), RValue(12.0001)};
  for (const RValue& page : pages) {
    const RValue result = game.CallScript(kvl_Script_book_draw_page, 64.0, 48.0, page);
    ASSERT_EQ(result.Kind(), KIND_STRING);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&result), kCredit);
  }
  // Leaving out the page argument ends in the same result as an unmatched number.
  const RValue missing = game.CallScript(kvl_Script_book_draw_page, 64.0, 48.0);
  ASSERT_EQ(missing.Kind(), KIND_STRING);
  EXPECT_STREQ(RValue_GetStringOrEmpty(&missing), kCredit);
  // No frame runs after the first call, so a text drawn by any of the six calls would still be
  // here.
  EXPECT_TRUE(game.RichTexts().empty());
}

}  // namespace
