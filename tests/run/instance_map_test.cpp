// The id map, the depth-sorted list and the resolution of object indices and ids.
#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "instance_fixture.h"

namespace {

using kvtest::EventTest;

std::string ErrorOf(int32_t value) {
  try {
    Instance_FindForId(value);
  } catch (const VXKVLException& e) {
    return e.what();
  }
  return "";
}

TEST_F(EventTest, IdsSharingABucketAreBothFound) {
  MakeObjects({{"a"}});
  CInstance* first = new CInstance(0, 0, 100000, 0, false);
  CInstance* second = new CInstance(0, 0, 100512, 0, false);
  InstanceIdMap_Insert(100000, first);
  InstanceIdMap_Insert(100512, second);
  EXPECT_EQ(&g_InstanceIdMap.BucketOf(100000), &g_InstanceIdMap.BucketOf(100512));
  EXPECT_EQ(InstanceIdMap_Find(100000), first);
  EXPECT_EQ(InstanceIdMap_Find(100512), second);
  EXPECT_EQ(InstanceIdMap_Find(101024), nullptr);
  EXPECT_EQ(InstanceIdMap_Find(-100000), nullptr);
  EXPECT_TRUE(InstanceIdMap_Remove(100000));
  EXPECT_FALSE(InstanceIdMap_Remove(100000));
  EXPECT_EQ(InstanceIdMap_Find(100512), second);
  EXPECT_TRUE(InstanceIdMap_Remove(100512));
  delete first;
  delete second;
}

// Random inserts (an id may be inserted twice), finds and removals of ids in dense runs
// and in patterns a game might use (strides of powers of two, far apart, negative),
// against a model in which the id's earliest remaining insert is found and removed, and
// in which an instance removed as itself takes only its own node, wherever it stands
// among the id's nodes (the first of them when it holds several). The values are a few
// instances entered many times, under one id or several, so that the node an instance
// carries and the nodes of further entries meet in every order.
TEST_F(EventTest, IdMapAgreesWithAModelForPatternedIds) {
  MakeObjects({{"a"}});
  std::vector<CInstance*> instances;
  for (int n = 0; n < 48; ++n) instances.push_back(new CInstance(0, 0, n, 0, false));
  const int32_t kStrides[] = {1, 3, 1024, 65536, 1 << 20, -7};
  for (int32_t stride : kStrides) {
    SCOPED_TRACE(stride);
    std::mt19937 random(uint32_t(stride) * 2654435761u);
    std::map<int32_t, std::deque<CInstance*>> model;
    auto value = [&](int n) { return instances[size_t(n) % instances.size()]; };
    auto idOf = [&](uint32_t k) { return int32_t(100000 + int64_t(k) * stride); };
    for (int step = 0; step < 6000; ++step) {
      const int32_t id = idOf(random() % 1500);
      const uint32_t what = random() % 10;
      if (what < 5) {
        InstanceIdMap_Insert(id, value(step));
        model[id].push_back(value(step));
      } else if (what < 8) {
        auto m = model.find(id);
        const bool present = m != model.end();
        ASSERT_EQ(InstanceIdMap_Remove(id), present) << id;
        if (present) {
          m->second.pop_front();
          if (m->second.empty()) model.erase(m);
        }
      } else if (what == 8) {
        auto m = model.find(id);
        if (m == model.end()) {
          ASSERT_FALSE(InstanceIdMap_Remove(id, value(step))) << id;
        } else {
          std::deque<CInstance*>& values = m->second;
          CInstance* const chosen = values[random() % values.size()];
          ASSERT_TRUE(InstanceIdMap_Remove(id, chosen)) << id;
          values.erase(std::find(values.begin(), values.end(), chosen));
          if (std::find(values.begin(), values.end(), chosen) == values.end()) {
            ASSERT_FALSE(InstanceIdMap_Remove(id, chosen)) << id;
          }
          if (values.empty()) model.erase(m);
        }
      }
      const int32_t probe = idOf(random() % 1500);
      auto m = model.find(probe);
      ASSERT_EQ(InstanceIdMap_Find(probe), m == model.end() ? nullptr : m->second.front()) << probe;
    }
    size_t nodes = 0;
    for (const auto& [id, values] : model) {
      ASSERT_EQ(InstanceIdMap_Find(id), values.front()) << id;
      nodes += values.size();
    }
    EXPECT_EQ(size_t(g_InstanceIdMap.count), nodes);
    for (auto& [id, values] : model)
      for (size_t n = 0; n < values.size(); ++n) ASSERT_TRUE(InstanceIdMap_Remove(id));
    EXPECT_EQ(g_InstanceIdMap.count, 0);
  }
  for (CInstance* i : instances) delete i;
}

// An instance freed while in the map takes the node it carries out of it: the ids that
// share its bucket, before and after it, are still found and walked in order, and an
// entry of its own id made by another instance stays.
TEST_F(EventTest, AnInstanceFreedWhileInTheIdMapLeavesIt) {
  MakeObjects({{"a"}});
  CInstance* before = new CInstance(0, 0, 100000, 0, false);
  CInstance* freed = new CInstance(0, 0, 100512, 0, false);
  CInstance* after = new CInstance(0, 0, 101024, 0, false);
  CInstance* sameId = new CInstance(0, 0, 100512, 0, false);
  for (CInstance* i : {before, freed, after, sameId}) InstanceIdMap_Insert(i->id, i);
  ASSERT_EQ(InstanceIdMap_Find(100512), freed);
  delete freed;
  EXPECT_EQ(g_InstanceIdMap.count, 3);
  EXPECT_EQ(InstanceIdMap_Find(100512), sameId);
  std::vector<CInstance*> walked;
  for (auto* n = g_InstanceIdMap.First(); n; n = g_InstanceIdMap.Next(n))
    walked.push_back(n->value);
  EXPECT_EQ(walked, (std::vector<CInstance*>{before, after, sameId}));
  // Taken out and entered again, an instance uses its own node once more.
  EXPECT_TRUE(InstanceIdMap_Remove(101024, after));
  InstanceIdMap_Insert(101024, after);
  EXPECT_TRUE(after->idNodeLinked);
  delete after;
  delete before;
  delete sameId;
  EXPECT_EQ(g_InstanceIdMap.count, 0);
  EXPECT_EQ(g_InstanceIdMap.First(), nullptr);
}

TEST_F(EventTest, DepthOrderKeepsInsertionOrderWithinADepth) {
  MakeObjects({{"a"}});
  CInstance* d10 = Make(0, 10);
  CInstance* d0 = Make(0, 0);
  CInstance* d5a = Make(0, 5);
  CInstance* d5b = Make(0, 5);
  std::vector<CInstance*> order;
  for (CInstance* i = room_.active.first; i; i = i->roomNext) order.push_back(i);
  EXPECT_EQ(order, (std::vector<CInstance*>{d0, d5a, d5b, d10}));
  EXPECT_EQ(room_.active.last, d10);
  EXPECT_EQ(room_.active.count, 4);

  // A new depth counts only once the instance is inserted again.
  d0->depth = 20;
  CInstance* d7 = Make(0, 7);
  EXPECT_EQ(d7->roomPrev, d5b);
  InstanceList_Remove(&room_.active, d0);
  InstanceList_InsertByDepth(&room_.active, d0);
  EXPECT_EQ(room_.active.first, d5a);
  EXPECT_EQ(room_.active.last, d0);
  EXPECT_EQ(Instance_GetSortedDepth(d0), 20.0f);
}

TEST_F(EventTest, FindForIdPrefersChangedInstancesAndSkipsDeadOnes) {
  MakeObjects({{"parent"}, {"child", 0}, {"other"}});
  CInstance* p = Make(0);
  CInstance* c = Make(1);
  CInstance* o = Make(2);
  EXPECT_EQ(Instance_FindForId(0), p);
  EXPECT_EQ(Instance_FindForId(1), c);
  p->instanceFlags |= kInstanceFlagDestroyed;
  EXPECT_EQ(Instance_FindForId(0), c);  // a descendant's instance counts
  p->instanceFlags = 0;

  // An instance changed into a descendant of 0 this step replaces the candidate.
  Instance_ChangeObject(o, 1);
  EXPECT_EQ(Instance_FindForId(0), o);
  EXPECT_EQ(Instance_FindForId(1), o);
  // The activation-changed list comes last and wins.
  Instance_AddToPendingList(kPendingActivationChanged, c);
  EXPECT_EQ(Instance_FindForId(0), c);

  // Ids are found even when deactivated; an object whose listed instances are all dead
  // raises, even when an instance changed into it this step.
  c->instanceFlags |= kInstanceFlagDeactivated;
  EXPECT_EQ(Instance_FindForId(c->id), c);
  c->instanceFlags = 0;
  Instance_CompletePendingObjectChanges();
  Instance_ClearPendingList(kPendingActivationChanged);
  p->instanceFlags |= kInstanceFlagDeactivated;
  c->instanceFlags |= kInstanceFlagDestroyed;
  o->instanceFlags |= kInstanceFlagDestroyed;
  CInstance* q = Make(2);
  Instance_ChangeObject(q, 0);
  EXPECT_EQ(ErrorOf(0), "Unable to find any instance for object index '0' name 'parent'");
  EXPECT_EQ(ErrorOf(-1), "Unable to find any instance for object index '-1' name '(null)'");
  EXPECT_EQ(ErrorOf(-4), "Unable to find any instance for object index '-4' name '(null)'");
  EXPECT_EQ(ErrorOf(99), "Unable to find any instance for object index '99' name '(null)'");
  EXPECT_EQ(ErrorOf(555555), "Unable to find any instance for object index '555555' name '(null)'");
}

TEST_F(EventTest, ObjectChangeCompletesAtTheEndOfTheStep) {
  MakeObjects({{"a"}, {"b"}});
  Object_FindByIndex(1)->depth = -3;
  Object_FindByIndex(1)->flags |= kObjectSolid | kObjectPersistent;
  Object_FindByIndex(1)->spriteIndex = 4;
  CInstance* x = Make(0, 0);
  CInstance* y = Make(0, 0);
  Instance_ChangeObject(y, 1);
  Instance_ChangeObject(y, 1);  // listed once
  EXPECT_EQ(Instance_PendingList(kPendingObjectChanged).count, 1);
  EXPECT_EQ(Instance_PendingList(kPendingDepthChanged).count, 1);
  EXPECT_EQ(y->object_index, 1);
  EXPECT_EQ(y->depth, -3.0f);
  EXPECT_EQ(y->sprite_index, 4);
  EXPECT_TRUE(y->instanceFlags & kInstanceFlagSolid);
  EXPECT_TRUE(y->instanceFlags & kInstanceFlagPersistent);
  EXPECT_TRUE(y->instanceFlags & kInstanceFlagObjectChanged);
  // Still in the old object's lists until the change completes.
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 2);
  EXPECT_EQ(Object_FindByIndex(1)->instances.count, 0);
  Instance_CompletePendingObjectChanges();
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(1)->instances.count, 1);
  EXPECT_FALSE(y->instanceFlags & kInstanceFlagObjectChanged);
  EXPECT_EQ(room_.active.first, y);  // re-sorted by its new depth
  EXPECT_EQ(room_.active.last, x);
}

TEST_F(EventTest, AnInstanceFreedMidChangeLeavesNoTrace) {
  MakeObjects({{"a"}, {"b"}});
  CInstance* y = Make(0);
  Instance_ChangeObject(y, 1);
  room_.RemoveInstance(y, true);
  EXPECT_EQ(Instance_PendingList(kPendingObjectChanged).count, 0);
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 0);
  EXPECT_EQ(Object_FindByIndex(0)->allInstances.count, 0);
  EXPECT_EQ(InstanceIdMap_Find(100001), nullptr);
}

TEST_F(EventTest, DeactivationRaisesTheReorganiseFlagsOnlyOnChange) {
  MakeObjects({{"a"}});
  CInstance* x = Make(0);
  g_RoomActiveListChanged = g_RoomDeactivatedListChanged = false;
  Instance_SetDeactivated(x, false);
  EXPECT_FALSE(g_RoomActiveListChanged);
  Instance_SetDeactivated(x, true);
  EXPECT_TRUE(x->instanceFlags & kInstanceFlagDeactivated);
  EXPECT_TRUE(g_RoomActiveListChanged && g_RoomDeactivatedListChanged);
  Instance_Unlink(x);
  EXPECT_EQ(x->object, nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 0);
}

TEST_F(EventTest, TimelineRecordIsMadeOnFirstUse) {
  MakeObjects({{"a"}});
  CInstance* x = Make(0);
  EXPECT_EQ(Instance_GetTimelinePosition(x), -1.0f);
  EXPECT_EQ(Instance_GetTimelineSpeed(x), -1.0f);
  Instance_SetTimelinePosition(x, 3);
  EXPECT_EQ(Instance_GetTimelinePosition(x), 3.0f);
  EXPECT_EQ(Instance_GetTimelineSpeed(x), 1.0f);
}

}  // namespace
