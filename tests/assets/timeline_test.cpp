// Timelines: the TMLN chunk, moments kept in step order, the searches and the table.
#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "assets/event.h"
#include "vm/code_object.h"

namespace {

using gamedata::GameDataWriter;

// Checks timelines as loaded from a file, as built by hand and as deleted from the global table. A
// timeline keeps its steps in ascending order with one event value per step, and both searches
// rely on that order. Deleting empties a slot without moving the later ones, so an index stays
// valid for as long as its timeline exists.
class TimelineTest : public kvtest::AssetTest {};

TEST_F(TimelineTest, ChunkRoundTrip) {
  GameDataWriter w;
  gamedata::WriteTimelines(
      w, {{.name = "tl_a", .moments = {{0, 4}, {30, 5}}}, {.present = false}, {.name = "tl_c"}});
  ASSERT_TRUE(LoadFile(w)) << Log();
  CTimeLine* t = TimeLine_Data(0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetMomentCount(), 2);
  EXPECT_EQ(t->GetMomentStep(1), 30);
  // For a moment from the file the event value is the address of a CEvent; a moment added with
  // AddMomentScript holds an odd number instead.
  auto* e = reinterpret_cast<CEvent*>(t->GetMomentEvent(1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code->codeIndex, 5);
  EXPECT_EQ(e->owner, 0);
  EXPECT_EQ(t->GetMomentStep(9), 0);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_EQ(TimeLine_Find("tl_c"), 2);
  // The absent entry still takes slot 1, and adding does not fill it: the new timeline goes to the
  // end, at 3.
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
  EXPECT_TRUE(TimeLine_Prepare());
}

TEST_F(TimelineTest, MomentsStayInStepOrder) {
  CTimeLine t;
  t.AddMomentScript(30, 1);
  t.AddMomentScript(10, 2);
  t.AddMomentScript(20, 3);
  EXPECT_EQ(t.steps, (std::vector<int32_t>{10, 20, 30}));
  // A script is stored as twice its index plus one, so script 2 reads as 5. It was added second
  // but sits first, as its step is the lowest.
  EXPECT_EQ(t.GetMomentEvent(0), 2u * 2 + 1);
  t.AddMomentScript(20, 9);  // a step that is there already: nothing
  EXPECT_EQ(t.GetMomentEvent(1), 3u * 2 + 1);
  t.SetMomentScript(20, 4);
  EXPECT_EQ(t.GetMomentEvent(1), 4u * 2 + 1);
  EXPECT_EQ(t.GetMomentCount(), 3);
  struct Case {
    double position;
    int first, last;
  } cases[] = {{25, 2, 1}, {31, 3, 2}, {5, 0, -1}, {10, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.FindMoment(c.position), c.first) << c.position;
    EXPECT_EQ(t.FindLastMomentAtOrBefore(c.position), c.last) << c.position;
  }
  // No moment lies exactly at 25, so nothing is removed.
  t.ClearMoment(25);
  EXPECT_EQ(t.GetMomentCount(), 3);
  t.ClearMoment(20);
  EXPECT_EQ(t.steps, (std::vector<int32_t>{10, 30}));
  t.Clear();
  EXPECT_EQ(t.FindMoment(0), 0);
  EXPECT_EQ(t.FindLastMomentAtOrBefore(0), -1);
}

TEST_F(TimelineTest, DeletingKeepsTheTableConsistent) {
  for (int i = 0; i < 3; ++i) TimeLine_Add();
  // Marks the last timeline, so that the checks after the deletion can tell it from a fresh one.
  TimeLine_Data(2)->AddMomentScript(5, 1);
  ASSERT_TRUE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(1));
  // The count covers slots, the emptied one included; only Timeline_CountUsed leaves it out.
  EXPECT_EQ(TimeLine_GetCount(), 3);
  EXPECT_EQ(Timeline_CountUsed(), 2);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  // Later timelines keep their index and are held once.
  EXPECT_NE(TimeLine_Data(0), TimeLine_Data(2));
  EXPECT_EQ(TimeLine_Data(2)->GetMomentCount(), 1);
  EXPECT_EQ(TimeLine_Find("__newtimeline2"), 2);
}

}  // namespace
