// The spatial index: the bare tree's insert, move and searches over random boxes, the
// collision queries through the tree beside the same queries walking every instance, and
// one collision stage with a tenth of the instances moving.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "run/bbox.h"
#include "run/collision_events.h"
#include "run/collision_queries.h"
#include "run/instance_lists.h"
#include "run/motion.h"
#include "run/rtree.h"
#include "run/rtree_core.h"
#include "vm/instance.h"

namespace {

// Times the spatial index at three levels. The tree benchmarks drive RTree alone with made-up item
// pointers, the query benchmarks run indexed and walking searches over a BenchRoom of real
// instances, and the last one times a whole collision stage. Every generator has a fixed seed, so
// runs repeat the same boxes and places. BenchRoom works through globals such as g_RunRoom and the
// object table, so only one may be alive at a time.
constexpr float kWorld = 4000.0f;

RTreeBox RandomBox(std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> pos(0, int32_t(kWorld)), size(4, 40);
  const int32_t x = pos(rng), y = pos(rng);
  return {x, y, x + size(rng), y + size(rng)};
}

// Makes distinct, non-null pointers at multiples of 16 (item 0 is address 16, item 1 is 32). No
// instance lies behind them, so a search callback must not dereference them; Count ignores its
// first argument for that reason.
CInstance* Item(size_t n) {
  return reinterpret_cast<CInstance*>((n + 1) * 16);
}

bool Count(CInstance*, void* c) {
  ++*static_cast<int64_t*>(c);
  return true;
}

// ---- The bare tree ---------------------------------------------------------------------

void BM_TreeInsert(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<RTreeBox> boxes;
  for (int64_t i = 0; i < state.range(0); ++i) boxes.push_back(RandomBox(rng));
  for (auto _ : state) {
    // The tree is built from empty and destroyed within each iteration, so one iteration is the
    // whole set of inserts. The boxes are made beforehand to keep the random numbers out of the
    // time.
    RTree tree;
    for (size_t i = 0; i < boxes.size(); ++i) tree.Insert(boxes[i], Item(i));
    benchmark::DoNotOptimize(tree.Root());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeInsert)->Arg(10000);

void BM_TreeMove(benchmark::State& state) {
  std::mt19937 rng(2);
  RTree tree;
  std::vector<RTreeBox> boxes;
  for (int64_t i = 0; i < state.range(0); ++i) {
    boxes.push_back(RandomBox(rng));
    tree.Insert(boxes.back(), Item(size_t(i)));
  }
  size_t next = 0;
  for (auto _ : state) {
    const size_t i = next++ % boxes.size();
    // Remove is given the box the item was inserted with, so boxes[i] may change only after this
    // call. The new box is then stored for the item's next turn.
    tree.Remove(boxes[i], Item(i));
    RTreeBox& b = boxes[i];
    b = {b.minX + 3, b.minY - 2, b.maxX + 3, b.maxY - 2};
    tree.Insert(b, Item(i));
  }
}
BENCHMARK(BM_TreeMove)->Arg(10000);

void BM_TreeSearch(benchmark::State& state) {
  std::mt19937 rng(3);
  RTree tree;
  for (int64_t i = 0; i < state.range(0); ++i) tree.Insert(RandomBox(rng), Item(size_t(i)));
  int64_t hits = 0;
  for (auto _ : state) {
    const RTreeBox q = RandomBox(rng);
    const int32_t min[2] = {q.minX, q.minY}, max[2] = {q.maxX, q.maxY};
    tree.Search(min, max, Count, &hits);
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TreeSearch)->Arg(10000);

void BM_TreeSearchLine(benchmark::State& state) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> pos(0, int32_t(kWorld)), step(-200, 200);
  RTree tree;
  for (int64_t i = 0; i < state.range(0); ++i) tree.Insert(RandomBox(rng), Item(size_t(i)));
  int64_t hits = 0;
  for (auto _ : state) {
    // A line reaches at most 200 units along each axis, in either direction, so its end may fall
    // outside the populated area.
    const int32_t x = pos(rng), y = pos(rng);
    tree.SearchLine(x, y, x + step(rng), y + step(rng), Count, &hits);
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TreeSearchLine)->Arg(10000);

// ---- A room of instances ---------------------------------------------------------------

// A room of `count` instances of one object with a 16-pixel sprite; the object takes
// part in collision events, so every instance is in the index.
class BenchRoom {
 public:
  explicit BenchRoom(int64_t count) {
    Instance_RegisterHooks();
    Collision_RegisterHooks();
    // Stands in for the sprite lookup: only sprite 0 exists, and its bounds 0 to 15 include both
    // edges, which makes 16 pixels.
    g_BBoxHooks.spriteFacts = [](int32_t sprite, BBoxSpriteFacts* out) {
      if (sprite != 0) return false;
      *out = {0, 0, 15, 15, 0, 0, 1, false, false};
      return true;
    };
    Object_Init();
    auto* o = new CObject;
    o->index = 0;
    o->spriteIndex = 0;
    o->flags |= kObjectCollides;
    g_ObjectHash->Insert(0, o);
    g_ObjectNextIndex = 1;
    g_RunRoom = &room_;
    RTree_Reset();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, kWorld);
    for (int64_t i = 0; i < count; ++i)
      instances.push_back(room_.CreateInstance(pos(rng), pos(rng), 0, 0));
    // Done here so that the first timed query does not pay for indexing the new instances.
    RTree_FlushDirty();
  }
  ~BenchRoom() {
    // The instances go first, while their room and object still exist. The member room_ is
    // destroyed only after this body ends, by which time g_RunRoom no longer points to it.
    room_.FreeActiveInstances();
    g_RunRoom = nullptr;
    RTree_Reset();
    Object_Free();
    g_BBoxHooks = BBoxHooks{};
  }
  std::vector<CInstance*> instances;

 private:
  CRoom room_;
};

enum Shape { kBox, kPoint, kLine };

// Shape and method are template parameters, so the choice between them is a compile-time constant
// in each instantiation and adds no branch worth measuring.
template <Shape shape, bool walk>
void BM_Query(benchmark::State& state) {
  BenchRoom room(state.range(0));
  CInstance* self = room.instances[0];
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> pos(0, kWorld), step(-60, 60);
  int64_t found = 0;
  for (auto _ : state) {
    // All four numbers are drawn even for a point, so every variant sees the same sequence of
    // places. The second corner may lie left of or above the first.
    const float x = pos(rng), y = pos(rng), x2 = x + step(rng), y2 = y + step(rng);
    CInstance* hit = nullptr;
    if (shape == kBox) {
      hit = walk ? Collision_RectangleWalk(self, x, y, x2, y2, 0, false, false, nullptr)
                 : Collision_Rectangle(self, x, y, x2, y2, 0, false, false, nullptr);
    } else if (shape == kPoint) {
      // The indexed point query is used as a yes or no, so self stands for a hit and `found`
      // counts alike on both sides.
      hit = walk ? Collision_InstancePosition(x, y, 0, nullptr)
                 : (Collision_PositionMeeting(x, y, 0) ? self : nullptr);
    } else {
      hit = walk ? Collision_LineWalk(self, x, y, x2, y2, 0, false, false, nullptr)
                 : Collision_Line(self, x, y, x2, y2, 0, false, false, nullptr);
    }
    found += hit != nullptr;
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK_TEMPLATE(BM_Query, kBox, false)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Query, kBox, true)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Query, kPoint, false)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Query, kPoint, true)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Query, kLine, false)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Query, kLine, true)->Arg(1000)->Arg(10000)->Arg(100000);

// One frame's collision stage: a tenth of the instances moved since the last.
void BM_CollisionStage(benchmark::State& state) {
  BenchRoom room(state.range(0));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> step(-3, 3);
  // One untimed pass, so the first measured stage is not also the first since the room was built.
  Collision_PerformEvents();
  size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < room.instances.size() / 10; ++k) {
      // `next` carries over between iterations: with 10,000 instances each pass moves the
      // following 1,000, and after ten passes every one has moved once.
      CInstance* i = room.instances[next++ % room.instances.size()];
      Motion_SetPosition(i, i->x + step(rng), i->y + step(rng));
    }
    state.ResumeTiming();
    Collision_PerformEvents();
  }
}
BENCHMARK(BM_CollisionStage)->Arg(10000);

}  // namespace
