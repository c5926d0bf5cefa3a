// Layers and elements: ids, ordering, depth changes, placement, removal and lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/instance.h"

namespace {

// Exercises layers and elements in one room, which is also the running room. Tests make layers,
// file elements or instances on them, and check the resulting lists, ids and counts. Instances
// come from a helper that registers them by id and keeps them until the test ends. The element
// pools, the instance id map and the destroy hook are global, so what a test changes there has to
// be put back.
class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    RoomLayers_InitPools();
    g_RunRoom = &room_;
  }
  // Layers go while the instances their elements point at still exist, and before the pools are
  // freed. Each instance leaves the id map before it is deleted, or the map would keep a dead
  // pointer.
  void TearDown() override {
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    for (CInstance* i : instances_) {
      InstanceIdMap_Remove(i->id);
      delete i;
    }
    g_RunRoom = nullptr;
    g_LayerTargetRoom = -1;
    g_NewerRuntime = savedNewer_;
  }
  // Makes an instance that can be found by id but is not on a layer yet; the test files it. The
  // fixture owns it.
  CInstance* Instance(int32_t id, float depth, bool deactivated = false) {
    auto* i = new CInstance(0, 0, id, 0, false);
    i->depth = depth;
    if (deactivated) i->instanceFlags |= kInstanceDeactivated | kInstanceInDeactivatedList;
    InstanceIdMap_Insert(id, i);
    instances_.push_back(i);
    return i;
  }
  std::vector<int32_t> Depths() {
    std::vector<int32_t> d;
    for (CLayer* l = RoomLayers_Set(&room_)->first; l; l = l->next) d.push_back(l->depth);
    return d;
  }
  // Types come back as plain numbers: 2 is an instance element and 4 a sprite.
  std::vector<int32_t> Kinds(CLayer* l) {
    std::vector<int32_t> k;
    for (CLayerElementBase* e = l->elements.first; e; e = e->next) k.push_back(e->type);
    return k;
  }
  // A room may have no layer set at all, which counts as 0 layers.
  int32_t LayerCount() {
    return RoomLayers_Existing(&room_) ? RoomLayers_Existing(&room_)->count : 0;
  }

  CRoom room_;
  std::vector<CInstance*> instances_;
  bool savedNewer_ = false;
};

TEST_F(LayersTest, NewLayerIdsFollowTheCounterAndTheFloor) {
  CLayer* a = RoomLayers_CreateLayer(&room_, 0, nullptr);
  CLayer* b = RoomLayers_CreateLayer(&room_, 0, nullptr);
  EXPECT_EQ(b->id, a->id + 1);
  // Room data with ids up to 40 above the counter raises the floor.
  RoomLayers_SetMinLayerID(b->id + 40);
  CLayer* c = RoomLayers_CreateLayer(&room_, 0, nullptr);
  CLayer* d = RoomLayers_CreateLayer(&room_, 0, nullptr);
  // The next id is one past the floor and the counter goes on from there: with b at 5 the floor is
  // 45, c gets 46 and d gets 47.
  EXPECT_EQ(c->id, b->id + 41);
  EXPECT_EQ(d->id, b->id + 42);
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, c->id), c);
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, -5), nullptr);
  EXPECT_EQ(RoomLayers_GetLayerByID(nullptr, c->id), nullptr);
}

TEST_F(LayersTest, ANewLayerGoesBehindLayersOfTheSameDepth) {
  CLayer* older = RoomLayers_CreateLayer(&room_, 10, "older");
  RoomLayers_CreateLayer(&room_, 20, nullptr);
  RoomLayers_CreateLayer(&room_, -5, nullptr);
  CLayer* newer = RoomLayers_CreateLayer(&room_, 10, "newer");
  EXPECT_EQ(Depths(), (std::vector<int32_t>{-5, 10, 10, 20}));
  EXPECT_EQ(older->next, newer);
  EXPECT_EQ(RoomLayers_GetLayerAtDepth(&room_, 10, false), older);
  // The last argument asks for dynamic layers only, and both layers at depth 10 are plain ones.
  EXPECT_EQ(RoomLayers_GetLayerAtDepth(&room_, 10, true), nullptr);
  EXPECT_EQ(RoomLayers_GetLayerAtDepth(&room_, 15, false), nullptr);
}

TEST_F(LayersTest, NamesAreFoundWithoutRegardToCase) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "background");
  // A layer without a name must not upset the search, nor be the answer to a null name.
  RoomLayers_CreateLayer(&room_, 0, nullptr);
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "Background"), l);
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "BACKGROUND"), l);
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "back"), nullptr);
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, nullptr), nullptr);
  RoomLayers_SetLayerName(l, "Front");
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "front"), l);
  EXPECT_EQ(RoomLayers_GetLayerByName(&room_, "background"), nullptr);
}

// Moves a layer from depth 100 to 110, where another one stands. The two become one only when both
// are dynamic and merging is asked for; otherwise all three layers stay.
TEST_F(LayersTest, DepthChangesReorderAndMergeOnlyTwoDynamicLayers) {
  struct Case {
    bool movingDynamic, partnerDynamic, merge;
    int32_t layersAfter;
  };
  for (const Case& c : {Case{true, true, true, 2}, Case{true, true, false, 3},
                        Case{true, false, true, 3}, Case{false, true, true, 3}}) {
    SCOPED_TRACE(testing::Message() << c.movingDynamic << c.partnerDynamic << c.merge);
    RoomLayers_DestroyAllLayers(&room_);
    CLayer* moving = c.movingDynamic ? RoomLayers_CreateDynamicLayer(&room_, 100)
                                     : RoomLayers_CreateLayer(&room_, 100, nullptr);
    CLayer* partner = c.partnerDynamic ? RoomLayers_CreateDynamicLayer(&room_, 110)
                                       : RoomLayers_CreateLayer(&room_, 110, nullptr);
    RoomLayers_CreateLayer(&room_, 200, nullptr);
    RoomLayers_AddElement(&room_, moving, RoomLayers_NewElement(kLayerElementSprite), false);
    RoomLayers_AddElement(&room_, partner, RoomLayers_NewElement(kLayerElementTile), false);
    // Kept aside because a merge removes the moving layer, and its pointer must not be used after
    // that.
    const int32_t movingId = moving->id;
    RoomLayers_SetLayerDepth(&room_, moving, 110, c.merge);
    EXPECT_EQ(LayerCount(), c.layersAfter);
    if (c.layersAfter == 2) {
      EXPECT_EQ(RoomLayers_GetLayerByID(&room_, movingId), nullptr);
      // The sprite goes behind the tile already there, and its owner pointer has to change to the
      // surviving layer.
      EXPECT_EQ(Kinds(partner), (std::vector<int32_t>{kLayerElementTile, kLayerElementSprite}));
      EXPECT_EQ(partner->elements.last->layer, partner);
    } else {
      // The deepened layer stands behind every layer of its new depth.
      EXPECT_EQ(partner->next, moving);
      EXPECT_EQ(Depths(), (std::vector<int32_t>{110, 110, 200}));
    }
  }
}

TEST_F(LayersTest, AShallowerLayerMovesInFrontOfItsNewDepth) {
  CLayer* a = RoomLayers_CreateLayer(&room_, 10, nullptr);
  CLayer* b = RoomLayers_CreateLayer(&room_, 20, nullptr);
  CLayer* c = RoomLayers_CreateLayer(&room_, 30, nullptr);
  // Coming from behind, c lands in front of a at the same depth, where a new layer would go behind
  // it. Merging is asked for, but these plain layers stay apart.
  RoomLayers_SetLayerDepth(&room_, c, 10, true);
  EXPECT_EQ(RoomLayers_Set(&room_)->first, c);
  EXPECT_EQ(c->next, a);
  RoomLayers_SetLayerDepth(&room_, a, 15, true);  // already in place
  EXPECT_EQ(Depths(), (std::vector<int32_t>{10, 15, 20}));
  EXPECT_EQ(a->next, b);
}

TEST_F(LayersTest, ElementsFollowActiveInstancesAndPrecedeDeactivatedOnes) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100001, 0));
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100002, 0));
  RoomLayers_AddInstanceToLayer(&room_, l, Instance(100003, 0, true));
  auto* first = RoomLayers_NewElement(kLayerElementSprite);
  RoomLayers_AddElement(&room_, l, first, false);
  // Active instances are added at the front, so the list was 100002, 100001, 100003. The sprite
  // goes between the active ones and the deactivated one.
  EXPECT_EQ(Kinds(l), (std::vector<int32_t>{2, 2, 4, 2}));
  auto* second = RoomLayers_NewElement(kLayerElementSprite);
  RoomLayers_AddElement(&room_, l, second, false);
  // The newer sprite stands in front of the older one, but still behind the active instances.
  EXPECT_EQ(first->prev, second);
  EXPECT_EQ(Kinds(l), (std::vector<int32_t>{2, 2, 4, 4, 2}));
  // An empty layer simply takes the element; a non-instance first goes in front.
  CLayer* empty = RoomLayers_CreateLayer(&room_, 5, nullptr);
  auto* tile = RoomLayers_NewElement(kLayerElementTile);
  RoomLayers_AddElement(&room_, empty, tile, false);
  auto* bg = RoomLayers_NewElement(kLayerElementParticle);
  RoomLayers_AddElement(&room_, empty, bg, false);
  EXPECT_EQ(empty->elements.first, bg);
  EXPECT_EQ(empty->elements.count, 2);
}

TEST_F(LayersTest, ElementLookupsAndRemovalOfTheLastElementOfADynamicLayer) {
  for (bool drop : {true, false}) {
    SCOPED_TRACE(drop);
    CLayer* l = RoomLayers_CreateDynamicLayer(&room_, 50);
    const int32_t layerId = l->id;
    auto* e = RoomLayers_NewElement(kLayerElementSprite);
    const int32_t id = RoomLayers_AddElement(&room_, l, e, false);
    ASSERT_GE(id, 0);
    CLayer* owner = nullptr;
    EXPECT_EQ(RoomLayers_GetElementByID(&room_, id, &owner), e);
    EXPECT_EQ(owner, l);
    EXPECT_EQ(RoomLayers_GetElementByID(&room_, id, nullptr), e);  // from the cache
    // With drop set, a dynamic layer goes together with its last element; without it the empty
    // layer stays. Either way the cached lookup must be forgotten, or the next one would answer an
    // element that is gone.
    RoomLayers_RemoveElementByID(&room_, id, drop, false);
    EXPECT_EQ(RoomLayers_GetElementByID(&room_, id, &owner), nullptr);
    // A miss also clears owner, which still held the layer from the lookup above.
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(RoomLayers_GetLayerByID(&room_, layerId) != nullptr, !drop);
    if (!drop) {
      EXPECT_EQ(RoomLayers_GetLayerByID(&room_, layerId)->elements.count, 0);
    }
  }
  EXPECT_EQ(RoomLayers_AddElement(&room_, nullptr, RoomLayers_NewElement(4), false), -1);
  // There is no layer at depth 77 and the last argument forbids making one, so the add answers -1.
  // With true, as below, a dynamic layer is made for the element.
  EXPECT_EQ(RoomLayers_AddElementAtDepth(&room_, 77, RoomLayers_NewElement(4), false, false), -1);
  const int32_t id =
      RoomLayers_AddElementAtDepth(&room_, 77, RoomLayers_NewElement(4), false, true);
  CLayer* made = nullptr;
  RoomLayers_GetElementByID(&room_, id, &made);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->dynamic);
  EXPECT_EQ(made->depth, 77);
}

TEST_F(LayersTest, PoolsHandOutReturnedRecordsFirstAndResetThem) {
  auto* s = static_cast<CLayerSpriteElement*>(RoomLayers_NewElement(kLayerElementSprite));
  s->sprite = 9;
  s->imageSpeed = 4;
  RoomLayers_FreeElement(s);
  auto* again = static_cast<CLayerSpriteElement*>(RoomLayers_NewElement(kLayerElementSprite));
  // The record returned last is handed out first, with its fields back at their defaults, so the 9
  // and the 4 set above are gone.
  EXPECT_EQ(again, s);
  EXPECT_EQ(again->sprite, -1);
  EXPECT_EQ(again->imageSpeed, 1);
  EXPECT_EQ(again->blend, 0xFFFFFFFFu);
  EXPECT_EQ(again->type, kLayerElementSprite);
  RoomLayers_FreeElement(again);
  // Emptying a pool refills it with the growth count, which then doubles.
  int32_t freeCount = 0, growth = 0;
  RoomLayers_PoolState(kLayerElementParticle, &freeCount, &growth);
  std::vector<CLayerElementBase*> taken;
  // Takes one more than is free, so the last take meets an empty pool. With 3 free and a growth of
  // 8, the fourth take adds 8 records and uses one of them, which leaves 7 free and a growth of
  // 16.
  for (int32_t i = 0; i <= freeCount; ++i)
    taken.push_back(RoomLayers_NewElement(kLayerElementParticle));
  int32_t freeAfter = 0, growthAfter = 0;
  RoomLayers_PoolState(kLayerElementParticle, &freeAfter, &growthAfter);
  EXPECT_EQ(freeAfter, growth - 1);
  EXPECT_EQ(growthAfter, growth * 2);
  for (auto* e : taken) RoomLayers_FreeElement(e);
}

TEST_F(LayersTest, APoolHandsOutAHundredThousandDistinctRecordsAndTakesThemBack) {
  constexpr int kCount = 100000;
  std::vector<CLayerElementBase*> taken;
  taken.reserve(kCount);
  for (int i = 0; i < kCount; ++i) taken.push_back(RoomLayers_NewElement(kLayerElementTile));
  std::set<CLayerElementBase*> distinct(taken.begin(), taken.end());
  EXPECT_EQ(distinct.size(), size_t(kCount));
  for (auto* e : taken) RoomLayers_FreeElement(e);
  // Taken back, the same records come out again, the last returned first.
  std::set<CLayerElementBase*> again;
  for (int i = 0; i < kCount; ++i) {
    CLayerElementBase* e = RoomLayers_NewElement(kLayerElementTile);
    if (i == 0) {
      EXPECT_EQ(e, taken.back());
    }
    EXPECT_EQ(e->type, kLayerElementTile);
    again.insert(e);
  }
  // The same set comes out again, so no record was lost, handed out twice or replaced by a new
  // one.
  EXPECT_EQ(again, distinct);
  for (auto* e : again) RoomLayers_FreeElement(e);
}

TEST_F(LayersTest, TheTargetRoomFallsBackToTheCurrentRoom) {
  // There is no room with this number, so the current room is answered, just as it is for -1.
  g_LayerTargetRoom = 987654;
  EXPECT_EQ(RoomLayers_GetTargetRoom(), &room_);
  g_LayerTargetRoom = -1;
  EXPECT_EQ(RoomLayers_GetTargetRoom(), &room_);
}

TEST_F(LayersTest, ResizingATileMapKeepsTheOverlap) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  auto* t = static_cast<CLayerTilemapElement*>(RoomLayers_NewElement(kLayerElementTilemap));
  RoomLayers_AddElement(&room_, l, t, false);
  RoomLayers_ResizeTilemap(t, 3, 2);
  for (int i = 0; i < 6; ++i) t->tiles[i] = uint32_t(i + 1);
  RoomLayers_ResizeTilemap(t, 2, 3);
  // Cells keep their row and column, not their index. The 3 x 2 map with rows 1 2 3 and 4 5 6
  // loses its third column, keeps 1 2 and 4 5, and gains a third row of zeros.
  EXPECT_EQ(std::vector<uint32_t>(t->tiles, t->tiles + 6),
            (std::vector<uint32_t>{1, 2, 4, 5, 0, 0}));
  // Sizes below 1 are raised to 1, so the map still has one cell, and that top left cell keeps its
  // value.
  RoomLayers_ResizeTilemap(t, 0, -4);
  EXPECT_EQ(t->width, 1);
  EXPECT_EQ(t->height, 1);
  EXPECT_EQ(t->tiles[0], 1u);
}

// ---- Instances on layers ----

TEST_F(LayersTest, InstancesShareTheDynamicLayerOfTheirTruncatedDepth) {
  CInstance* a = Instance(100001, 100.7f);
  CInstance* b = Instance(100002, 100.2f);
  RoomLayers_AddInstance(&room_, a);
  // The depth is cut to a whole number before a layer is looked for: 100.7 and 100.2 both give
  // 100, so b joins the layer made for a.
  RoomLayers_AddInstance(&room_, b);
  EXPECT_EQ(LayerCount(), 1);
  CLayer* l = RoomLayers_GetLayerByID(&room_, a->layer);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->depth, 100);
  EXPECT_TRUE(l->dynamic);
  EXPECT_EQ(b->layer, a->layer);
  EXPECT_TRUE(a->instanceFlags & kInstanceFlagOnLayer);
  EXPECT_EQ(RoomLayers_FindInstanceLayerID(&room_, 100002), l->id);
  // Taking both off drops the dynamic layer with its last element.
  RoomLayers_RemoveInstance(&room_, a);
  EXPECT_EQ(a->layer, -1);
  EXPECT_FALSE(a->instanceFlags & kInstanceFlagOnLayer);
  EXPECT_EQ(LayerCount(), 1);
  RoomLayers_RemoveInstance(&room_, b);
  EXPECT_EQ(LayerCount(), 0);
}

TEST_F(LayersTest, DepthChangesRefileTheInstance) {
  struct Case {
    float newDepth;
    bool otherDynamicAt110;
    bool layerMoved;  // the instance's own layer kept (moved or merged into)
    int32_t layersAfter;
  };
  // At 110 the instance's own layer moves along and keeps its id. At 130 the instance ends up on a
  // layer with another id. With a dynamic layer already at 110 it joins that one. One layer is
  // left each time, so an emptied layer does not stay behind.
  for (const Case& c :
       {Case{110, false, true, 1}, Case{130, false, false, 1}, Case{110, true, false, 1}}) {
    SCOPED_TRACE(c.newDepth);
    RoomLayers_DestroyAllLayers(&room_);
    // Instances of earlier rounds live until TearDown, so the id grows with their number: 100100,
    // 100101, 100102.
    CInstance* i = Instance(100100 + int32_t(instances_.size()), 100);
    CLayer* other = c.otherDynamicAt110 ? RoomLayers_CreateDynamicLayer(&room_, 110) : nullptr;
    RoomLayers_AddInstance(&room_, i);
    const int32_t before = i->layer;
    i->depth = c.newDepth;
    RoomLayers_OnInstanceDepthChanged(&room_, i);
    EXPECT_EQ(LayerCount(), c.layersAfter);
    CLayer* now = RoomLayers_GetLayerByID(&room_, i->layer);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->depth, int32_t(c.newDepth));
    EXPECT_EQ(i->layer == before, c.layerMoved);
    if (other) {
      EXPECT_EQ(now, other);
    }
    // Taken off its layer here, so that the next round does not destroy a layer with this instance
    // still on it.
    RoomLayers_RemoveInstance(&room_, i);
  }
}

TEST_F(LayersTest, ActivationMovesTheElementToTheEndAndBack) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, nullptr);
  CInstance* a = Instance(100001, 0);
  CInstance* b = Instance(100002, 0);
  RoomLayers_AddInstanceToLayer(&room_, l, a);
  RoomLayers_AddInstanceToLayer(&room_, l, b);  // b first
  // The list starts as b, a. Deactivating a leaves it last; deactivating b moves b behind it,
  // giving a, b; activating a puts a at the front, so the order stays a, b.
  a->instanceFlags |= kInstanceDeactivated;
  RoomLayers_UpdateInstanceActivation(&room_, a);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(l->elements.last)->instance, a);
  b->instanceFlags |= kInstanceDeactivated;
  RoomLayers_UpdateInstanceActivation(&room_, b);
  RoomLayers_UpdateInstanceActivation(&room_, b);  // twice changes nothing more
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(l->elements.last)->instance, b);
  EXPECT_EQ(l->elements.count, 2);
  a->instanceFlags &= ~kInstanceDeactivated;
  RoomLayers_UpdateInstanceActivation(&room_, a);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(l->elements.first)->instance, a);
  // Filing twice leaves everything as it was.
  a->instanceFlags &= ~kInstanceFlagOnLayer;
  // With the flag cleared, a claims to be on no layer. The element it already has must still be
  // recognised, or the count would go to 3.
  RoomLayers_AddInstanceToLayer(&room_, l, a);
  EXPECT_EQ(l->elements.count, 2);
}

TEST_F(LayersTest, InstanceElementsFromRoomDataAreReusedWhenLinked) {
  CLayer* l = RoomLayers_CreateLayer(&room_, 40, "Instances");
  auto* e = static_cast<CLayerInstanceElement*>(RoomLayers_NewElement(kLayerElementInstance));
  // The element knows its instance by id only, like one read from room data; the pointer is filled
  // in when the runtime data is set up.
  e->instanceId = 100050;
  // InsertElement files the element under the id it has, so one is taken from the counter by hand.
  e->id = g_LayerElementIdCounter++;
  RoomLayers_InsertElement(&room_, l, e, false);
  CInstance* i = Instance(100050, 0);
  // The link goes by instance id, so the instance has to be in the id map by now. The element
  // already on the layer is filled in and no second one is added, which keeps the count at 1.
  RoomLayers_InitRuntimeData(&room_);
  EXPECT_EQ(e->instance, i);
  EXPECT_EQ(i->layer, l->id);
  EXPECT_EQ(l->elements.count, 1);
  // Undoes the link on both sides, the element's pointer and the instance's layer id, and clears
  // the element's ready flag.
  RoomLayers_CleanRuntimeData(&room_);
  EXPECT_EQ(e->instance, nullptr);
  EXPECT_EQ(i->layer, -1);
  EXPECT_FALSE(e->runtimeDataReady);
}

}  // namespace

namespace {

// Each instance's "destroy event" destroys its neighbour on the same layer, the way a
// script would: the neighbour's element goes while the walk is under way.
std::vector<int32_t> g_destroyed;
// The hook is a plain function that is given only the instance, so it reaches the room through
// this global.
CRoom* g_destroyRoom = nullptr;

void DestroyWithNeighbour(CInstance* inst) {
  // The flag is set before the neighbour is touched, so a nested or repeated call for the same
  // instance returns here and the id is recorded once.
  if (inst->instanceFlags & kInstanceDestroyed) return;
  inst->instanceFlags |= kInstanceDestroyed;
  g_destroyed.push_back(inst->id);
  // Flipping the lowest bit pairs the ids: 100010 with 100011, 100012 with 100013, 100014 with
  // 100015.
  const int32_t neighbour = inst->id ^ 1;
  if (CInstance* n = InstanceIdMap_Find(neighbour); n && !(n->instanceFlags & kInstanceDestroyed)) {
    RoomLayerSet* set = RoomLayers_Existing(g_destroyRoom);
    // Find answers null for an id that has no element, and an element already off its layer has a
    // null layer. In both cases there is nothing to remove.
    if (CLayerInstanceElement** e = set->instanceMap.Find(neighbour); e && (*e)->layer)
      RoomLayers_RemoveElement(g_destroyRoom, (*e)->layer, *e, true);
    // A fresh element taken meanwhile reuses the records just returned.
    RoomLayers_AddElement(g_destroyRoom, RoomLayers_GetLayerByName(g_destroyRoom, "doomed"),
                          RoomLayers_NewElement(kLayerElementSprite), false);
  }
}

TEST_F(LayersTest, DestroyingALayerDestroysEachInstanceOnceWhileEventsRemoveNeighbours) {
  // The hook is global. It is put back right after the destroy, so that TearDown, which destroys
  // layers too, does not run this one.
  auto* saved = g_LayerDestroyInstance;
  g_LayerDestroyInstance = DestroyWithNeighbour;
  g_destroyRoom = &room_;
  g_destroyed.clear();
  CLayer* l = RoomLayers_CreateLayer(&room_, 0, "doomed");
  const int32_t id = l->id;
  for (int32_t i = 0; i < 6; ++i) RoomLayers_AddInstanceToLayer(&room_, l, Instance(100010 + i, 0));
  RoomLayers_DestroyLayer(&room_, id);
  g_LayerDestroyInstance = saved;
  EXPECT_EQ(RoomLayers_GetLayerByID(&room_, id), nullptr);
  // Sorted because the order depends on the walk and on what the events remove. An instance
  // destroyed twice would add a seventh entry, and a missed one would leave five.
  std::sort(g_destroyed.begin(), g_destroyed.end());
  EXPECT_EQ(g_destroyed, (std::vector<int32_t>{100010, 100011, 100012, 100013, 100014, 100015}));
  // The instances outlive the layer and must not keep the id of one that is gone.
  for (CInstance* i : instances_) EXPECT_EQ(i->layer, -1);
}

}  // namespace
