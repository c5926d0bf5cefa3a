// Objects: the OBJT chunk through the writer, inheritance of handlers through parents,
// collision widening, parent changes at run time, deletion, and parent cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset_fixture.h"
#include "assets/event.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

using gamedata::EventSpec;
using gamedata::GameDataWriter;
using gamedata::ObjectSpec;

class ObjectTest : public kvtest::AssetTest {
 protected:
  bool LoadObjects(const std::vector<ObjectSpec>& objects, int version = 15) {
    GameDataWriter w;
    gamedata::HeaderSpec header;
    header.version = uint8_t(version);
    w.SetHeader(header);
    gamedata::WriteObjects(w, objects);
    return LoadFile(w);
  }
  static int Owner(int object, int type, int sub) {
    CEvent* e = Object_FindByIndex(object)->GetEvent(type, sub);
    return e ? e->owner : -1;
  }
  // Whether the map holds the entries of `want` in the same places.
  static testing::AssertionResult SameMap(const ObjectEventMap& got, const ObjectEventMap& want,
                                          int object) {
    auto differ = [&](const char* what, int32_t n) {
      return testing::AssertionFailure() << "object " << object << ": " << what << " at " << n;
    };
    // A map that never took an entry may not have made its table.
    if (got.count != want.count) return differ("count", -1);
    if (want.count == 0) return testing::AssertionSuccess();
    if (got.capacity != want.capacity) return differ("capacity", -1);
    for (int32_t n = 0; n < want.capacity; ++n) {
      if (got.entries[n].hash != want.entries[n].hash) return differ("hash", n);
      if (want.entries[n].hash == 0) continue;
      if (got.entries[n].key != want.entries[n].key) return differ("key", n);
      if (got.entries[n].value != want.entries[n].value) return differ("handler", n);
    }
    return testing::AssertionSuccess();
  }
  // A small linear congruential generator: next(n) is below n.
  struct Random {
    uint32_t seed;
    uint32_t operator()(uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
    }
  };
  // The objects in a random order (byRank) and the rank of each.
  template <typename Next>
  static void RandomRanks(int count, Next& next, std::vector<int>* rankOf,
                          std::vector<int>* byRank) {
    rankOf->assign(size_t(count), 0);
    byRank->resize(size_t(count));
    for (int i = 0; i < count; ++i) (*byRank)[size_t(i)] = i;
    for (int i = count - 1; i > 0; --i)
      std::swap((*byRank)[size_t(i)], (*byRank)[next(uint32_t(i + 1))]);
    for (int r = 0; r < count; ++r) (*rankOf)[size_t((*byRank)[size_t(r)])] = r;
  }
  // Loads the objects and checks that their maps, some made by a lookup in random order
  // (one in `oneIn`), the rest all at once, match entry for entry and in their order the maps
  // of a linking pass that makes them all at load. Returns the number of collision handlers
  // widened to another object's descendants.
  size_t MapsMatchALinkingPass(const std::vector<ObjectSpec>& objects, Random& next,
                               uint32_t oneIn) {
    const int kCount = int(objects.size());
    size_t widened = 0;
    [&] {
      ASSERT_TRUE(LoadObjects(objects)) << Log();

      auto exists = [&](int64_t key) {
        const int32_t k = int32_t(key);
        return k >= 0 && k < kCount && objects[size_t(k)].present;
      };
      std::vector<std::unique_ptr<ObjectEventMap>> want(kCount);
      for (int i = 0; i < kCount; ++i) {
        want[size_t(i)] = std::make_unique<ObjectEventMap>();
        if (!objects[size_t(i)].present) continue;
        const CObject* o = Object_FindByIndex(i);
        ObjectEventMap& m = *want[size_t(i)];
        for (int32_t n = 0; n < o->ownCount; ++n) {
          if (!m.entries) m.Init(CObject::kEventsCapacity);
          m.Insert(o->ownHandlers[n].key, o->ownHandlers[n].event);
        }
      }
      auto addMissing = [](ObjectEventMap& into, int64_t key, CEvent* e) {
        if (into.FindSlot(key) >= 0) return false;
        if (!into.entries) into.Init(CObject::kEventsCapacity);
        into.Insert(key, e);
        return true;
      };
      Object_ForEach([&](CObject* o) {
        if (o->index >= kCount) return;
        ObjectEventMap& into = *want[size_t(o->index)];
        for (int32_t p = o->parentIndex; p >= 0 && p < kCount && objects[size_t(p)].present;
             p = objects[size_t(p)].parent) {
          int32_t pos = 0;
          while (auto* e = want[size_t(p)]->GetNext(&pos, nullptr))
            addMissing(into, e->key, e->value);
        }
      });
      std::vector<bool> prepared(kCount, false);
      std::function<void(int)> prepare = [&](int i) {
        if (prepared[size_t(i)]) return;
        prepared[size_t(i)] = true;
        CObject* o = Object_FindByIndex(i);
        if (o->parent) prepare(o->parent->index);
        ObjectEventMap& m = *want[size_t(i)];
        std::function<void(CObject*, CEvent*)> widen = [&](CObject* other, CEvent* handler) {
          int32_t pos = 0;
          while (auto* c = other->Children().GetNext(&pos, nullptr))
            if (addMissing(m, Object_EventKey(4, c->key), handler)) widen(c->value, handler);
        };
        std::vector<std::pair<CObject*, CEvent*>> collected;
        int32_t pos = 0;
        int64_t key;
        while (auto* e = m.GetNext(&pos, &key))
          if (int32_t(key >> 32) == 4 && exists(key) &&
              Object_FindByIndex(int32_t(key))->Children().count)
            collected.push_back({Object_FindByIndex(int32_t(key)), e->value});
        for (auto& [other, handler] : collected) widen(other, handler);
        if (!o->parent) return;
        pos = 0;
        while (auto* e = want[size_t(o->parent->index)]->GetNext(&pos, &key))
          if (int32_t(key >> 32) == 4 && exists(key)) addMissing(m, key, e->value);
      };
      for (int i = 0; i < kCount; ++i)
        if (objects[size_t(i)].present) prepare(i);

      // Some maps made by a lookup, in random order; the rest all at once.
      std::vector<int> firstUse;
      for (int i = 0; i < kCount; ++i)
        if (objects[size_t(i)].present && next(oneIn) == 0) firstUse.push_back(i);
      for (size_t i = firstUse.size(); i > 1; --i)
        std::swap(firstUse[i - 1], firstUse[next(uint32_t(i))]);
      ASSERT_FALSE(firstUse.empty());
      EXPECT_FALSE(Object_FindByIndex(firstUse[0])->EventsMade());
      for (int i : firstUse) Object_FindByIndex(i)->GetEvent(3, 0);
      Object_MakeAllEvents();
      for (int i = 0; i < kCount; ++i) {
        if (!objects[size_t(i)].present) continue;
        const ObjectEventMap& w = *want[size_t(i)];
        CObject* o = Object_FindByIndex(i);
        ASSERT_TRUE(o->EventsMade());
        ASSERT_TRUE(SameMap(o->Events(), w, i));
        for (int32_t n = 0; n < w.capacity; ++n)
          if (w.entries[n].hash && int32_t(w.entries[n].key >> 32) == 4 &&
              w.entries[n].value->owner != i)
            ++widened;
      }
    }();
    return widened;
  }
  static int Code(int object, int type, int sub) {
    CEvent* e = Object_FindByIndex(object)->GetEvent(type, sub);
    return e && e->code ? e->code->codeIndex : -1;
  }
};

TEST_F(ObjectTest, RecordFieldsRoundTrip) {
  ASSERT_TRUE(LoadObjects({{.name = "obj_a",
                            .sprite = 3,
                            .visible = false,
                            .solid = true,
                            .persistent = true,
                            .depth = -20,
                            .mask = 7,
                            .physics = true,
                            .friction = 0.5f,
                            .kinematic = true,
                            .points = {{1, 2}, {3, 4}},
                            .events = {{.type = 0, .sub = 0, .code = 5}}},
                           {.present = false},
                           {.name = "obj_c", .sprite = int32_t(0x80000005u)}}))
      << Log();
  CObject* a = Object_FindByIndex(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "obj_a");
  EXPECT_EQ(a->spriteIndex, 3);
  EXPECT_EQ(a->maskIndex, 7);
  EXPECT_EQ(a->depth, -20);
  EXPECT_EQ(a->flags & ~kObjectCollisionsPrepared,
            kObjectSolid | kObjectPersistent | kObjectIndexable);
  EXPECT_TRUE(a->Physics().enabled);
  EXPECT_FLOAT_EQ(a->Physics().friction, 0.5f);
  EXPECT_TRUE(a->Physics().kinematic);
  ASSERT_EQ(a->Physics().points.size(), 2u);
  EXPECT_FLOAT_EQ(a->Physics().points[1].y, 4.0f);
  EXPECT_EQ(Code(0, 0, 0), 5);
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_EQ(Object_FindByIndex(2)->spriteIndex, 5);
  EXPECT_TRUE(g_ObjectSpriteMarker);
  // The internal object follows the loaded ones.
  EXPECT_EQ(g_ObjectInternalIndex, 3);
  EXPECT_STREQ(Object_GetName(3), "__VXInternalObject__3");
  EXPECT_EQ(Object_FindByName("obj_c"), 2);
  EXPECT_EQ(Object_FindByName("obj"), -1);
}

TEST_F(ObjectTest, PhysicsBlockByFormatVersion) {
  const std::vector<ObjectSpec> objects = {{.name = "p",
                                            .physics = true,
                                            .friction = 0.7f,
                                            .awake = false,
                                            .kinematic = true,
                                            .points = {{1, 1}},
                                            .events = {{.type = 3, .code = 1}}}};
  ASSERT_TRUE(LoadObjects(objects, 8)) << Log();
  CObject* o = Object_FindByIndex(0);
  EXPECT_TRUE(o->Physics().enabled);
  EXPECT_FLOAT_EQ(o->Physics().friction, 0.2f);
  EXPECT_TRUE(o->Physics().awake);
  EXPECT_FALSE(o->Physics().kinematic);
  EXPECT_EQ(Code(0, 3, 0), 1);
  ASSERT_TRUE(LoadObjects(objects, 5)) << Log();
  o = Object_FindByIndex(0);
  EXPECT_FALSE(o->Physics().enabled);
  EXPECT_TRUE(o->Physics().points.empty());
  EXPECT_EQ(Code(0, 3, 0), 1);
}

// An object with physics keeps every setting and point its record gives; one without keeps
// none (and no block for them), its shape still passed over to reach its handler lists.
TEST_F(ObjectTest, OnlyObjectsWithPhysicsKeepTheirSettings) {
  ASSERT_TRUE(LoadObjects(
      {{.name = "ball",
        .physics = true,
        .sensor = true,
        .shape = 1,
        .density = 2.5f,
        .restitution = 0.5f,
        .group = -4,
        .linearDamping = 0.25f,
        .angularDamping = 0.75f,
        .friction = 0.625f,
        .awake = false,
        .kinematic = true,
        .points = {{1, 2}, {3, 4}, {5, 6}},
        .events = {{.type = 3, .code = 1}}},
       {.name = "plain", .points = {{7, 8}, {9, 10}}, .events = {{.type = 0, .code = 2}}},
       {.name = "after", .events = {{.type = 3, .code = 3}}}}))
      << Log();
  const ObjectPhysics& ball = Object_FindByIndex(0)->Physics();
  EXPECT_TRUE(ball.enabled);
  EXPECT_TRUE(ball.sensor);
  EXPECT_EQ(ball.shape, 1);
  EXPECT_FLOAT_EQ(ball.density, 2.5f);
  EXPECT_FLOAT_EQ(ball.restitution, 0.5f);
  EXPECT_EQ(ball.group, -4);
  EXPECT_FLOAT_EQ(ball.linearDamping, 0.25f);
  EXPECT_FLOAT_EQ(ball.angularDamping, 0.75f);
  EXPECT_FLOAT_EQ(ball.friction, 0.625f);
  EXPECT_FALSE(ball.awake);
  EXPECT_TRUE(ball.kinematic);
  ASSERT_EQ(ball.points.size(), 3u);
  EXPECT_FLOAT_EQ(ball.points[2].x, 5.0f);
  EXPECT_FLOAT_EQ(ball.points[2].y, 6.0f);
  EXPECT_EQ(Code(0, 3, 0), 1);
  EXPECT_EQ(&Object_FindByIndex(1)->Physics(), &kObjectNoPhysics);
  EXPECT_EQ(Code(1, 0, 0), 2);
  EXPECT_EQ(&Object_FindByIndex(2)->Physics(), &kObjectNoPhysics);
  EXPECT_EQ(Code(2, 3, 0), 3);
}

TEST_F(ObjectTest, HandlersAreInheritedFromTheNearestAncestor) {
  // 0 grandparent (step, create), 1 parent (create), 2 child (draw).
  ASSERT_TRUE(LoadObjects({{.name = "g", .events = {{3, 0, 10}, {0, 0, 11}}},
                           {.name = "p", .parent = 0, .events = {{0, 0, 12}}},
                           {.name = "c", .parent = 1, .events = {{8, 0, 13}, {0, 0, 14}}},
                           {.name = "d", .parent = 1}}))
      << Log();
  EXPECT_EQ(Owner(2, 3, 0), 0);
  EXPECT_EQ(Code(2, 3, 0), 10);
  EXPECT_EQ(Owner(2, 0, 0), 2);
  EXPECT_EQ(Code(3, 0, 0), 12);
  EXPECT_EQ(Owner(3, 0, 0), 1);
  CObject* c = Object_FindByIndex(2);
  EXPECT_NE(c->GetOwnEvent(8, 0), nullptr);
  EXPECT_EQ(c->GetOwnEvent(3, 0), nullptr);
  EXPECT_TRUE(c->HasAncestor(0));
  EXPECT_FALSE(c->HasAncestor(2));
  EXPECT_EQ(Object_FindByIndex(0)->Children().count, 1);
}

// The handler maps of a load match, entry for entry and in their order, maps built by
// walking each object's whole chain of ancestors in the order of the object table, with
// parents of higher and lower index and more objects than the table has buckets.
TEST_F(ObjectTest, InheritedHandlersSitInTheOrderOfTheWholeChainWalk) {
  constexpr int kCount = 1300;
  Random next{12345u};
  // A parent always ranks lower than its child, so the chains have no cycle.
  std::vector<int> rankOf, byRank;
  RandomRanks(kCount, next, &rankOf, &byRank);
  const int32_t kTypes[] = {0, 2, 3, 5, 8};
  std::vector<ObjectSpec> objects(kCount);
  for (int i = 0; i < kCount; ++i) {
    ObjectSpec& o = objects[size_t(i)];
    o.name = "o" + std::to_string(i);
    const int rank = rankOf[size_t(i)];
    if (rank > 0 && next(5) != 0) o.parent = byRank[next(uint32_t(rank))];
    const uint32_t handlers = next(6);
    for (uint32_t k = 0; k < handlers; ++k)
      o.events.push_back({kTypes[next(5)], int32_t(next(12)), i * 10 + int32_t(k)});
  }
  ASSERT_TRUE(LoadObjects(objects)) << Log();

  std::vector<std::unique_ptr<ObjectEventMap>> expected(kCount);
  for (int i = 0; i < kCount; ++i) {
    expected[size_t(i)] = std::make_unique<ObjectEventMap>(8);
    CObject* o = Object_FindByIndex(i);
    for (int32_t type = 0; type < 9; ++type)
      for (const EventSpec& e : objects[size_t(i)].events)
        if (e.type == type)
          expected[size_t(i)]->Insert(Object_EventKey(type, e.sub), o->GetEvent(type, e.sub));
  }
  Object_ForEach([&](CObject* o) {
    if (o->index >= kCount) return;
    ObjectEventMap& into = *expected[size_t(o->index)];
    for (int32_t p = o->parentIndex; p >= 0; p = objects[size_t(p)].parent) {
      int32_t pos = 0;
      while (auto* e = expected[size_t(p)]->GetNext(&pos, nullptr))
        if (into.FindSlot(e->key) < 0) into.Insert(e->key, e->value);
    }
  });
  for (int i = 0; i < kCount; ++i)
    ASSERT_TRUE(SameMap(Object_FindByIndex(i)->Events(), *expected[size_t(i)], i));
}

// Maps made at first use, in any order and some only when every waiting map is made, match
// entry for entry and in their order the maps of a linking pass that makes them all at
// load: the record's handlers; each object's whole chain of ancestors in the order of the
// table, as the maps stand then; then by index, parents first, the collision handlers
// widened to every descendant of the other object and the parent's collision handlers for
// objects of the load (not the internal object made after it). Parents of higher and lower
// index, missing parents and objects, handlers a record lists twice, more objects than the
// table has buckets.
TEST_F(ObjectTest, MapsMadeAtFirstUseMatchThoseOfALinkingPassAtLoad) {
  constexpr int kCount = 1300;
  Random next{4242u};
  std::vector<int> rankOf, byRank;
  RandomRanks(kCount, next, &rankOf, &byRank);
  const int32_t kTypes[] = {0, 2, 3, 4, 4, 8};
  std::vector<ObjectSpec> objects(kCount);
  for (int i = 0; i < kCount; ++i) {
    ObjectSpec& o = objects[size_t(i)];
    o.name = "o" + std::to_string(i);
    o.present = next(40) != 0;
    const int rank = rankOf[size_t(i)];
    if (rank > 0 && next(4) != 0) o.parent = byRank[next(uint32_t(rank))];
    if (next(50) == 0) o.parent = kCount + 7;
    for (uint32_t k = next(6); k > 0; --k) {
      const int32_t type = kTypes[next(6)];
      // Collision handlers name objects, the internal one and some past it too.
      const int32_t sub = type == 4 ? int32_t(next(kCount + 3)) : int32_t(next(12));
      o.events.push_back({type, sub, i * 10 + int32_t(k)});
    }
  }
  EXPECT_GT(MapsMatchALinkingPass(objects, next, 3), 100u);
}

// The same with chains of objects by index, as large games hold them: made in index order,
// a child reads its parent's map just made. Chains of up to twelve, some children of an
// object of higher index (walked after its child), more than eight handlers an object
// (maps that grow), collision handlers against objects with descendants, and a few maps
// made first out of order.
TEST_F(ObjectTest, MapsOfChainsByIndexMatchThoseOfALinkingPassAtLoad) {
  constexpr int kCount = 1400;
  Random next{777u};
  std::vector<ObjectSpec> objects(kCount);
  for (int i = 0; i < kCount; ++i) {
    ObjectSpec& o = objects[size_t(i)];
    o.name = "c" + std::to_string(i);
    if (i % 12 != 0) o.parent = i - 1;
    // Now and then the chain goes on through the next object, the parent of both.
    if (i % 12 == 5 && i + 1 < kCount) o.parent = i + 1;
    if (i % 12 == 6) o.parent = i - 2;
    for (uint32_t k = 3 + next(9); k > 0; --k) {
      const int32_t type = int32_t(next(4)) * 2 + 1;  // 1, 3, 5, 7
      o.events.push_back({type, int32_t(next(10)), i * 20 + int32_t(k)});
    }
    if (next(4) == 0) o.events.push_back({4, int32_t(next(kCount)), i * 20});
  }
  EXPECT_GT(MapsMatchALinkingPass(objects, next, 40), 100u);
}

// A map first used after the table changed at run time holds what the load gave it: a
// parent's new parent, a deleted ancestor or a deleted descendant of the other object of a
// collision handler change only the maps the change itself changes, as when every map was
// made at load.
// A load's child maps, made at their first use, hold each child in the slot the linking
// walk of the table (bucket by bucket, 512 buckets, by index within one) would have given
// it: more objects than buckets, parents with many children, some maps asked for before
// others.
TEST_F(ObjectTest, ChildMapsMadeAtFirstUseMatchThoseOfTheLinkingWalk) {
  constexpr int kCount = 1500;
  Random next{977u};
  std::vector<ObjectSpec> objects(kCount);
  for (int i = 0; i < kCount; ++i) {
    ObjectSpec& o = objects[size_t(i)];
    o.name = "o" + std::to_string(i);
    o.present = next(30) != 0;
    // Parents among a few objects, so that some have dozens of children in many buckets.
    if (i > 0 && next(3) != 0)
      o.parent = int32_t(next(next(4) == 0 ? uint32_t(i) : uint32_t(std::min(i, 20))));
    if (next(60) == 0) o.parent = kCount + 3;
  }
  // No cycles: every parent comes before its child (a parent past the table is none).
  ASSERT_TRUE(LoadObjects(objects)) << Log();
  using ChildMap = CHashMap<int32_t, CObject*>;
  std::vector<std::unique_ptr<ChildMap>> want(kCount);
  for (int b = 0; b < 512; ++b) {
    for (int i = b; i < kCount; i += 512) {
      CObject* o = Object_FindByIndex(i);
      if (!o || o->parentIndex < 0 || !Object_FindByIndex(o->parentIndex)) continue;
      auto& map = want[size_t(o->parentIndex)];
      if (!map) {
        map = std::make_unique<ChildMap>();
        map->Init(CObject::kChildrenCapacity);
      }
      map->Insert(i, o);
    }
  }
  for (int k = 0; k < 40; ++k)
    if (CObject* o = Object_FindByIndex(int32_t(next(kCount)))) o->Children();
  for (int i = 0; i < kCount; ++i) {
    CObject* o = Object_FindByIndex(i);
    if (!o) continue;
    const ChildMap& got = o->Children();
    const ChildMap* w = want[size_t(i)].get();
    ASSERT_EQ(got.count, w ? w->count : 0) << "object " << i;
    if (!w) continue;
    ASSERT_EQ(got.capacity, w->capacity) << "object " << i;
    for (int32_t n = 0; n < w->capacity; ++n) {
      ASSERT_EQ(got.entries[n].hash, w->entries[n].hash) << "object " << i << " slot " << n;
      if (w->entries[n].hash == 0) continue;
      EXPECT_EQ(got.entries[n].key, w->entries[n].key) << "object " << i << " slot " << n;
      EXPECT_EQ(got.entries[n].value, w->entries[n].value) << "object " << i << " slot " << n;
    }
    if (o->parentIndex >= 0) {
      EXPECT_EQ(o->parent, Object_FindByIndex(o->parentIndex));
    }
  }
}

TEST_F(ObjectTest, MapsFirstUsedAfterTheTableChangedHoldWhatTheLoadGave) {
  // g (step 1) <- p <- c; q (step 2); a (collision with p, widened to c) <- b.
  const std::vector<ObjectSpec> objects = {
      {.name = "g", .events = {{3, 0, 1}}}, {.name = "p", .parent = 0},
      {.name = "c", .parent = 1},           {.name = "q", .events = {{3, 0, 2}}},
      {.name = "a", .events = {{4, 1, 3}}}, {.name = "b", .parent = 4}};
  struct Case {
    const char* what;
    std::function<void()> change;
    int object, type, sub, code;
  };
  const Case cases[] = {
      {"the child of a parent given a new parent", [] { Object_SetParentChecked(1, 3); }, 2, 3, 0,
       1},
      {"the parent given a new parent", [] { Object_SetParentChecked(1, 3); }, 1, 3, 0, 2},
      {"the child of a deleted ancestor", [] { ASSERT_TRUE(Object_Delete(0)); }, 2, 3, 0, -1},
      {"a widened handler for a deleted object", [] { ASSERT_TRUE(Object_Delete(2)); }, 5, 4, 2, 3},
      {"a handler inherited past an object added", [] { EXPECT_EQ(Object_CreateInternal(), 7); }, 5,
       4, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadObjects(objects)) << Log();
    c.change();
    EXPECT_EQ(Code(c.object, c.type, c.sub), c.code);
    Object_Free();
    ObjectLists_Free();
  }
}

// Instances kept outside the object's instance lists (a persistent room left behind, the
// deactivated ones, and one in no room at all, as the runner's script instances and the
// destroyed ones the collector has yet to free are) stop naming an object deleted
// meanwhile, so that using or freeing them later touches no freed definition; those of
// other objects keep theirs.
TEST_F(ObjectTest, DeletingAnObjectDetachesTheInstancesRoomsKeepAside) {
  ASSERT_TRUE(LoadObjects({{.name = "A"}, {.name = "B"}})) << Log();
  CObject* a = Object_FindByIndex(0);
  CObject* b = Object_FindByIndex(1);
  CInstance kept(0, 0, 100001, 0, false), asleep(0, 0, 100002, 0, false),
      other(0, 0, 100003, 1, false), loose(0, 0, 0, 0, false), looseOther(0, 0, 0, 1, false);
  kept.object = a;
  asleep.object = a;
  other.object = b;
  ASSERT_EQ(loose.object, a);
  ASSERT_EQ(looseOther.object, b);
  CRoom left, current;
  left.active = {&kept, &kept, 1, 0};
  current.deactivated = {&asleep, &other, 2, 0};
  asleep.roomNext = &other;
  CRoom* const savedRun = g_RunRoom;
  const std::vector<CRoom*> savedLive = g_LiveRooms;
  g_RunRoom = &current;
  g_LiveRooms = {&left, nullptr};
  ASSERT_TRUE(Object_Delete(0));
  EXPECT_EQ(kept.object, nullptr);
  EXPECT_EQ(asleep.object, nullptr);
  EXPECT_EQ(other.object, b);
  EXPECT_EQ(loose.object, nullptr);
  EXPECT_EQ(looseOther.object, b);
  g_RunRoom = savedRun;
  g_LiveRooms = savedLive;
  left.active = {};
  current.deactivated = {};
  asleep.roomNext = nullptr;
  // The instances left with their object must not reach it once the table is freed.
  other.object = nullptr;
  looseOther.object = nullptr;
  Object_Free();
  ObjectLists_Free();
}

// An instance a room lets go of while the collector owns the instances waits for the
// collector outside every list: it stops naming its object, so that deleting the object
// before the collector frees the instance leaves nothing pointing at the definition.
TEST_F(ObjectTest, AnInstanceLeftToTheCollectorNamesNoObject) {
  ASSERT_TRUE(LoadObjects({{.name = "A"}})) << Log();
  CObject* a = Object_FindByIndex(0);
  const RoomHooks savedHooks = g_RoomHooks;
  g_RoomHooks.CollectorOn = [] { return true; };
  g_RoomHooks.RemoveRoot = [](CInstance*) {};
  CInstance gone(0, 0, 100001, 0, false);
  gone.object = a;
  a->AddInstance(&gone);
  CRoom room;
  room.active = {&gone, &gone, 1, 0};
  room.RemoveInstance(&gone, true);
  EXPECT_EQ(gone.object, nullptr);
  EXPECT_EQ(gone.object_index, 0);
  EXPECT_EQ(a->instances.first, nullptr);
  ASSERT_TRUE(Object_Delete(0));
  g_RoomHooks = savedHooks;
  Object_Free();
  ObjectLists_Free();
}

TEST_F(ObjectTest, CollisionHandlersWidenToDescendantsOfTheOtherObject) {
  // A (0) collides with B (1); C (2) and E (4) are children of B, F (5) a child of C;
  // D (3) is a child of A. A has its own handler for E.
  ASSERT_TRUE(LoadObjects({{.name = "A", .events = {{4, 1, 20}, {4, 4, 21}}},
                           {.name = "B"},
                           {.name = "C", .parent = 1},
                           {.name = "D", .parent = 0},
                           {.name = "E", .parent = 1},
                           {.name = "F", .parent = 2}}))
      << Log();
  EXPECT_EQ(Code(0, 4, 2), 20);
  EXPECT_EQ(Code(0, 4, 5), 20);
  EXPECT_EQ(Code(0, 4, 4), 21);
  // The child of A inherits both the handler for B and the widened ones.
  EXPECT_EQ(Code(3, 4, 1), 20);
  EXPECT_EQ(Code(3, 4, 2), 20);
  EXPECT_EQ(Code(3, 4, 4), 21);
  EXPECT_EQ(Code(1, 4, 0), -1);
}

TEST_F(ObjectTest, ParentCycleInTheDataFailsTheLoad) {
  EXPECT_FALSE(LoadObjects({{.name = "a", .parent = 1, .events = {{3, 0, 1}}},
                            {.name = "b", .parent = 2},
                            {.name = "c", .parent = 0}}));
  EXPECT_NE(Faults().find("form a cycle"), std::string::npos) << Log();
  // The cycle is cut: walks up the chains end.
  EXPECT_FALSE(Object_FindByIndex(1)->HasAncestor(1));
}

// A load cuts one link of each cycle, that of the first object of the cycle the table
// walk meets whose own walk comes back to it; chains without a cycle, however long,
// load sound and keep every link.
TEST_F(ObjectTest, EachParentCycleLosesTheLinkOfItsFirstObjectInTableOrder) {
  struct Case {
    const char* what;
    std::vector<int32_t> parents;
    std::vector<int32_t> cut;  // objects whose parent link goes, none for a sound load
  };
  std::vector<int32_t> longChain(700);
  for (size_t i = 0; i < longChain.size(); ++i) longChain[i] = int32_t(i) - 1;
  const Case cases[] = {
      {"own parent", {0, -1}, {0}},
      {"three round", {1, 2, 0}, {0}},
      {"a tail into a cycle", {1, 2, 1}, {1}},
      {"two cycles", {1, 0, 3, 2, 2}, {0, 2}},
      {"a parent that is missing", {5, 0}, {}},
      {"a long chain past the buckets", longChain, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ObjectSpec> objects(c.parents.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      objects[i].name = "o" + std::to_string(i);
      objects[i].parent = c.parents[i];
    }
    output_.text.clear();
    EXPECT_EQ(LoadObjects(objects), c.cut.empty()) << Log();
    EXPECT_EQ(Faults().find("form a cycle") != std::string::npos, !c.cut.empty());
    for (size_t i = 0; i < objects.size(); ++i) {
      const bool cut = std::find(c.cut.begin(), c.cut.end(), int32_t(i)) != c.cut.end();
      EXPECT_EQ(Object_FindByIndex(int32_t(i))->parentIndex, cut ? -1 : c.parents[i])
          << "object " << i;
    }
    Object_Free();
    ObjectLists_Free();
  }
}

TEST_F(ObjectTest, SetParentAtRunTime) {
  ASSERT_TRUE(LoadObjects({{.name = "a", .events = {{3, 0, 1}}},
                           {.name = "b", .parent = 0},
                           {.name = "c", .events = {{2, 0, 2}}}}))
      << Log();
  Object_SetParentChecked(1, 1);  // itself: nothing
  EXPECT_EQ(Code(1, 3, 0), 1);
  EXPECT_THROW(Object_SetParentChecked(0, 1), VXKVLException);  // 1 descends from 0
  EXPECT_EQ(Object_FindByIndex(0)->parentIndex, -1);
  EXPECT_THROW(Object_SetParentChecked(1, 99), VXKVLException);
  EXPECT_EQ(Code(1, 3, 0), 1);
  Object_SetParentChecked(1, 2);
  EXPECT_EQ(Code(1, 3, 0), -1);
  EXPECT_EQ(Code(1, 2, 0), 2);
  EXPECT_EQ(ObjectLists_Count(2, 0), 2);
  Object_SetParentChecked(1, -1);
  EXPECT_EQ(Code(1, 2, 0), -1);
}

TEST_F(ObjectTest, AddedObjectsAreNamedByTheirIndex) {
  ASSERT_TRUE(LoadObjects(std::vector<ObjectSpec>(10, ObjectSpec{.name = "o"}))) << Log();
  EXPECT_EQ(Object_CreateInternal(), 11);
  EXPECT_EQ(Object_CreateInternal(), 12);
  EXPECT_STREQ(Object_GetName(12), "__VXInternalObject__12");
  EXPECT_EQ(Object_FindByName("__VXInternalObject__11"), 11);
}

// Records given back by deleted objects are taken by objects made later, and a load
// after the table was freed takes records again: every live object keeps a record of its
// own with its own fields.
TEST_F(ObjectTest, ObjectRecordsAreDistinctWhenDeletedRecordsAreTakenAgain) {
  constexpr int kObjects = 3000;
  std::vector<ObjectSpec> specs(kObjects);
  for (int i = 0; i < kObjects; ++i) specs[size_t(i)].name = "o" + std::to_string(i);
  auto distinct = [&](bool deleted) {
    std::vector<const CObject*> live;
    for (int32_t i = 0; i < g_ObjectNextIndex; ++i) {
      const CObject* o = Object_FindByIndex(i);
      if (deleted && i < kObjects && i % 3 == 0) {
        EXPECT_EQ(o, nullptr) << i;
        continue;
      }
      if (!o) {
        ADD_FAILURE() << "no object " << i;
        continue;
      }
      EXPECT_EQ(o->index, i);
      EXPECT_EQ(o->name, i < kObjects ? "o" + std::to_string(i)
                                      : "__VXInternalObject__" + std::to_string(i));
      live.push_back(o);
    }
    std::sort(live.begin(), live.end());
    for (size_t k = 1; k < live.size(); ++k)
      EXPECT_GE(reinterpret_cast<uintptr_t>(live[k]) - reinterpret_cast<uintptr_t>(live[k - 1]),
                sizeof(CObject));
    return live.size();
  };
  ASSERT_TRUE(LoadObjects(specs)) << Log();
  for (int i = 0; i < kObjects; i += 3) ASSERT_TRUE(Object_Delete(i));
  for (int n = 0; n < kObjects / 2; ++n) Object_CreateInternal();
  EXPECT_EQ(distinct(true), size_t(kObjects - kObjects / 3 + 1 + kObjects / 2));
  Object_Free();
  ASSERT_TRUE(LoadObjects(specs)) << Log();
  EXPECT_EQ(distinct(false), size_t(kObjects + 1));
}

// A load takes the table's nodes in one block of its own: freeing the table gives back
// all it took, whatever the table came to hold besides (objects deleted,
// nodes a caller inserted, a second node for a loaded index), and lookups meanwhile find
// the objects the changes left.
TEST_F(ObjectTest, FreeingTheTableGivesBackWhatALoadTookWhateverItCameToHold) {
  constexpr int kObjects = 20000;  // more than the table's 512 buckets many times over
  std::vector<ObjectSpec> specs(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    specs[size_t(i)].name = "o" + std::to_string(i);
    specs[size_t(i)].parent = i % 4 ? i - 1 : -1;
    specs[size_t(i)].events = {{3, 0, -1}, {2, i % 12, -1}};
  }
  auto own = [](int32_t index, const char* name) {
    auto* o = new CObject;
    o->index = index;
    o->name = name;
    g_ObjectHash->Insert(index, o);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    int32_t index;  // looked up after the change
    const char* name;
  };
  const Case cases[] = {
      {"nothing", [] {}, 7, "o7"},
      {"loaded objects deleted",
       [] {
         for (int i = 1; i < kObjects; i += 97) ASSERT_TRUE(Object_Delete(i));
       },
       98, nullptr},
      {"a node of a new index", [&] { own(kObjects + 5, "extra"); }, kObjects + 5, "extra"},
      {"a second node for a loaded index", [&] { own(3, "second"); }, 3, "o3"},
      {"a loaded object deleted, a node in its place",
       [&] {
         ASSERT_TRUE(Object_Delete(11));
         own(11, "again");
       },
       11, "again"},
  };
  // A delete rebuilds the event lists, which are freed on their own.
  auto freeAll = [] {
    Object_Free();
    ObjectLists_Free();
  };
  ASSERT_TRUE(LoadObjects(specs)) << Log();
  freeAll();
  const int64_t heapBlocks = MemoryManager_HeapBlockCount();
  const int64_t poolBytes = MemoryManager_PoolBytesInUse();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadObjects(specs)) << Log();
    c.change();
    const CObject* found = Object_FindByIndex(c.index);
    if (c.name) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->name, c.name);
    } else {
      EXPECT_EQ(found, nullptr);
    }
    EXPECT_EQ(Object_GetName(kObjects - 1), "o" + std::to_string(kObjects - 1));
    freeAll();
    EXPECT_EQ(MemoryManager_HeapBlockCount(), heapBlocks);
    EXPECT_EQ(MemoryManager_PoolBytesInUse(), poolBytes);
    EXPECT_FALSE(MemoryManager_IsCorrupted());
  }
}

TEST_F(ObjectTest, DeletingAnObjectDetachesItsInstancesAndItsHandlers) {
  ASSERT_TRUE(LoadObjects({{.name = "a", .events = {{3, 0, 1}}},
                           {.name = "b", .parent = 0},
                           {.name = "c", .parent = 0, .events = {{3, 0, 2}}}}))
      << Log();
  auto* inst = new CInstance(0, 0, 100001, 0, true);
  auto* child = new CInstance(0, 0, 100002, 1, true);
  // One outside the object's lists, as the self of code outside any room is.
  auto* unlisted = new CInstance(0, 0, 0, 0, false);
  ASSERT_EQ(unlisted->object, Object_FindByIndex(0));
  EXPECT_EQ(Object_FindByIndex(0)->allInstances.count, 2);
  ASSERT_TRUE(Object_Delete(0));
  EXPECT_EQ(inst->object, nullptr);
  EXPECT_EQ(inst->object_index, 0);
  EXPECT_EQ(unlisted->object, nullptr);
  delete unlisted;
  EXPECT_EQ(Object_FindByIndex(1)->parent, nullptr);
  EXPECT_EQ(Object_FindByIndex(1)->GetEvent(3, 0), nullptr);
  EXPECT_EQ(Code(2, 3, 0), 2);
  EXPECT_EQ(Object_FindByIndex(1)->allInstances.count, 1);
  EXPECT_FALSE(Object_Delete(0));
  delete inst;
  delete child;
  EXPECT_EQ(Object_FindByIndex(1)->instances.count, 0);
}

}  // namespace

namespace {

class ObjectBuiltinsTest : public kvtest::AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    gamedata::GameDataWriter w;
    gamedata::WriteObjects(w, {{.name = "a", .sprite = 4, .solid = true, .events = {{3, 0, 1}}},
                               {.name = "b", .parent = 0}});
    ASSERT_TRUE(LoadFile(w)) << Log();
    Code_Function_FreeAll();
    Resource_InitFunctions();
    ObjectLists_Build();
  }
  void TearDown() override {
    Code_Function_FreeAll();
    AssetTest::TearDown();
  }
  static RValue Call(const char* name, std::vector<RValue> args) {
    for (int i = 0; i < Code_Function_GetCount(); ++i) {
      BuiltinFunctionRecord* r = Code_Function_GetRecord(i);
      if (std::string(r->name) != name) continue;
      RValue result = -99.0;
      r->routine(result, nullptr, nullptr, int(args.size()), args.data());
      return result;
    }
    ADD_FAILURE() << name;
    return RValue();
  }
};

TEST_F(ObjectBuiltinsTest, GettersSettersAndMissingObjects) {
  struct Case {
    const char* name;
    double object, expected;
  } cases[] = {{"object_exists", 0, 1},     {"object_exists", 9, 0},
               {"object_get_sprite", 0, 4}, {"object_get_sprite", 9, -1},
               {"object_get_solid", 0, 1},  {"object_get_visible", 9, 0},
               {"object_get_parent", 1, 0}, {"object_get_mask", 9, -1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Call(c.name, {c.object}).val, c.expected) << c.name;
  RValue name = Call("object_get_name", {9.0});
  EXPECT_STREQ(RValue_GetString(&name), "<undefined>");
  EXPECT_DOUBLE_EQ(Call("object_is_ancestor", {1.0, 0.0}).val, 1);
  EXPECT_DOUBLE_EQ(Call("object_is_ancestor", {1.0, 1.0}).val, 0);
  Call("object_set_solid", {0.0, 0.0});
  EXPECT_DOUBLE_EQ(Call("object_get_solid", {0.0}).val, 0);
  EXPECT_DOUBLE_EQ(Call("object_set_sprite", {9.0, 1.0}).val, -99);
  EXPECT_THROW(Call("object_delete", {9.0}), VXKVLException);
}

TEST_F(ObjectBuiltinsTest, EventClearKeepsTheHandlerAndRebuildsTheLists) {
  EXPECT_EQ(ObjectLists_Count(3, 0), 2);
  Call("object_event_clear", {1.0, 3.0, 0.0});  // inherited: not b's own
  EXPECT_NE(Object_FindByIndex(0)->GetEvent(3, 0)->code, nullptr);
  Call("object_event_clear", {0.0, 3.0, 0.0});
  CEvent* e = Object_FindByIndex(0)->GetEvent(3, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, nullptr);
  EXPECT_EQ(ObjectLists_Count(3, 0), 2);
}

}  // namespace
