// The R-tree against a brute-force list of the same boxes, and its structural rules.
#include "run/rtree_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Makes a distinct non-null pointer out of n, for use as an identity only: nothing here
// dereferences it, so no real instance is needed. Callers number from 1, since Item(0) would be
// null.
CInstance* Item(intptr_t n) {
  return reinterpret_cast<CInstance*>(n * 16);
}

// The context must be a multiset of instances. A plain set would hide an entry reported twice;
// here the second report makes the comparison with the expected hits fail. Returning true lets the
// search go on.
bool Collect(CInstance* instance, void* context) {
  static_cast<std::multiset<CInstance*>*>(context)->insert(instance);
  return true;
}

// Edges count as inside, so a box contains an equal box. A branch box that fits its children
// exactly therefore passes.
bool Contains(const RTreeBox& outer, const RTreeBox& inner) {
  return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
         outer.maxY >= inner.maxY;
}

// Levels fall by one per step down, leaves are at 0, every node below the root has 2 to 6
// branches, every branch box holds its child's branches; collects the leaf entries.
void CheckNode(const RTreeNode* node, bool isRoot, std::multimap<CInstance*, RTreeBox>* entries) {
  ASSERT_LE(node->count, kRTreeMaxBranches);
  if (!isRoot) {
    ASSERT_GE(node->count, kRTreeMinBranches);
  }
  // A root above the leaves with a single branch would be a needless level. A root that is itself
  // a leaf may hold one entry or none.
  if (isRoot && node->level > 0) {
    ASSERT_GE(node->count, 2);
  }
  for (int32_t i = 0; i < node->count; ++i) {
    const RTreeBranch& b = node->branches[i];
    ASSERT_LE(b.box.minX, b.box.maxX);
    ASSERT_LE(b.box.minY, b.box.maxY);
    if (node->level == 0) {
      ASSERT_EQ(b.child, nullptr);
      // A multimap keeps an instance stored twice as two entries, so the size checks in the tests
      // notice it.
      entries->emplace(b.instance, b.box);
      continue;
    }
    ASSERT_NE(b.child, nullptr);
    ASSERT_EQ(b.child->level, node->level - 1);
    // Only containment is required: a branch box larger than its children need is accepted.
    for (int32_t j = 0; j < b.child->count; ++j)
      ASSERT_TRUE(Contains(b.box, b.child->branches[j].box));
    CheckNode(b.child, false, entries);
  }
}

// The sides run from 0 to extent / 8, so min never exceeds max and boxes without width or height
// occur. With extent 500 the corner lies in -500..500 and a side is at most 62.
RTreeBox RandomBox(std::mt19937& rng, int32_t extent) {
  std::uniform_int_distribution<int32_t> pos(-extent, extent), size(0, extent / 8);
  const int32_t x = pos(rng), y = pos(rng);
  return {x, y, x + size(rng), y + size(rng)};
}

// Each step changes the tree and the oracle alike, then checks the structure, the stored entries,
// one box search and one line search. The fixed seed makes a failing step repeatable.
TEST(RTreeCore, MatchesBruteForceUnderRandomChanges) {
  std::mt19937 rng(20261216);
  RTree tree(16);  // small blocks so that the pool grows and recycles
  std::map<CInstance*, RTreeBox> oracle;
  intptr_t next = 1;
  std::uniform_int_distribution<int> op(0, 9);
  for (int step = 0; step < 3000; ++step) {
    const int what = op(rng);
    // Of the ten values, 0 to 3 insert, 4 to 6 move and 7 to 9 delete, so the tree slowly grows
    // while nodes are still being emptied. Below four entries every step inserts.
    if (what < 4 || oracle.size() < 4) {
      CInstance* item = Item(next++);
      const RTreeBox box = RandomBox(rng, 500);
      tree.Insert(box, item);
      oracle[item] = box;
    } else {
      auto it = oracle.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, oracle.size() - 1)(rng));
      // Removal needs the box the item was inserted under, so it comes before a move overwrites
      // that box in the oracle.
      ASSERT_TRUE(tree.Remove(it->second, it->first));
      if (what < 7) {  // a move
        it->second = RandomBox(rng, 500);
        tree.Insert(it->second, it->first);
      } else {
        oracle.erase(it);
      }
    }
    std::multimap<CInstance*, RTreeBox> entries;
    CheckNode(tree.Root(), true, &entries);
    // Equal sizes, together with finding every oracle item below, rule out extra and duplicate
    // entries.
    ASSERT_EQ(entries.size(), oracle.size()) << "step " << step;
    for (const auto& [item, box] : oracle) {
      auto found = entries.find(item);
      ASSERT_NE(found, entries.end());
      ASSERT_EQ(found->second, box);
    }

    const RTreeBox q = RandomBox(rng, 600);
    std::multiset<CInstance*> hits, expected;
    const int32_t min[2] = {q.minX, q.minY}, max[2] = {q.maxX, q.maxY};
    const int32_t boxHits = tree.Search(min, max, Collect, &hits);
    EXPECT_EQ(boxHits, int32_t(hits.size()));
    // The expected hits use the overlap function directly on every box, so this tests which
    // branches the search descends into. The function itself is tested in
    // TouchingBoxesAndLineEdges.
    for (const auto& [item, box] : oracle)
      if (RTree_Overlap(box, q)) expected.insert(item);
    ASSERT_EQ(hits, expected) << "box search at step " << step;

    std::uniform_int_distribution<int32_t> pos(-600, 600);
    const int32_t x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
    hits.clear();
    expected.clear();
    const int32_t lineHits = tree.SearchLine(x1, y1, x2, y2, Collect, &hits);
    EXPECT_EQ(lineHits, int32_t(hits.size()));
    for (const auto& [item, box] : oracle)
      if (RTree_LineMeetsBox(x1, y1, x2, y2, box)) expected.insert(item);
    ASSERT_EQ(hits, expected) << "line search at step " << step;
  }
}

TEST(RTreeCore, ThreeEqualBoxesIntoAFullNodeOfEqualBoxes) {
  RTree tree;
  const RTreeBox box{10, 10, 20, 20};
  for (intptr_t i = 1; i <= 9; ++i) {
    tree.Insert(box, Item(i));
    std::multimap<CInstance*, RTreeBox> entries;
    CheckNode(tree.Root(), true, &entries);
    ASSERT_EQ(entries.size(), size_t(i));
  }
  // Equal boxes give no preference: the first group fills to 5 and the rest keep the
  // minimum of 2; the later boxes go to the first branch, which splits again.
  const RTreeNode* root = tree.Root();
  ASSERT_EQ(root->level, 1);
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < root->count; ++i) sizes.push_back(root->branches[i].child->count);
  // The seventh insert overflows the root leaf and splits it 5 and 2. The eighth and ninth bring
  // the first leaf to 7, which splits 5 and 2 again: 5, 2, 2.
  EXPECT_EQ(sizes, (std::vector<int32_t>{5, 2, 2}));
}

TEST(RTreeCore, SplitSeedsAreTheMostWastefulPair) {
  RTree tree;
  // Six small boxes near the origin and one far away: the far box seeds its own group.
  for (intptr_t i = 0; i < 6; ++i)
    tree.Insert({int32_t(i) * 3, 0, int32_t(i) * 3 + 2, 2}, Item(i + 1));
  // The seventh entry overflows the leaf of six. Pairing the far box with any small one would
  // cover about 1000 by 1000 of mostly empty space, so the two must start separate groups.
  tree.Insert({1000, 1000, 1002, 1002}, Item(7));
  const RTreeNode* root = tree.Root();
  ASSERT_EQ(root->count, 2);
  const RTreeNode* a = root->branches[0].child;
  const RTreeNode* b = root->branches[1].child;
  // The seven entries split 5 and 2, and the smaller group is picked by count so that the order of
  // the branches does not matter.
  const RTreeNode* far = a->count < b->count ? a : b;
  EXPECT_EQ(far->count, 2);  // the far seed, topped up to the minimum fill
  bool hasFar = false;
  for (int32_t i = 0; i < far->count; ++i) hasFar |= far->branches[i].instance == Item(7);
  EXPECT_TRUE(hasFar);
}

TEST(RTreeCore, RemoveUnderAStaleBoxNeedsTheRootCover) {
  RTree tree;
  for (intptr_t i = 1; i <= 40; ++i)
    tree.Insert({int32_t(i) * 10, 0, int32_t(i) * 10 + 5, 5}, Item(i));
  // The stored boxes span x 10 to 405 and y 0 to 5, so this box meets none of them and the removal
  // finds nothing. The root cover meets every branch, so it reaches the item wherever it lies; the
  // second try fails because the item is gone.
  const RTreeBox stale{-100, -100, -90, -90};
  EXPECT_FALSE(tree.Remove(stale, Item(7)));
  EXPECT_TRUE(tree.Remove(tree.RootCover(), Item(7)));
  EXPECT_FALSE(tree.Remove(tree.RootCover(), Item(7)));
  std::multimap<CInstance*, RTreeBox> entries;
  CheckNode(tree.Root(), true, &entries);
  EXPECT_EQ(entries.size(), 39u);
  EXPECT_EQ(entries.count(Item(7)), 0u);
}

TEST(RTreeCore, EmptyTreeSearchesCallNothing) {
  RTree tree;
  const int32_t min[2] = {-1000, -1000}, max[2] = {1000, 1000};
  auto never = [](CInstance*, void*) -> bool {
    ADD_FAILURE() << "callback on an empty tree";
    return true;
  };
  EXPECT_EQ(tree.Search(min, max, never, nullptr), 0);
  EXPECT_EQ(tree.SearchLine(-5, -5, 5, 5, never, nullptr), 0);
  EXPECT_FALSE(tree.Remove(tree.RootCover(), Item(1)));
}

// Fifty entries need more than one level, so the false has to end the search in the parent nodes
// too. The call that returned false is still counted, hence 1.
TEST(RTreeCore, CallbackFalseStopsTheWholeSearch) {
  RTree tree;
  for (intptr_t i = 1; i <= 50; ++i) tree.Insert({0, 0, 10, 10}, Item(i));
  int calls = 0;
  auto stop = [](CInstance*, void* c) -> bool {
    ++*static_cast<int*>(c);
    return false;
  };
  const int32_t min[2] = {5, 5}, max[2] = {5, 5};
  EXPECT_EQ(tree.Search(min, max, stop, &calls), 1);
  EXPECT_EQ(calls, 1);
}

TEST(RTreeCore, TouchingBoxesAndLineEdges) {
  struct Case {
    RTreeBox a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true},   // shared edge
      {{0, 0, 10, 10}, {10, 10, 20, 20}, true},  // shared corner
      {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, true},  // two points
  };
  // Both orders are tried because overlap must be symmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(RTree_Overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(RTree_Overlap(c.b, c.a), c.overlap);
  }
  struct LineCase {
    int32_t x1, y1, x2, y2;
    bool meets;
  };
  const RTreeBox box{10, 10, 20, 20};
  const LineCase lines[] = {
      {0, 15, 30, 15, true},    // straight through
      {30, 15, 0, 15, true},    // the same, right to left
      {15, 0, 15, 30, true},    // vertical
      {0, 0, 9, 30, false},     // ends left of the box
      {20, 15, 40, 30, true},   // starts in the last column
      {21, 15, 40, 30, false},  // starts just past it
      {0, 0, 30, 5, false},     // passes above
      {0, 30, 30, 21, false},   // passes below
      {0, 0, 30, 30, true},     // diagonal
  };
  for (const LineCase& l : lines)
    EXPECT_EQ(RTree_LineMeetsBox(l.x1, l.y1, l.x2, l.y2, box), l.meets)
        << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
}

// With four nodes to a block, a and three more use up the first block. The node given back is
// handed out again before a new block is made; only the next Take, a fifth node in use, adds the
// second block.
TEST(RTreeCore, PoolRecyclesFreedNodes) {
  RTreeNodePool pool(4);
  RTreeNode* a = pool.Take();
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->level, -1);
  for (int i = 0; i < 3; ++i) pool.Take();
  EXPECT_EQ(pool.BlockCount(), 1);
  pool.Give(a);
  EXPECT_EQ(pool.Take(), a);
  EXPECT_EQ(pool.BlockCount(), 1);
  pool.Take();
  EXPECT_EQ(pool.BlockCount(), 2);
}

}  // namespace
