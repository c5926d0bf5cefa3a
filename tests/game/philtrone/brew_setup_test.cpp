// The brewing manager's set-up in the brewing room: the starting state of the cauldron,
// the stations and the hand, the kinds the other events rely on, and where the book starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;

class PhiltroneBrewSetup : public kvtest::BrewScreen {};

TEST_F(PhiltroneBrewSetup, StartsWithAnEmptyCauldronAndEmptyStations) {
  Enter(true, false);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_EQ(kvtest::Num(Cell(c, r)), kNoone) << c << "," << r;
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(kvtest::Num(kvtest::CallBuiltin("ds_list_size", {V("cauldron_stir_list")})), 0);
  for (const char* item :
       {"object_held", "decanter_ingredient", "trash_ingredient", "poison_taken"}) {
    EXPECT_EQ(N(item), 20) << item;
    EXPECT_EQ(V(item).Kind(), KIND_INT64) << item;
  }
  EXPECT_EQ(N("object_held_origin"), 6);
  EXPECT_EQ(V("object_held_origin").Kind(), KIND_INT64);
  EXPECT_EQ(N("decanter_list"), kNoone);
  EXPECT_EQ(N("antidode_ready"), kNoone);
  // The grid's fill leaves its counters where the loops end.
  EXPECT_EQ(N("i"), 4);
  EXPECT_EQ(N("j"), 4);
  EXPECT_EQ(V("picker_ingredient").Kind(), KIND_NUMBER);
  EXPECT_EQ(N("timer_counter"), 60);
  EXPECT_EQ(N("cauldron_stir_count_target"), 5);
  EXPECT_EQ(N("cauldron_stir_wait_max"), 5);
}

TEST_F(PhiltroneBrewSetup, ReadsEachStationFromItsMarker) {
  Enter(true, false);
  struct Station {
    int object;
    const char *x, *y, *posx, *posy;
  };
  const Station stations[] = {
      {kBrewIngredientPicker, "picker_x", "picker_y", "picker_posx", "picker_posy"},
      {kBrewDecanter, "decanter_x", "decanter_y", "decanter_posx", "decanter_posy"},
      {kBrewTrash, "trash_x", "trash_y", "trash_posx", "trash_posy"},
      {kBrewCauldron, "cauldron_x", "cauldron_y", nullptr, nullptr},
  };
  for (const Station& s : stations) {
    const auto markers = game.Instances(s.object);
    ASSERT_EQ(markers.size(), 1u) << s.x;
    const double x = kvtest::Num(game.Var(markers[0], "x"));
    const double y = kvtest::Num(game.Var(markers[0], "y"));
    EXPECT_EQ(N(s.x), x);
    EXPECT_EQ(N(s.y), y);
    if (s.posx) {
      EXPECT_EQ(N(s.posx), x);
      EXPECT_EQ(N(s.posy), y);
    }
  }
}

TEST_F(PhiltroneBrewSetup, OpensTheIntroductionFirst) {
  Enter(true, false);
  EXPECT_EQ(Count(kSpeech), 1);
  EXPECT_EQ(N("tutorial_0"), 0);
}

// What the manager had when the speech box was made: which of its variables (the first,
// one from the middle and the last it sets) existed.
struct SpeechMade {
  bool first = false, middle = false, last = false;
};
std::vector<SpeechMade> g_speechesMade;

RValue& RecordSpeech(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  const RValue manager = kvtest::CallBuiltin("instance_find", {double(kBrewManager), 0.0});
  auto has = [&](const char* name) {
    return kvtest::Num(kvtest::CallBuiltin("variable_instance_exists", {manager, RValue(name)})) >
           0.5;
  };
  g_speechesMade.push_back({has("tutorial_0"), has("cauldron"), has("tutorial_move_book")});
  return kvl_Object_o_Speech_Create_0(self, other, result, argc, args);
}

TEST_F(PhiltroneBrewSetup, MakesTheSpeechBoxBeforeSettingAnyVariable) {
  g_speechesMade.clear();
  ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Speech_Create_0", RecordSpeech));
  Enter(true, false);
  ASSERT_EQ(g_speechesMade.size(), 1u);
  EXPECT_FALSE(g_speechesMade[0].first);
  EXPECT_FALSE(g_speechesMade[0].middle);
  EXPECT_FALSE(g_speechesMade[0].last);
  EXPECT_TRUE(kvtest::Num(kvtest::CallBuiltin("variable_instance_exists",
                                              {game.Var(Manager(), "id"), RValue("tutorial_0")})) >
              0.5);
}

struct BookStart {
  bool release;
  double x, y, locked;
};

class PhiltroneBrewSetupBook : public kvtest::BrewScreen,
                               public ::testing::WithParamInterface<BookStart> {};

// A release build shows the book locked in place until its first forward turn; other
// builds park it at the bottom edge, free to drag.
TEST_P(PhiltroneBrewSetupBook, StartsWhereTheBuildPutsIt) {
  const BookStart& s = GetParam();
  Enter(s.release, false);
  EXPECT_EQ(N("book_x"), s.x);
  EXPECT_EQ(N("book_y"), s.y);
  EXPECT_EQ(N("tutorial_move_book"), s.locked);
  EXPECT_EQ(N("book_page"), 1);
}

INSTANTIATE_TEST_SUITE_P(PhiltroneBrewSetup, PhiltroneBrewSetupBook,
                         ::testing::Values(BookStart{true, 32, 16, 1},
                                           BookStart{false, 32, 254, 0}),
                         [](const auto& info) {
                           return std::string(info.param.release ? "Release" : "Debug");
                         });

}  // namespace
