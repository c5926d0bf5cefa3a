// Per-event object lists and collision pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "asset_fixture.h"

namespace {

using gamedata::GameDataWriter;
using gamedata::ObjectSpec;

class EventListTest : public kvtest::AssetTest {
 protected:
  void LoadObjects(const std::vector<ObjectSpec>& objects, uint64_t features = 0) {
    GameDataWriter w;
    gamedata::HeaderSpec header;
    header.featureFlags = features;
    w.SetHeader(header);
    gamedata::WriteObjects(w, objects);
    ASSERT_TRUE(LoadFile(w)) << Log();
  }
  // With `farOneIn`, about one handler in that many has a sub-event far past the listed ones
  // (2^28 and up, or negative). Each record lists up to `mostEvents` handlers.
  void ListsMatchTheLookups(int count, int parentOneIn, int madeOneIn, uint32_t seed, int farOneIn,
                            int mostEvents);
  static std::vector<int32_t> List(int type, int sub) {
    const int32_t* o = ObjectLists_Objects(type, sub);
    return std::vector<int32_t>(o, o + ObjectLists_Count(type, sub));
  }
};

TEST_F(EventListTest, ListsHoldOwnAndInheritedHandlersInIndexOrder) {
  LoadObjects({{.name = "p", .events = {{3, 0, 1}, {8, 78, 2}, {9, 129, 3}, {8, 77, 4}}},
               {.name = "c", .parent = 0},
               {.name = "none"},
               {.name = "own", .events = {{3, 0, 5}}}});
  ObjectLists_Build();
  EXPECT_EQ(List(3, 0), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_TRUE(List(8, 78).empty());
  EXPECT_TRUE(List(9, 129).empty());
  EXPECT_EQ(List(8, 77), (std::vector<int32_t>{0, 1}));
  const int32_t capacity = g_EventObjectLists[3 * kEventSubCount].capacity;
  ObjectLists_Build();
  EXPECT_EQ(List(3, 0), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(g_EventObjectLists[3 * kEventSubCount].capacity, capacity);
}

TEST_F(EventListTest, CollisionPairsInPairMode) {
  std::vector<ObjectSpec> objects(6, ObjectSpec{.name = "o"});
  objects[2].events = {{4, 5, 1}};
  objects[5].events = {{4, 2, 2}};
  objects[4].events = {{4, 1, 3}};
  LoadObjects(objects, 1ull << 57);
  ObjectLists_Build();
  int32_t count;
  const CollisionPair* pairs = ObjectLists_CollisionPairs(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(pairs[0].first, 2);
  EXPECT_EQ(pairs[0].second, 5);
  EXPECT_EQ(pairs[1].first, 4);  // handled only by the larger index
  EXPECT_EQ(pairs[1].second, 1);
  EXPECT_TRUE(Object_FindByIndex(1)->flags & kObjectCollides);
  EXPECT_FALSE(Object_FindByIndex(3)->flags & kObjectCollides);
}

TEST_F(EventListTest, WithoutPairModeOnlyTheFlagsAreSet) {
  LoadObjects({{.name = "a", .events = {{4, 1, 1}, {4, 2, 2}}}, {.name = "b"}, {.present = false}});
  ObjectLists_Build();
  int32_t count;
  ObjectLists_CollisionPairs(&count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Object_FindByIndex(0)->flags & kObjectCollides);
  EXPECT_TRUE(Object_FindByIndex(1)->flags & kObjectCollides);
}

// Physics keeps pairs without the pair-mode flag; the physics object comes after objects
// whose handlers give pairs, so those are read again once it is found.
TEST_F(EventListTest, PhysicsKeepsPairsWithoutPairMode) {
  std::vector<ObjectSpec> objects(5, ObjectSpec{.name = "o"});
  objects[0].events = {{4, 2, 1}};
  objects[2].events = {{4, 0, 2}, {4, 1, 3}};
  objects[3].events = {{4, 9, 4}};  // past the last object: no pair
  objects[4].physics = true;
  LoadObjects(objects);
  ObjectLists_Build();
  int32_t count;
  const CollisionPair* pairs = ObjectLists_CollisionPairs(&count);
  std::vector<std::pair<int32_t, int32_t>> made;
  for (int32_t n = 0; n < count; ++n) made.push_back({pairs[n].first, pairs[n].second});
  EXPECT_EQ(made, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 1}}));
  EXPECT_EQ(pairs[1].firstObject, Object_FindByIndex(2));
  EXPECT_TRUE(Object_FindByIndex(1)->flags & kObjectCollides);
  EXPECT_FALSE(Object_FindByIndex(3)->flags & kObjectCollides);
  EXPECT_FALSE(Object_FindByIndex(4)->flags & kObjectCollides);
}

// Every list of a build, for objects with random parents and handlers, against the rule
// itself: each listed sub-event holds, ascending, the objects whose handler lookup finds
// one; the collision type and the types not built (11, 12) hold nothing; in pair mode
// each pair of objects joined by a collision handler is stored once, as it is first met
// going through (object, other object) ascending. The lists are built with every map
// still waiting for its first use, or with some made first; the larger table has more
// objects than the object table has buckets, long chains and collision handlers that
// name objects with descendants, and the last case handlers whose sub-events lie far past
// the listed ones among those inherited; the last records of up to 40 handlers, some of
// them listed twice.
TEST_F(EventListTest, ListsMatchTheHandlerLookupOfEveryObject) {
  struct Case {
    int objects, parentOneIn, madeOneIn;
    uint32_t seed;
    int farOneIn, mostEvents;
  };
  for (const Case& c : {Case{60, 3, 0, 7, 0, 5}, Case{700, 1, 5, 21, 0, 5},
                        Case{700, 1, 0, 33, 4, 5}, Case{300, 1, 0, 45, 0, 40}}) {
    SCOPED_TRACE(c.objects);
    SCOPED_TRACE(c.seed);
    ListsMatchTheLookups(c.objects, c.parentOneIn, c.madeOneIn, c.seed, c.farOneIn, c.mostEvents);
  }
}

void EventListTest::ListsMatchTheLookups(int count, int parentOneIn, int madeOneIn, uint32_t seed,
                                         int farOneIn, int mostEvents) {
  const int kTypes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 13, 14};
  const int kLast[] = {0, 0, 12, 16, 128, 128, 128, 77, 128, 128, 128, 0};
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<ObjectSpec> objects(size_t(count), ObjectSpec{.name = "o"});
  for (int i = 0; i < count; ++i) {
    if (i > 0 && next(uint32_t(parentOneIn)) == 0)
      objects[size_t(i)].parent = int32_t(next(uint32_t(i)));
    if (next(9) == 0) objects[size_t(i)].present = false;
    for (int e = int(next(uint32_t(mostEvents) + 1)); e > 0; --e) {
      const int t = int(next(13)) + 2;  // 2 to 14, 4 (collisions) and 11, 12 included
      int32_t sub = int32_t(next(140));
      if (farOneIn > 0 && next(uint32_t(farOneIn)) == 0)
        sub = next(2) ? int32_t((1u << 28) + next(3)) : -1 - int32_t(next(3));
      objects[size_t(i)].events.push_back({t, sub, -1});
    }
    if (count > 140 && next(8) == 0)
      objects[size_t(i)].events.push_back({4, int32_t(next(uint32_t(count))), -1});
  }
  LoadObjects(objects, 1ull << 57);
  if (madeOneIn > 0)
    for (int i = 0; i < count; ++i)
      if (next(uint32_t(madeOneIn)) == 0 && Object_FindByIndex(i)) Object_FindByIndex(i)->Events();
  ObjectLists_Build();
  for (int k = 0; k < 12; ++k) {
    for (int s = 0; s < kEventSubCount; ++s) {
      std::vector<int32_t> expected;
      for (int32_t i = 0; i < g_ObjectNextIndex && s <= kLast[k]; ++i) {
        CObject* o = Object_FindByIndex(i);
        if (o && o->GetEvent(kTypes[k], s)) expected.push_back(i);
      }
      EXPECT_EQ(List(kTypes[k], s), expected) << "type " << kTypes[k] << " sub " << s;
    }
  }
  for (int t : {4, 11, 12})
    for (int s = 0; s < kEventSubCount; ++s) EXPECT_EQ(ObjectLists_Count(t, s), 0);
  std::set<std::pair<int32_t, int32_t>> stored;
  std::vector<std::pair<int32_t, int32_t>> expected, pairs;
  // An object collides when it has a collision handler or another object has one against it.
  std::vector<bool> collides(size_t(g_ObjectNextIndex), false);
  for (int32_t i = 0; i < g_ObjectNextIndex; ++i) {
    CObject* o = Object_FindByIndex(i);
    for (int32_t j = 0; o && j < g_ObjectNextIndex; ++j) {
      if (!o->GetEvent(4, j)) continue;
      collides[size_t(i)] = collides[size_t(j)] = true;
      if (!stored.insert({std::min(i, j), std::max(i, j)}).second) continue;
      expected.push_back({i, j});
    }
  }
  for (int32_t i = 0; i < g_ObjectNextIndex; ++i) {
    CObject* o = Object_FindByIndex(i);
    if (!o) continue;
    EXPECT_EQ((o->flags & kObjectCollides) != 0, collides[size_t(i)]) << "object " << i;
  }
  int32_t made = 0;
  const CollisionPair* pair = ObjectLists_CollisionPairs(&made);
  for (int32_t n = 0; n < made; ++n) pairs.push_back({pair[n].first, pair[n].second});
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(pairs, expected);
  Object_Free();
  ObjectLists_Free();
}

}  // namespace
