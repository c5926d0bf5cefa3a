// A room of instances with fake square sprites for the spatial index, the collision
// stage and the collision queries. Sprite n is a square of side 8 * (n + 1) with its
// origin at the top left; sprites 10 and up are the same squares with precise masks
// and `g_fakeFrames` frames.
#pragma once
#include <set>
#include <vector>

#include "instance_fixture.h"
#include "run/bbox.h"
#include "run/collision_events.h"
#include "run/frame_hooks.h"
#include "run/motion.h"
#include "run/rtree.h"
#include "run/rtree_core.h"

namespace kvtest {

inline int32_t g_fakeFrames = 1;
// The per-pixel test of precise sprites; null: the box answer stands.
inline bool (*g_fakePreciseInstances)(CInstance*, CInstance*) = nullptr;

class CollisionTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    g_fakeFrames = 1;
    g_fakePreciseInstances = nullptr;
    g_BBoxHooks = BBoxHooks{};
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      if (sprite < 0 || sprite >= 20) return false;
      const bool precise = sprite >= 10;
      const int32_t side = 8 * ((sprite % 10) + 1);
      *out = {0, 0, side - 1, side - 1, 0, 0, precise ? g_fakeFrames : 1, precise, false};
      return true;
    };
    g_BBoxHooks.preciseInstances = [](CInstance* a, int32_t, CInstance* b, int32_t) {
      return g_fakePreciseInstances ? g_fakePreciseInstances(a, b) : true;
    };
    Collision_RegisterHooks();
    CollisionTrackAllObjects = false;
    RTree_Reset();
  }
  void TearDown() override {
    EventTest::TearDown();
    RTree_Reset();
    CollisionTrackAllObjects = false;
    g_BBoxHooks = BBoxHooks{};
    g_InstanceRunHooks = InstanceRunHooks{};
    Instance_Hooks.rtreeRemoveInstance = nullptr;
    g_RoomHooks.RTreeAdd = nullptr;
    g_RoomHooks.RTreeDelete = nullptr;
    g_RoomHooks.RTreeRebuild = nullptr;
    g_RoomHooks.MarkInstanceDirty = nullptr;
    g_FrameHooks.CollisionPerformEvents = nullptr;
  }

  // Objects with a sprite each (-1 none) and the given solid flags.
  void MakeSpriteObjects(const std::vector<ObjectDef>& defs, const std::vector<int32_t>& sprites,
                         const std::vector<bool>& solid = {}) {
    MakeObjects(defs);
    Object_ForEach([](CObject* o) {
      if (o->parent) o->parent->Children().Insert(o->index, o);
    });
    for (size_t i = 0; i < sprites.size(); ++i) {
      CObject* o = Object_FindByIndex(int32_t(i));
      o->spriteIndex = sprites[i];
      if (i < solid.size() && solid[i]) o->flags |= kObjectSolid;
    }
  }

  // The instances filed in the tree.
  static std::multiset<CInstance*> TreeEntries() {
    std::multiset<CInstance*> out;
    if (const RTree* tree = RTree_Get(false)) Collect(tree->Root(), &out);
    return out;
  }
  static bool InTree(CInstance* i) { return TreeEntries().count(i) > 0; }

 private:
  static void Collect(const RTreeNode* node, std::multiset<CInstance*>* out) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (node->level == 0) {
        out->insert(node->branches[i].instance);
      } else {
        Collect(node->branches[i].child, out);
      }
    }
  }
};

}  // namespace kvtest
