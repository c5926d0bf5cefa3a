// The brewing manager's draw event: through the plain-text probe the station labels, the
// timer's count in its two forms and the hint under the button; read back from the frame,
// over the room's black, the essences in the decanter, the faded copies at the stations,
// the stir cursor and a thrown item, against the flat colours of the game data's art.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "support/builtin_call.h"
#include "support/philtrone_screen.h"

namespace {

using Text = kvtest::GameHarness::PlainText;
constexpr uint32_t kWhite = 0xffffff, kBlack = 0;

struct Rgb {
  double r, g, b;
};
// The essences 7 to 12, as the drop icons are filled.
constexpr Rgb kEssence[6] = {{204, 60, 60},  {232, 204, 64}, {72, 112, 212},
                             {152, 82, 184}, {84, 172, 84},  {232, 142, 52}};
constexpr Rgb kLeaf = kEssence[2];  // ingredient 2, a blue leaf
constexpr Rgb kGlass = {176, 214, 224}, kWood = {122, 80, 50}, kIronLight = {92, 92, 104};
constexpr Rgb kBrewDrawGrey = {150, 150, 150};
// A flat spot of the drop icon and of the leaf, in their 32 x 32 images.
constexpr double kDropX = 16, kDropY = 22, kLeafX = 12, kLeafY = 12;

// `over` under `top` drawn at alpha 0.5.
Rgb Half(Rgb top, Rgb over) {
  return {(top.r + over.r) / 2, (top.g + over.g) / 2, (top.b + over.b) / 2};
}

class PhiltroneBrewDraw : public kvtest::BrewScreen {
 protected:
  void Open() {
    Enter();
    CloseIntro();
    Set("book_y", 1000.0);
    PointerTo(460, 20);
    Frames(1);
  }
  ::testing::AssertionResult Shows(double x, double y, Rgb c, double tolerance = 1) const {
    return frame.Shows(x, y, c.r, c.g, c.b, tolerance);
  }
  // The box of the pixels in [x0, x1) x [y0, y1) that `lit` accepts; empty when none.
  struct Box {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    bool Empty() const { return right < left; }
  };
  // With `within` > 0 only the pixels whose middles lie that close to the box's middle.
  template <typename Lit>
  Box Find(double x0, double y0, double x1, double y1, Lit lit, double within = 0) const {
    Box box;
    for (double y = y0; y < y1; ++y)
      for (double x = x0; x < x1; ++x) {
        const double mx = x + 0.5 - (x0 + x1) / 2, my = y + 0.5 - (y0 + y1) / 2;
        if (within > 0 && mx * mx + my * my > within * within) continue;
        const uint32_t p = frame.At(x, y);
        if (!lit(double(p & 0xFF), double(p >> 8 & 0xFF), double(p >> 16 & 0xFF))) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    return box;
  }
  // The drawn texts of the last frame with this content.
  std::vector<Text> Drawn(const std::string& text) const {
    std::vector<Text> out;
    for (const Text& t : game.PlainTexts())
      if (t.text == text) out.push_back(t);
    return out;
  }
};

TEST_F(PhiltroneBrewDraw, LabelsEachStationAboveItsTile) {
  Open();
  struct Label {
    const char* text;
    const char *x, *y;
    double above;
  };
  for (const Label& l :
       {Label{"Trash", "trash_x", "trash_y", 10}, Label{"Decanter", "decanter_x", "decanter_y", 10},
        Label{"Cauldron", "cauldron_x", "cauldron_y", 16},
        Label{"Storage", "picker_x", "picker_y", 10}}) {
    const auto drawn = Drawn(l.text);
    ASSERT_EQ(drawn.size(), 1u) << l.text;
    EXPECT_EQ(drawn[0].x, N(l.x)) << l.text;
    EXPECT_EQ(drawn[0].y, N(l.y) - l.above) << l.text;
    EXPECT_EQ(drawn[0].colour, kWhite) << l.text;
    EXPECT_EQ(drawn[0].halign, 0) << l.text;
  }
}

TEST_F(PhiltroneBrewDraw, TheCountShowsTwoDigitsAndMovesBelowTen) {
  Open();
  Set("timer_started", 1.0);
  Set("timer_pause", 1.0);  // the clock stands still
  struct Count {
    double counter;
    const char* text;
    double x, y;
  };
  for (const Count& c : {Count{60, "60", 241, 30}, Count{10, "10", 241, 30},
                         Count{9, "09", 240, 32}, Count{0, "00", 240, 32}}) {
    Set("timer_counter", c.counter);
    Frames(1);
    const auto drawn = Drawn(c.text);
    ASSERT_EQ(drawn.size(), 1u) << c.text;
    EXPECT_EQ(drawn[0].x, c.x) << c.text;
    EXPECT_EQ(drawn[0].y, c.y) << c.text;
    EXPECT_EQ(drawn[0].colour, kBlack) << c.text;
    EXPECT_EQ(drawn[0].halign, 1) << c.text;
  }
  EXPECT_TRUE(Drawn("Click to ingest the poison").empty());
}

TEST_F(PhiltroneBrewDraw, TheHintShowsOnceTheBookWasReadUntilTheStart) {
  Open();
  EXPECT_TRUE(Drawn("Click to ingest the poison").empty());
  Set("tutorial_1", 1.0);
  Frames(1);
  const auto hint = Drawn("Click to ingest the poison");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(hint[0].x, 241);
  EXPECT_EQ(hint[0].y, 52);
  EXPECT_EQ(hint[0].colour, kWhite);
  EXPECT_EQ(hint[0].halign, 1);
  // The labels of the next frame start white again, and nothing else is drawn in white.
  Frames(1);
  for (const Text& t : game.PlainTexts())
    if (t.text != "Click to ingest the poison" && t.text != "Trash" && t.text != "Decanter" &&
        t.text != "Cauldron" && t.text != "Storage") {
      EXPECT_NE(t.colour, kWhite) << t.text;
    }
}

// Text in white over the black room, and ink over the timer's face.
bool White(double r, double g, double b) {
  return r > 120 && g > 120 && b > 120;
}
bool Ink(double r, double, double) {
  return r < 150;
}

TEST_F(PhiltroneBrewDraw, LabelsAreWhiteAndStartAtTheirStation) {
  Open();
  kvtest::HideBackground();
  Frames(1);
  ReadFrame();
  struct Label {
    const char *x, *y;
    double above;
  };
  for (const Label& l :
       {Label{"trash_x", "trash_y", 10}, Label{"decanter_x", "decanter_y", 10},
        Label{"cauldron_x", "cauldron_y", 16}, Label{"picker_x", "picker_y", 10}}) {
    SCOPED_TRACE(l.x);
    const double x = N(l.x), y = N(l.y) - l.above;
    const Box text = Find(x - 8, y - 4, x + 80, y + 14, White);
    ASSERT_FALSE(text.Empty());
    EXPECT_GE(text.left, x);
    EXPECT_LE(text.left, x + 2);
    EXPECT_GE(text.top, y);
    EXPECT_LT(text.bottom, y + 16);  // one line of font 0
  }
}

TEST_F(PhiltroneBrewDraw, TheCountIsInkOnTheRunningTimerAndTheHintWhiteBelowIt) {
  Open();
  kvtest::HideBackground();
  Set("tutorial_1", 1.0);
  Frames(1);
  ReadFrame();
  const Box hint = Find(100, 48, 380, 70, White);
  ASSERT_FALSE(hint.Empty());
  EXPECT_GE(hint.top, 52);
  EXPECT_NEAR((hint.left + hint.right) / 2, 241, 3);  // centred
  // The face's paper, inside its ring: 12 pixels around (240, 32).
  const auto face = [&] { return Find(228, 20, 252, 44, Ink, 11.5); };
  EXPECT_TRUE(face().Empty());  // no count before the start

  Set("timer_started", 1.0);
  Set("timer_pause", 1.0);
  std::vector<Box> counts;
  for (double n : {10.0, 9.0, 0.0}) {
    Set("timer_counter", n);
    Frames(1);
    ReadFrame();
    counts.push_back(face());
    SCOPED_TRACE(n);
    ASSERT_FALSE(counts.back().Empty());
    EXPECT_GE(counts.back().top, n >= 10 ? 30 : 32);
  }
  EXPECT_EQ(counts[1].top - counts[0].top, 2);  // 09 two pixels lower than 10
  EXPECT_EQ(counts[2].top, counts[1].top);
  EXPECT_TRUE(Find(100, 48, 380, 70, White).Empty());  // no hint once running
}

TEST_F(PhiltroneBrewDraw, TheEssencesFillTwoColumnsRowByRow) {
  Open();
  kvtest::HideBackground();
  HoldStep(true);
  Set("decanter_ingredient", Value_Int64(20));
  {
    RValue essences = kvtest::CallBuiltin("array_create", {0.0});
    for (int64_t id = 7; id <= 12; ++id)
      kvtest::CallBuiltin("array_push", {essences, Value_Int64(id)});
    ASSERT_EQ(kvtest::CallBuiltin("array_length", {essences}).val, 6);
    Set("decanter_list", essences);
  }  // the manager holds the array from here
  Frames(1);
  ReadFrame();
  const double dx = N("decanter_x"), dy = N("decanter_y");
  auto spot = [&](int k, double* x, double* y) {
    *x = dx + 16 + 32 * (k % 2 == 0 ? 1 : 2) + kDropX;
    *y = dy + 32 * (k / 2) + kDropY;
  };
  for (int k = 0; k < 6; ++k) {
    double x, y;
    spot(k, &x, &y);
    EXPECT_TRUE(Shows(x, y, kEssence[k])) << "k " << k;
  }
  EXPECT_EQ(N("k"), 6);  // the manager's own counter, left at its end

  // Each value is made just before the manager holds it: an array that only this test
  // holds is nothing the collector can reach, and a frame's step may free it.
  for (int empty = 0; empty < 2; ++empty) {
    Set("decanter_list", empty ? kvtest::CallBuiltin("array_create", {0.0}) : RValue(-4.0));
    Frames(1);
    ReadFrame();
    for (int k = 0; k < 6; ++k) {
      double x, y;
      spot(k, &x, &y);
      EXPECT_TRUE(Shows(x, y, {0, 0, 0})) << "k " << k;
    }
  }
}

TEST_F(PhiltroneBrewDraw, TheDecantersIngredientInTheHandLeavesItsFadedCopy) {
  Open();
  kvtest::HideBackground();
  HoldStep(true);
  const double dx = N("decanter_x"), dy = N("decanter_y");
  Set("decanter_ingredient", Value_Int64(2));
  Set("decanter_list", -4.0);
  Set("decanter_posx", dx);
  Set("decanter_posy", dy);
  Frames(1);
  ReadFrame();
  EXPECT_TRUE(Shows(dx + kLeafX, dy + kLeafY, kLeaf));

  // Taken from the decanter: half the leaf over the decanter's glass there, the leaf in hand.
  Set("object_held", Value_Int64(2));
  Set("object_held_origin", 1.0);
  Set("object_held_posx", 300.0);
  Set("object_held_posy", 40.0);
  Set("object_held_offx", -4.0);
  Set("object_held_offy", 2.0);
  Frames(1);
  ReadFrame();
  EXPECT_TRUE(Shows(dx + kLeafX, dy + kLeafY, Half(kLeaf, kGlass), 2));
  EXPECT_TRUE(Shows(296 + kLeafX, 42 + kLeafY, kLeaf));

  // An item from the storage in the hand leaves the decanter's ingredient drawn.
  Set("object_held_origin", 0.0);
  Frames(1);
  ReadFrame();
  EXPECT_TRUE(Shows(dx + kLeafX, dy + kLeafY, kLeaf));
  EXPECT_TRUE(Shows(296 + kLeafX, 42 + kLeafY, kLeaf));
}

TEST_F(PhiltroneBrewDraw, TheStorageAlwaysShowsItsFadedCopy) {
  Open();
  kvtest::HideBackground();
  HoldStep(true);
  const double px = N("picker_x"), py = N("picker_y");
  Set("picker_ingredient", Value_Int64(2));
  Set("picker_posx", 300.0);  // on its way back
  Set("picker_posy", 200.0);
  Frames(1);
  ReadFrame();
  EXPECT_TRUE(Shows(px + kLeafX, py + kLeafY, Half(kLeaf, kWood), 2));
  EXPECT_TRUE(Shows(300 + kLeafX, 200 + kLeafY, kLeaf));

  Set("object_held", Value_Int64(2));
  Set("object_held_origin", 0.0);
  Set("object_held_posx", 400.0);
  Set("object_held_posy", 40.0);
  Set("object_held_offx", 0.0);
  Set("object_held_offy", 0.0);
  Frames(1);
  ReadFrame();
  EXPECT_TRUE(Shows(px + kLeafX, py + kLeafY, Half(kLeaf, kWood), 2));
  EXPECT_TRUE(Shows(300 + kLeafX, 200 + kLeafY, {0, 0, 0}));  // not drawn while in hand
  EXPECT_TRUE(Shows(400 + kLeafX, 40 + kLeafY, kLeaf));
}

TEST_F(PhiltroneBrewDraw, TheStirCursorStandsSixteenPixelsUpAndLeftOfItsCell) {
  Open();
  kvtest::HideBackground();
  const double cx = N("cauldron_x"), cy = N("cauldron_y");
  PointerTo(cx + 40, cy + 40);
  Frames(1);
  ReadFrame();
  const double xx = N("cauldron_cursor_xx"), yy = N("cauldron_cursor_yy");
  ASSERT_GT(xx, -1);
  ASSERT_GT(yy, -1);
  // The cursor's image: its first stir square at (10, 10), its white frame from (14, 14).
  const double left = cx + 32 * xx - 16, top = cy + 32 * yy - 16;
  EXPECT_TRUE(Shows(left + 12, top + 12, kBrewDrawGrey));
  EXPECT_TRUE(Shows(left + 14, top + 40, {250, 250, 246}));
  Set("cauldron_stir_count", 1.0);
  Frames(1);
  ReadFrame();
  EXPECT_TRUE(Shows(left + 12, top + 12, kEssence[1]));  // one stir: one square lit

  PointerTo(460, 20);
  Frames(1);
  ReadFrame();
  ASSERT_EQ(N("cauldron_cursor_xx"), -1);
  EXPECT_TRUE(Shows(left + 12, top + 12, {0, 0, 0}));
  EXPECT_TRUE(Shows(left + 14, top + 40, {0, 0, 0}));
}

TEST_F(PhiltroneBrewDraw, AThrownItemIsDrawnAtEachEasedPositionUntilItArrives) {
  Open();
  kvtest::HideBackground();
  const double tx = N("trash_x"), ty = N("trash_y");
  Set("trash_ingredient", Value_Int64(2));
  Set("trash_posx", tx - 80);
  Set("trash_posy", ty - 60);
  int drawn = 0;
  for (int f = 0; f < 30 && N("trash_ingredient") != 20; ++f) {
    Frames(1);
    if (N("trash_ingredient") == 20) break;
    ReadFrame();
    const double x = std::floor(N("trash_posx")), y = std::floor(N("trash_posy"));
    EXPECT_TRUE(Shows(x + kLeafX, y + kLeafY, kLeaf)) << "frame " << f;
    ++drawn;
  }
  EXPECT_EQ(N("trash_ingredient"), 20);
  EXPECT_GT(drawn, 5);
  ReadFrame();
  EXPECT_TRUE(Shows(tx + 12, ty + 12, kIronLight));  // the bin alone
}

}  // namespace
