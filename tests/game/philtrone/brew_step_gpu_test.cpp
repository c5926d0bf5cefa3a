// The brewing manager's step: the brew's clock, starting the brew on the timer, the
// storage, the decanter with its pour, the trash's slide and the hand's drop.
#include <gtest/gtest.h>

#include <string>

#include "core/value_ops.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "run/frame_step.h"
#include "support/builtin_call.h"
#include "support/philtrone_screen.h"

namespace {

using namespace philtrone;
using kvtest::Num;

// Points inside the station tiles of the brewing room: the storage at (64, 80) with its
// arrows on either side, the decanter at (64, 160) with its pour tile below, the trash at
// (368, 160); the timer around (240, 32); (460, 20) is over nothing.
constexpr double kStorage[2] = {80, 96}, kLeftArrow[2] = {48, 96}, kRightArrow[2] = {112, 96};
constexpr double kDecanter[2] = {80, 176}, kPour[2] = {80, 208}, kTrash[2] = {384, 176};
constexpr double kTimer[2] = {240, 32}, kAway[2] = {460, 20};

// Fixture for tests that drive the manager in two ways: whole frames through the harness for
// pointer and button input, and single calls of its step with a chosen frame time for the clock.
// Tests call Open first, as it sets the state the others take for granted.
class PhiltroneBrewStep : public kvtest::BrewScreen {
 protected:
  // Clears what would hold the stations back: the introduction is closed, the book is moved far
  // below the room and the pointer rests over nothing. The single frame lets the manager take this
  // in, and the sounds are cleared last so that a test sees only its own.
  void Open() {
    Enter();
    CloseIntro();
    Set("book_y", 1000.0);
    PointerTo(kAway[0], kAway[1]);
    Frames(1);
    ClearSounds();
  }
  // Leaves the button down after its frame, so a drag is Press, pointer moves, then ReleaseAt.
  // Each half gets a frame of its own because the manager reacts to the two separately.
  void Press(const double* at) {
    PointerTo(at[0], at[1]);
    game.Press();
    Frames(1);
  }
  void ReleaseAt(const double* at) {
    PointerTo(at[0], at[1]);
    game.Release();
    Frames(1);
  }
  // One step of the manager with this frame time, outside the frame loop.
  void StepWith(int64_t microseconds) {
    // DeltaTime is global, so the real value goes back after the call; otherwise frames run later
    // in the same test would count the made-up time.
    const int64_t saved = DeltaTime;
    DeltaTime = microseconds;
    game.CallScriptAs(Manager(), kvl_Object_o_BrewManager_Step_0);
    DeltaTime = saved;
  }
  // Builds the list to compare with Sounds(): sound ids in playing order, each paired with the 64
  // that these tests expect as its second value.
  std::vector<std::pair<int, double>> Played(std::initializer_list<int> sounds) {
    std::vector<std::pair<int, double>> out;
    for (int s : sounds) out.emplace_back(s, 64);
    return out;
  }
};

TEST_F(PhiltroneBrewStep, TheClockCountsWholeSecondsAndKeepsTheRest) {
  Open();
  Set("timer_started", 1.0);
  // 2.5 seconds take two whole seconds off the 60 and keep 500000 microseconds. Adding 499999
  // gives 999999, one short of a second, so the counter holds until the last single microsecond.
  StepWith(2500000);
  EXPECT_EQ(N("timer_counter"), 58);
  EXPECT_EQ(N("timer_accumulated"), 500000);
  StepWith(499999);
  EXPECT_EQ(N("timer_counter"), 58);
  StepWith(1);
  EXPECT_EQ(N("timer_counter"), 57);
  EXPECT_EQ(N("timer_accumulated"), 0);
}

TEST_F(PhiltroneBrewStep, TheGameOverComesWhenTheSixtyFirstSecondCompletes) {
  Open();
  Set("timer_started", 1.0);
  // Sixty full seconds bring the counter to 0 without ending the game. The end needs one more
  // completed second at 0, which the 999999 and 1 below make up in two parts.
  for (int s = 1; s <= 60; ++s) StepWith(1000000);
  EXPECT_EQ(N("timer_counter"), 0);
  EXPECT_EQ(Count(kGameover), 0);
  StepWith(999999);
  EXPECT_EQ(Count(kGameover), 0);
  StepWith(1);
  EXPECT_EQ(Count(kGameover), 1);
  EXPECT_EQ(N("timer_counter"), 0);
  // Three more completed seconds must neither add a second game-over object nor take the counter
  // below 0.
  StepWith(3000000);
  EXPECT_EQ(Count(kGameover), 1);
  const auto overs = game.Instances(kGameover);
  EXPECT_EQ(Num(game.Var(overs[0], "depth")), -199);
  // Gone meanwhile, the next completed second brings up another.
  DestroyAll(kGameover);
  StepWith(1000000);
  EXPECT_EQ(Count(kGameover), 1);
}

TEST_F(PhiltroneBrewStep, NoTimeIsCountedBeforeTheStartOrWhilePaused) {
  Open();
  // Time before the start is dropped, not saved up: the remainder stays 0 as well as the counter,
  // so a long wait cannot shorten the brew.
  StepWith(5000000);
  EXPECT_EQ(N("timer_accumulated"), 0);
  EXPECT_EQ(N("timer_counter"), 60);
  Set("timer_started", 1.0);
  Set("timer_pause", 1.0);
  StepWith(5000000);
  EXPECT_EQ(N("timer_accumulated"), 0);
  EXPECT_EQ(N("timer_counter"), 60);
}

TEST_F(PhiltroneBrewStep, TheBrewStartsOnTheReleaseOverTheTimerOnceTheBookWasRead) {
  Open();
  // A full click while tutorial_1 is still unset: the timer neither starts nor shows as hovered.
  Press(kTimer);
  ReleaseAt(kTimer);
  EXPECT_EQ(N("timer_started"), 0);
  EXPECT_EQ(N("timer_hovered"), 0);
  Set("tutorial_1", 1.0);
  Press(kTimer);
  EXPECT_EQ(N("timer_started"), 0);
  EXPECT_EQ(N("timer_hovered"), 1);
  ReleaseAt(kTimer);
  EXPECT_EQ(N("timer_started"), 1);
  // The accepted poisons are 16 to 19; 20 is what the variable holds while none is taken.
  EXPECT_GE(N("poison_taken"), 16);
  EXPECT_LE(N("poison_taken"), 19);
  EXPECT_EQ(Count(kSpeech), 1);  // the poison's symptoms
  // Once started the timer is not hovered any more.
  Frames(1);
  EXPECT_EQ(N("timer_hovered"), 0);
}

TEST_F(PhiltroneBrewStep, TheTimerAreaIsOpen) {
  Open();
  Set("tutorial_1", 1.0);
  struct Case {
    double x, y, hovered;
  };
  // The area reaches 16 pixels each way from (240, 32), with its borders outside: x 225 and 255
  // hover, 224 and 256 do not, and neither do y 16 and 48.
  for (const Case& c : {Case{225, 17, 1}, Case{255, 47, 1}, Case{224, 30, 0}, Case{256, 30, 0},
                        Case{240, 16, 0}, Case{240, 48, 0}}) {
    PointerTo(c.x, c.y);
    Frames(1);
    EXPECT_EQ(N("timer_hovered"), c.hovered) << c.x << "," << c.y;
  }
}

TEST_F(PhiltroneBrewStep, StartingEmptiesTheCauldronAndLeavesTheQueueAndTheDecanter) {
  Open();
  Set("tutorial_1", 1.0);
  Fill({"abab", "baba", "abab", "baba"});
  QueueAdd(9);  // the full cauldron keeps it waiting
  Set("decanter_ingredient", Value_Int64(3));
  Press(kTimer);
  // The start empties the cauldron in the step, after that frame's begin step has found the top
  // row full, so the 9 is still queued when checked.
  ReleaseAt(kTimer);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Num(Cell(c, r)), kNoone);
  EXPECT_EQ(Count(kBrewElement), 0);
  EXPECT_EQ(Queue(), std::vector<double>{9});
  EXPECT_EQ(N("decanter_ingredient"), 3);
}

struct Arrow {
  double start;
  const double* at;
  double result;
  int sound;
};

class PhiltroneBrewStepArrows : public PhiltroneBrewStep,
                                public ::testing::WithParamInterface<Arrow> {};

// The storage runs from 0 to 5: left from 0 gives 5 and right from 5 gives 0, while the inner
// cases move by one. The arrows must not pick anything up, so the hand stays at 20.
TEST_P(PhiltroneBrewStepArrows, TheStorageArrowsWrap) {
  const Arrow& a = GetParam();
  Open();
  Set("picker_ingredient", a.start);
  ClickAt(a.at[0], a.at[1]);
  EXPECT_EQ(N("picker_ingredient"), a.result);
  EXPECT_EQ(Sounds(), Played({a.sound}));
  EXPECT_EQ(N("object_held"), 20);
}

INSTANTIATE_TEST_SUITE_P(PhiltroneBrewStep, PhiltroneBrewStepArrows,
                         ::testing::Values(Arrow{0, kLeftArrow, 5, 0}, Arrow{3, kLeftArrow, 2, 0},
                                           Arrow{5, kRightArrow, 0, 5},
                                           Arrow{2, kRightArrow, 3, 5}),
                         [](const auto& info) {
                           // Compares addresses, not coordinates, which works because the
                           // parameters point at the same arrays. The starting value keeps the
                           // names unique, as in LeftFrom0 and LeftFrom3.
                           return std::string(info.param.at == kLeftArrow ? "Left" : "Right") +
                                  "From" + std::to_string(int(info.param.start));
                         });

TEST_F(PhiltroneBrewStep, AHeldItemWaitsOverTheBookAndDropsAtTheFirstOpenFrame) {
  Open();
  Set("picker_ingredient", 4.0);
  Set("book_x", 100.0);  // the book beside the storage
  Set("book_y", 150.0);
  Press(kStorage);
  EXPECT_EQ(N("object_held"), 4);
  EXPECT_EQ(N("object_held_origin"), 0);
  // The offset is the tile's corner minus the pointer, plus 2: 64 - 80 + 2 = -14, and likewise 80
  // - 96 + 2 = -14 for y.
  EXPECT_EQ(N("object_held_offx"), 64 - kStorage[0] + 2);
  EXPECT_EQ(N("object_held_offy"), 80 - kStorage[1] + 2);
  EXPECT_EQ(Sounds(), Played({3}));
  PointerTo(300, 200);  // on the book
  Frames(1);
  // Over the book the held item stays where it was last, at x 80, though the pointer is at 300.
  EXPECT_EQ(N("object_held_posx"), kStorage[0]);
  // Letting go over the book does not drop the item. The drop depends on the button being up in a
  // frame where the pointer is off the book, not on the moment of release.
  game.Release();
  Frames(2);
  EXPECT_EQ(N("object_held"), 4);
  PointerTo(kAway[0], kAway[1]);
  Frames(1);
  EXPECT_EQ(N("object_held"), 20);
  EXPECT_EQ(N("object_held_origin"), 6);
  // The storage's item is put where the hand let go, then glides home.
  EXPECT_EQ(N("picker_posx"), kAway[0] + 64 - kStorage[0] + 2);
  EXPECT_EQ(N("picker_posy"), kAway[1] + 80 - kStorage[1] + 2);
  EXPECT_EQ(N("picker_ingredient"), 4);
  Frames(30);
  EXPECT_EQ(N("picker_posx"), 64);
  EXPECT_EQ(N("picker_posy"), 80);
}

TEST_F(PhiltroneBrewStep, ADecanterItemPutBackFindsTheDecanterFull) {
  Open();
  Set("decanter_ingredient", Value_Int64(2));
  Press(kDecanter);
  EXPECT_EQ(N("object_held"), 2);
  EXPECT_EQ(N("object_held_origin"), 1);
  // The decanter keeps its ingredient while its item is in the hand, so putting the item back is
  // refused like any other deposit and nothing is lost.
  ReleaseAt(kDecanter);
  EXPECT_EQ(Logs(), std::vector<std::string>{"Decanter is not empty!"});
  EXPECT_EQ(Sounds(), Played({3, 4}));
  EXPECT_EQ(N("decanter_ingredient"), 2);
  EXPECT_EQ(N("object_held"), 20);
}

TEST_F(PhiltroneBrewStep, AStorageItemGoesIntoTheEmptyDecanter) {
  Open();
  Set("picker_ingredient", 3.0);
  Press(kStorage);
  PointerTo(kDecanter[0], kDecanter[1]);
  Frames(1);
  ReleaseAt(kDecanter);
  EXPECT_EQ(Logs(), std::vector<std::string>{"Ingredient type 3 deposited in decanter."});
  EXPECT_EQ(N("decanter_ingredient"), 3);
  EXPECT_EQ(N("decanter_posx"), kDecanter[0] + 64 - kStorage[0] + 2);
  // The essence list follows from decanter_ingredient, so a frame passes before it is read.
  Frames(1);
  const RValue list = V("decanter_list");
  ASSERT_EQ(list.Kind(), KIND_ARRAY);
  EXPECT_EQ(Num(kvtest::CallBuiltin("array_length", {list})), 4);
}

TEST_F(PhiltroneBrewStep, ThrowingTheDecantersItemAwayEmptiesIt) {
  Open();
  Set("decanter_ingredient", Value_Int64(2));
  Press(kDecanter);
  PointerTo(kTrash[0], kTrash[1]);
  Frames(1);
  ReleaseAt(kTrash);
  EXPECT_EQ(Logs(), std::vector<std::string>{"Ingredient type 2 destroyed."});
  EXPECT_EQ(N("trash_ingredient"), 2);
  EXPECT_EQ(N("decanter_ingredient"), 20);
  // The offset is again -14, so the slide starts at (370, 162), two pixels from the trash's corner
  // at (368, 160).
  EXPECT_EQ(N("trash_posx"), kTrash[0] + 64 - kDecanter[0] + 2);
  EXPECT_EQ(N("trash_posy"), kTrash[1] + 160 - kDecanter[1] + 2);
  Frames(1);
  EXPECT_EQ(N("decanter_list"), kNoone);
  // The slide ends on the trash's corner, and the trash is idle again.
  Frames(30);
  EXPECT_EQ(N("trash_ingredient"), 20);
  EXPECT_EQ(N("trash_posx"), 368);
}

TEST_F(PhiltroneBrewStep, ASecondThrowRestartsTheSlide) {
  Open();
  Press(kStorage);
  PointerTo(kTrash[0], kTrash[1]);
  Frames(1);
  ReleaseAt(kTrash);
  Frames(1);
  EXPECT_NE(N("trash_posx"), kTrash[0] - 14);
  Set("picker_ingredient", 1.0);
  Press(kStorage);
  // Moves aside and back so that the drop lands on x 370 once more; finding exactly that value
  // shows the slide began anew instead of going on from where the first had got to.
  PointerTo(kTrash[0] + 8, kTrash[1]);
  Frames(1);
  ReleaseAt(kTrash);  // back at the first drop point
  EXPECT_EQ(N("trash_ingredient"), 1);
  EXPECT_EQ(N("trash_posx"), kTrash[0] - 14);
}

TEST_F(PhiltroneBrewStep, APourQueuesTheEssencesWhenTheyFit) {
  Open();
  Set("decanter_ingredient", Value_Int64(3));  // 7, 7, 9, 9
  Frames(1);
  ClearSounds();
  ClickAt(kPour[0], kPour[1]);
  EXPECT_EQ(Sounds(), Played({1}));
  EXPECT_EQ(N("decanter_ingredient"), 20);
  EXPECT_EQ(N("decanter_list"), kNoone);
  // The first essence has entered the cauldron in the frame after the pour.
  EXPECT_EQ(Queue(), (std::vector<double>{7, 9, 9}));
}

TEST_F(PhiltroneBrewStep, APourThatDoesNotFitChangesNothing) {
  Open();
  // Three free cells, four essences.
  Fill({".a.a", "abab", "baba", "abab"});
  Set("decanter_ingredient", Value_Int64(3));
  Frames(1);
  ClearSounds();
  ClickAt(kPour[0], kPour[1]);
  // The same sound plays whether or not the pour succeeds, so only the log and the state tell the
  // two apart.
  EXPECT_EQ(Sounds(), Played({1}));
  EXPECT_EQ(Logs(), std::vector<std::string>{"Not enough space in the cauldron!"});
  // A pour is all or nothing: when refused, the item and its list stay and no essence is queued.
  EXPECT_EQ(N("decanter_ingredient"), 3);
  EXPECT_EQ(V("decanter_list").Kind(), KIND_ARRAY);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(PhiltroneBrewStep, APopupOrTheBookStopsTheStations) {
  Open();
  // No pop-up is created here; the variable alone is enough to close the stations.
  Set("antidode_ready", 100001.0);
  ClickAt(kStorage[0], kStorage[1]);
  EXPECT_EQ(N("object_held"), 20);
  EXPECT_TRUE(Sounds().empty());
  Set("antidode_ready", kNoone);
  Set("book_x", 32.0);
  Set("book_y", 60.0);
  ClickAt(kStorage[0], kStorage[1]);
  EXPECT_EQ(N("object_held"), 20);
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(PhiltroneBrewStep, TheRoomEndFreesTheThreeStructures) {
  Open();
  // The handles are copied before the room changes, so the checks do not need the manager to be
  // there afterwards.
  const RValue queue = V("cauldron_queue"), grid = V("cauldron"), stir = V("cauldron_stir_list");
  game.GoToRoom(3);
  Frames(1);
  ASSERT_EQ(game.Room(), 3);
  // ds_type_list 2, ds_type_grid 5.
  EXPECT_EQ(Num(kvtest::CallBuiltin("ds_exists", {queue, 2.0})), 0);
  // The type goes with each handle because lists and grids are numbered separately, so the same
  // number can name one of each.
  EXPECT_EQ(Num(kvtest::CallBuiltin("ds_exists", {stir, 2.0})), 0);
  EXPECT_EQ(Num(kvtest::CallBuiltin("ds_exists", {grid, 5.0})), 0);
}

}  // namespace
