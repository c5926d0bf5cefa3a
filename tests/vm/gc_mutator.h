// A randomised mutator (create, link, unlink, root, unroot, collection steps) run
// against a reachability oracle: after every step nothing reachable may have been
// freed, and after every full collection everything unreachable must be.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gc_fixture.h"

namespace gctest {

// Where dead objects are freed: on the collector's thread, on the main thread in the
// sweep, or handed over as to the thread with none running, so that the main thread
// frees each batch a slice per step.
enum class Frees { OnThread, OnMainThread, WithoutThread };
inline auto EveryWayOfFreeing() {
  return ::testing::Values(Frees::OnThread, Frees::OnMainThread, Frees::WithoutThread);
}
inline std::string FreesName(const ::testing::TestParamInfo<Frees>& info) {
  switch (info.param) {
    case Frees::OnThread:
      return "OnThread";
    case Frees::OnMainThread:
      return "OnMainThread";
    default:
      return "WithoutThread";
  }
}

class Mutator : public World, public ::testing::WithParamInterface<Frees> {
 protected:
  static constexpr int kFields = 2;
  static constexpr int kNone = -1;

  struct Node {
    VXObjectBase* object;
    CWeakRef* watch;
    int fields[kFields];
    bool rooted;
    bool freed;
  };

  // The sweep, the compaction, the mark of arrays, the scan of the remembered set and
  // the release of deferred values stop after a slot, an element or an entry whenever
  // the step's budget is spent, so the mutator runs between every slice.
  void SetUp() override {
    Build(GetParam() != Frees::OnMainThread, GetParam() == Frees::OnThread);
    GC_State().arraySlice = 1;
    GC_State().slotSlice = 2;
    GC_State().entrySlice = 1;
  }
  void TearDown() override {
    World::TearDown();
    GC_State().arraySlice = GCState().arraySlice;
    GC_State().slotSlice = GCState().slotSlice;
    GC_State().entrySlice = GCState().entrySlice;
  }

  // One mark a node (bytes, not bits: the model is walked after every step).
  using Marks = std::vector<uint8_t>;

  Marks Reachable() const {
    Marks seen(nodes_.size(), 0);
    std::vector<int> todo;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].rooted) {
        seen[i] = 1;
        todo.push_back(int(i));
      }
    }
    while (!todo.empty()) {
      int n = todo.back();
      todo.pop_back();
      for (int f : nodes_[size_t(n)].fields) {
        if (f != kNone && !seen[size_t(f)]) {
          seen[size_t(f)] = 1;
          todo.push_back(f);
        }
      }
    }
    return seen;
  }

  int Create() {
    Node node{};
    bool array = rng_() % 3 == 0;
    node.object = array ? static_cast<VXObjectBase*>(NewArray(kFields)) : NewStruct();
    if (!array && rng_() % 2) node.object->AddString("text", "owned by the struct", 0);
    std::fill(std::begin(node.fields), std::end(node.fields), kNone);
    node.watch = Watch(node.object);
    nodes_.push_back(node);
    return int(nodes_.size()) - 1;
  }

  // Mostly among the newest nodes, as programs mostly touch young objects.
  int Pick(const std::vector<int>& from) {
    size_t n = from.size();
    size_t window = std::min<size_t>(n, 12);
    return rng_() % 4 ? from[n - 1 - rng_() % window] : from[rng_() % n];
  }

  void LinkNodes(int a, int field, int b) {
    Link(nodes_[size_t(a)].object, field, nodes_[size_t(b)].object);
    nodes_[size_t(a)].fields[field] = b;
  }

  // Without `mayCollect` only the mutator's own operations run.
  void Step(const std::vector<int>& live, bool mayCollect = true) {
    int op = int(rng_() % (mayCollect ? 100 : 80));
    if (op < 25 || live.empty()) {
      int n = Create();
      int where = int(rng_() % 3);
      if (where == 0 || live.empty()) {
        GC_AddRootObject(nodes_[size_t(n)].object);
        nodes_[size_t(n)].rooted = true;
      } else if (where == 1) {
        LinkNodes(Pick(live), int(rng_() % kFields), n);
      }  // else: garbage from the start
    } else if (op < 40) {
      LinkNodes(Pick(live), int(rng_() % kFields), Pick(live));
    } else if (op < 55) {
      // Move a reference: the pattern that an incremental mark misses without the
      // write barrier.
      int a = Pick(live);
      int field = int(rng_() % kFields);
      int x = nodes_[size_t(a)].fields[field];
      if (x != kNone) {
        // Often into a rooted node, as a program moves things into its globals.
        std::vector<int> rooted;
        for (int n : live) {
          if (nodes_[size_t(n)].rooted) rooted.push_back(n);
        }
        int to = rooted.empty() || rng_() % 2 ? Pick(live) : Pick(rooted);
        LinkNodes(to, int(rng_() % kFields), x);
        if (nodes_[size_t(a)].fields[field] == x) {
          Unlink(nodes_[size_t(a)].object, field);
          nodes_[size_t(a)].fields[field] = kNone;
        }
      }
    } else if (op < 65) {
      int a = Pick(live);
      int field = int(rng_() % kFields);
      Unlink(nodes_[size_t(a)].object, field);
      nodes_[size_t(a)].fields[field] = kNone;
    } else if (op < 72) {
      int a = Pick(live);
      if (!nodes_[size_t(a)].rooted) {
        GC_AddRootObject(nodes_[size_t(a)].object);
        nodes_[size_t(a)].rooted = true;
      }
    } else if (op < 80) {
      int a = Pick(live);
      if (nodes_[size_t(a)].rooted) {
        GC_RemoveRootObject(nodes_[size_t(a)].object);
        nodes_[size_t(a)].rooted = false;
      }
    } else if (op < 97) {
      // Incremental steps: some stop after the first clock reading, some finish.
      GC_SetStepBudget(rng_() % 8 ? -1000000 : 200);
      // Incremental collections of older generations too, not only those the
      // statistics would choose for so small a heap.
      if (!GC_InProgress() && rng_() % 2) GC_State().nextGeneration = int(rng_() % 4);
      // Now and then garbage whose free holds the collector's thread for a while, so
      // that later sweeps fill their own batch while the thread still has the last.
      if (GetParam() == Frees::OnThread && rng_() % 32 == 0) new GateObject(nullptr, 300);
      GC_Collect(-1);
    } else {
      GC_Collect(int(rng_() % 4));
    }
  }

  // Nothing reachable is freed; freed nodes are retired from the model.
  void Check(const Marks& reachable, bool afterFullCollection) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      Node& node = nodes_[i];
      if (node.freed) continue;
      bool alive = Alive(node.watch);
      if (reachable[i]) {
        ASSERT_TRUE(alive) << "reachable node " << i << " was freed at step " << step_;
        for (int f = 0; f < kFields; ++f) {
          VXObjectBase* expected =
              node.fields[f] == kNone ? nullptr : nodes_[size_t(node.fields[f])].object;
          ASSERT_EQ(Target(node.object, f), expected) << "node " << i << " field " << f;
        }
      } else if (afterFullCollection) {
        ASSERT_FALSE(alive) << "unreachable node " << i << " survived a full collection";
      }
      if (!alive) {
        node.freed = true;
        GC_RemoveRootObject(node.watch);  // the weak reference may go now
      }
    }
  }

  std::vector<int> LiveNodes(const Marks& reachable) const {
    std::vector<int> live;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (reachable[i]) live.push_back(int(i));
    }
    return live;
  }

  // Two whole-heap collections run a step at a time with tiny budgets while the mutator
  // goes on between the steps: what was unreachable before them is freed by their end
  // (its weak reference cleared), and nothing reachable is freed on the way.
  void RunWholeHeapCollections() {
    GC_SetStepBudget(-1000000);
    while (GC_InProgress()) GC_Collect(-1);
    Marks reachable = Reachable();
    Check(reachable, false);
    std::vector<size_t> garbage;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (!reachable[i] && !nodes_[i].freed) garbage.push_back(i);
    }
    // Slices of the whole range a little longer than a slot, and the mutator between
    // every fourth step, so that the runs stay short (each node made lengthens them).
    GCState& gc = GC_State();
    const int32_t slotSlice = gc.slotSlice;
    gc.slotSlice = 64;
    int32_t steps = 0;
    for (int run = 0; run < 2 && !HasFatalFailure(); ++run) {
      gc.nextGeneration = GC_GENERATION_COUNT - 1;
      GC_Collect(-1);
      while (GC_InProgress() && !HasFatalFailure()) {
        if (++steps % 4 == 0) Step(LiveNodes(reachable), false);
        GC_Collect(-1);
        reachable = Reachable();
        Check(reachable, false);
      }
    }
    gc.slotSlice = slotSlice;
    if (HasFatalFailure()) return;
    // Check retires every node whose weak reference was cleared (and lets the weak
    // reference go), so a node not retired by now is still there.
    Check(Reachable(), false);
    for (size_t i : garbage) {
      ASSERT_TRUE(nodes_[i].freed)
          << "unreachable node " << i << " survived two whole-heap collections at step " << step_;
    }
  }

  // Drops every root; a full collection must then free every node.
  void Clear() {
    for (Node& node : nodes_) {
      if (node.rooted) GC_RemoveRootObject(node.object);
      node.rooted = false;
    }
    GC_CollectAll();
    Check(Reachable(), true);
    nodes_.clear();
  }

  void Run(uint32_t seed, int steps) {
    rng_.seed(seed);
    nodes_.clear();
    // What is reachable before a step is what the last step's check saw: neither the
    // check nor a collection changes the model, only the steps do.
    Marks reachable = Reachable();
    for (step_ = 0; step_ < steps; ++step_) {
      Step(LiveNodes(reachable));
      reachable = Reachable();
      Check(reachable, false);
      if (HasFatalFailure()) return;
      if (step_ % 97 == 96) {
        GC_CollectAll();
        Check(reachable, true);
        if (HasFatalFailure()) return;
      }
      if (step_ % 389 == 200) {
        RunWholeHeapCollections();
        if (HasFatalFailure()) return;
        reachable = Reachable();  // the mutator ran between its steps
      }
    }
    GC_SetStepBudget(100);
    Clear();
  }

  std::mt19937 rng_;
  std::vector<Node> nodes_;
  int step_ = 0;
};

}  // namespace gctest
