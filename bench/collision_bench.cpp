// The collision tests' cheap paths (box rejection, the rotated-box test) against a point
// grid, and the saved-instance record written and read back.
#include <benchmark/benchmark.h>

#include "assets/object.h"
#include "data/buffer.h"
#include "run/bbox.h"
#include "run/instance_lists.h"
#include "vm/instance.h"

namespace {

bool g_rotated = false;

bool FakeSprite(int32_t sprite, BBoxSpriteFacts* out) {
  *out = {0, 0, 31, 31, 16, 16, 1, false, g_rotated};
  return sprite == 0;
}

// One instance at (100, 100) showing the 32 x 32 fake sprite.
CInstance* NewInstance(float angle) {
  auto* inst = new CInstance(100, 100, 100001, 0, false);
  inst->sprite_index = 0;
  inst->image_angle = angle;
  inst->instanceFlags |= kInstanceFlagBBoxDirty;
  return inst;
}

// Points on a 64 x 64 grid around the instance: about a quarter fall in its box.
void PointGrid(benchmark::State& state, bool rotated, float angle) {
  g_BBoxHooks = BBoxHooks{};
  g_BBoxHooks.spriteFacts = FakeSprite;
  g_rotated = rotated;
  CInstance* inst = NewInstance(angle);
  for (auto _ : state) {
    int hits = 0;
    for (int y = 68; y < 132; ++y)
      for (int x = 68; x < 132; ++x) hits += BBox_CollisionPoint(inst, float(x), float(y), false);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
  delete inst;
  g_BBoxHooks = BBoxHooks{};
}

void BM_Collision_PointBox(benchmark::State& state) {
  PointGrid(state, false, 0);
}
void BM_Collision_PointRotatedMask(benchmark::State& state) {
  PointGrid(state, true, 45);
}

void BM_InstanceRecord_SaveLoad(benchmark::State& state) {
  Object_Init();
  auto* object = new CObject;
  object->index = 0;
  g_ObjectHash->Insert(0, object);
  CInstance* source = NewInstance(0);
  CInstance* target = NewInstance(0);
  IBuffer buffer(1024, buffer_grow, 1);
  for (auto _ : state) {
    buffer.Seek(int64_t(0));
    source->SaveToBuffer(&buffer);
    buffer.Seek(int64_t(0));
    benchmark::DoNotOptimize(target->LoadFromBuffer(&buffer, false));
  }
  state.SetItemsProcessed(state.iterations());
  delete source;
  delete target;
  Object_Free();
}

}  // namespace

BENCHMARK(BM_Collision_PointBox);
BENCHMARK(BM_Collision_PointRotatedMask);
BENCHMARK(BM_InstanceRecord_SaveLoad);
