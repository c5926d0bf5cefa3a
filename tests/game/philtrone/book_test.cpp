// The book's pages against the data file's font: every page, wrapped at the page's width,
// fits the page area (a font too large for any page shows here).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/philtrone/book_pages.h"
#include "gamedata/font_baker.h"
#include "gamedata/philtrone/philtrone_data.h"

namespace {

namespace pd = gamedata::philtrone;

TEST(PhiltroneBookPages, EveryPageFitsThePageAreaAtTheDataFilesFont) {
  const gamedata::BakedFont font =
      pd::BakeMainFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_GT(font.lineHeight, 0);
  for (int page = 1; page <= philtrone::kBookPageCount; ++page) {
    const int lines = pd::WrappedLineCount(font, philtrone::kBookPageText[page], 160);
    EXPECT_LE(lines * font.lineHeight, 192) << "page " << page << ": " << lines << " lines";
  }
}

// The font is the largest that fits the longest page (by this wrapping, not a page chosen
// beforehand): one size more would overflow some page.
TEST(PhiltroneBookPages, TheFontIsTheLargestAtWhichTheLongestPageFits) {
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const gamedata::BakedFont font = pd::BakeMainFont(face);
  ASSERT_GT(font.lineHeight, 0);
  ASSERT_LT(font.pixelSize, 10);
  const gamedata::BakedFont larger = gamedata::BakeTrueTypeFont(face, font.pixelSize + 1, 32, 126);
  int longest = 0;
  for (int page = 1; page <= philtrone::kBookPageCount; ++page)
    longest = std::max(longest, pd::WrappedLineCount(larger, philtrone::kBookPageText[page], 160));
  EXPECT_GT(longest * larger.lineHeight, 192);
}

}  // namespace
