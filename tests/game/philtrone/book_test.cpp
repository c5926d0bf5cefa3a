// The book's pages against the data file's font: every page, wrapped at the page's width,
// fits the page area (a font too large for any page shows here).
#include <gtest/gtest.h>

#include <string>

#include "game/philtrone/book_pages.h"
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

}  // namespace
