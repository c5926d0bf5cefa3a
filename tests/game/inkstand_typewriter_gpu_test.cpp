// The typewriter on screen: a text of three lines in the blocks font typed in and then
// out one character a frame, each frame drawn through the text shader and read back
// against the characters that the reveal rule shows (a character is drawn while the head
// has passed it, typing in, and until the head passes it, typing out).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "inkstand_draw_page_util.h"
#include "inkstand_fake_clock.h"
#include "run/frame_step.h"

namespace {

using namespace inkstand_draw_test;
using inkstand_test::g_nowMs;

constexpr int kW = 128, kH = 64;
// Nine, ten and eleven characters, spaces among them: 30 in all.
constexpr const char* kText = "ABCD EFGH\nIJKL MNOPQ\nRSTU VWXYZ!";
constexpr int kCharacters = 30;

// Where each character of the text lies when drawn at (16, 16): a glyph is 6 x 10 one
// pixel into its advance of 8, a space advances 4 and draws nothing, lines are 12 apart.
struct InkstandTypewriterPlaced {
  bool glyph;
  Rect rect;
};
std::vector<InkstandTypewriterPlaced> Layout() {
  std::vector<InkstandTypewriterPlaced> out;
  int x = 16, y = 16;
  for (const char* c = kText; *c; ++c) {
    if (*c == '\n') {
      x = 16;
      y += 12;
    } else if (*c == ' ') {
      out.push_back({false, {}});
      x += 4;
    } else {
      out.push_back({true, {x + 1, y, x + 6, y + 9, kBody}});
      x += 8;
    }
  }
  return out;
}

// The image with the characters [from, to) drawn.
std::vector<uint32_t> Showing(int from, int to) {
  const std::vector<InkstandTypewriterPlaced> layout = Layout();
  std::vector<Rect> rects;
  for (int i = from; i < to; ++i)
    if (layout[size_t(i)].glyph) rects.push_back(layout[size_t(i)].rect);
  return Paint(rects, kW, kH);
}

class InkstandTypewriterDrawn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartBlocksGame(&game_));
    g_nowMs = 1000;
    clock_ = std::make_unique<inkstand_test::FakeCurrentTime>();
    DeltaTime = 16666;
    surface_ = game_->Builtin("surface_create", {kW, kH});
  }
  void TearDown() override {
    if (game_) game_->Builtin("surface_free", {surface_});
  }
  // One frame: the clock moves on by more than a frame, the element is drawn `times`
  // times at (16, 16) into the cleared surface, which is read back.
  std::vector<uint32_t> Frame(const RValue& element, int times = 1) {
    FontGame& g = *game_;
    g_nowMs += 17;
    g.Builtin("surface_set_target", {surface_});
    g.Builtin("draw_clear_alpha", {0, 1});
    for (int i = 0; i < times; ++i) {
      RValue x(16), y(16);
      RValue* args[] = {&x, &y};
      kvc::CallMethod(AsInstance(element.obj), AsInstance(element.obj),
                      FontGame::Member(element, "draw"), 2, args);
    }
    g.Builtin("surface_reset_target", {});
    return ReadSurface(g, surface_, kW, kH);
  }
  RValue Control(const RValue& element, const char* name, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    return kvc::CallMethod(AsInstance(element.obj), AsInstance(element.obj),
                           FontGame::Member(element, name), int(pointers.size()), pointers.data());
  }

  std::unique_ptr<FontGame> game_;
  std::unique_ptr<inkstand_test::FakeCurrentTime> clock_;
  RValue surface_;
};

TEST_F(InkstandTypewriterDrawn, ATextTypesInAndOutOneCharacterAFrame) {
  const RValue e = game_->Call(kvl_Script_inkstand, kText);
  Control(e, "typewriter_in", {1, 0});
  const RValue model = FontGame::Member(e, "model");
  ASSERT_EQ(kvtest::Num(FontGame::Member(model, "characters")), kCharacters);

  // Every third frame draws twice: the reveal still moves once a frame.
  for (int frame = 1; frame <= kCharacters + 1; ++frame) {
    SCOPED_TRACE("typing in, frame " + std::to_string(frame));
    ExpectImage(Frame(e, frame % 3 == 0 ? 2 : 1), Showing(0, std::min(frame, kCharacters)), kW);
  }
  Control(e, "typewriter_out", {1, 0});
  for (int frame = 1; frame <= kCharacters + 1; ++frame) {
    SCOPED_TRACE("typing out, frame " + std::to_string(frame));
    ExpectImage(Frame(e, frame % 3 == 0 ? 2 : 1),
                Showing(std::min(frame, kCharacters), kCharacters), kW);
  }
}

}  // namespace
