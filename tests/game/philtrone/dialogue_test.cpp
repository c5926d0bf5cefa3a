// The dialogue box: call_speech's choice of pages and its replacement of an open box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value_array.h"
#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/game_harness.h"
#include "vm/variable_registry.h"

namespace {

using namespace philtrone;

// Checks what the speech script builds without running any frames: the number of open boxes, their
// pages and their starting variables. Boxes gathers the open boxes, Var reads a variable by name,
// and Pages turns the text array into strings through DialogueText, which writes a value of
// another kind as "<kind N>" so that a mismatch is visible in the failure message.
std::string DialogueText(const RValue& v) {
  return v.Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&v)
                                 : "<kind " + std::to_string(v.Kind()) + ">";
}

class PhiltroneDialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    // The box is placed from the screen size, so both globals are set before a speech is called.
    game.SetGlobal("screen_w", 480.0);
    game.SetGlobal("screen_h", 270.0);
  }
  std::vector<CInstance*> Boxes() {
    std::vector<CInstance*> boxes;
    CInstance* self = game.Global();
    CInstance* other = game.Global();
    // Each Next() points self at the next box, which is why self is a local variable and is what
    // gets collected.
    for (kvc::With w(self, other, RValue(double(kSpeech))); w.Next();) boxes.push_back(self);
    return boxes;
  }
  static RValue Var(CInstance* box, const char* name) {
    return kvc::Get(box, Code_Variable_Resolve(name));
  }
  // The pages of a box, as texts.
  static std::vector<std::string> Pages(CInstance* box) {
    RValue text = Var(box, "text");
    std::vector<std::string> pages;
    // Anything but an array gives no pages, so a test fails on the count instead of reading a bad
    // array.
    if (text.Kind() != KIND_ARRAY) return pages;
    for (int32_t i = 0; i < Array_Length(text.arr); ++i)
      pages.push_back(DialogueText(*Array_Entry(text.arr, i)));
    return pages;
  }
  kvtest::GameHarness game;
};

struct SpeechCase {
  double id;
  size_t pages;
  const char* first;
};

TEST_F(PhiltroneDialogue, EachIdOpensOneBoxWithItsPages) {
  // An id matches within the epsilon but is not rounded: 18.000001 opens speech 18, while 16.5
  // gets the error page.
  const SpeechCase cases[] = {
      {-1, 5, "Alright, I'm the [c_teal]Philtrone[/color].\nI can do this."},
      {-2, 3, "Oh... oh no.\nThe only way"},
      {16, 3, "EUGH. This poison tastes awful..."},
      {17, 3, "EUGH. This poison tastes awful..."},
      {18, 2, "EUGH. This poison tastes awf-- huh."},
      {19, 3, "EUGH. This poison tastes awful..."},
      {18.000001, 2, "EUGH. This poison tastes awf-- huh."},  // equal within the epsilon
      {0, 1, "error"},
      {-3, 1, "error"},
      {16.5, 1, "error"},
  };
  for (const SpeechCase& c : cases) {
    SCOPED_TRACE(c.id);
    // The box of the previous case is still open here, so the count of one also checks its
    // replacement.
    game.CallScript(kvl_Script_call_speech, c.id);
    const std::vector<CInstance*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> pages = Pages(boxes[0]);
    ASSERT_EQ(pages.size(), c.pages);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    EXPECT_EQ(pages[0].rfind(c.first, 0), 0u) << pages[0];
    // The box keeps the id as it was passed, 18.000001 included, not the speech number it matched.
    EXPECT_EQ(Var(boxes[0], "speech_id").val, c.id);
    EXPECT_EQ(Var(boxes[0], "page").val, 0);
    // Half of the 480 pixel screen width, with y at the bottom edge.
    EXPECT_EQ(Var(boxes[0], "x").val, 240);
    EXPECT_EQ(Var(boxes[0], "y").val, 270);
    EXPECT_EQ(Var(boxes[0], "depth").val, -190);
  }
}

TEST_F(PhiltroneDialogue, PagesAreTheSpeechWordForWord) {
  game.CallScript(kvl_Script_call_speech, 18.0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Pages(Boxes()[0]),
            (std::vector<std::string>{
                "EUGH. This poison tastes awf-- huh.\nActually, it [c_teal]doesn't taste like "
                "anything[/color], really.",
                "That being said... it's not l-\n[c_teal].........[/color]"}));
  game.CallScript(kvl_Script_call_speech, -1.0);
  const std::vector<std::string> intro = Pages(Boxes()[0]);
  ASSERT_EQ(intro.size(), 5u);
  // The line break at the end belongs to the page and must be kept.
  EXPECT_EQ(intro[2],
            "Let's recap the facts: The King has been poisoned. The guards were able to provide "
            "me with a phial of the poison.\n");
  EXPECT_EQ(intro[4], "Well. Let's see what this book has to say.");
}

TEST_F(PhiltroneDialogue, WithoutAnIdTheBoxShowsErrorAndItsIdIsUndefined) {
  game.CallScript(kvl_Script_call_speech);
  const std::vector<CInstance*> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Pages(boxes[0]), std::vector<std::string>{"error"});
  EXPECT_EQ(Var(boxes[0], "speech_id").Kind(), KIND_UNDEFINED);
}

TEST_F(PhiltroneDialogue, ASecondCallReplacesTheOpenBox) {
  game.CallScript(kvl_Script_call_speech, -1.0);
  CInstance* first = Boxes().at(0);
  // Moves the old box off page 0, so the 0 expected below cannot come from a box that was reused.
  kvc::Set(first, Code_Variable_Resolve("page"), 3.0);
  game.CallScript(kvl_Script_call_speech, 17.0);
  const std::vector<CInstance*> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Compares the pointers without reading through first, whose instance has been replaced by then.
  EXPECT_NE(boxes[0], first);
  EXPECT_EQ(Var(boxes[0], "speech_id").val, 17);
  EXPECT_EQ(Var(boxes[0], "page").val, 0);
}

TEST_F(PhiltroneDialogue, ABoxMadeDirectlyShowsDebug) {
  // Skips the script, so the values seen are the create event's own defaults, with -100 as the id.
  CInstance* box = game.Create(kSpeech, 10, 20);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Pages(box), std::vector<std::string>{"debug"});
  EXPECT_EQ(Var(box, "speech_id").val, -100);
  EXPECT_EQ(Var(box, "page").val, 0);
}

}  // namespace
