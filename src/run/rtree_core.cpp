// A two-dimensional R-tree over integer boxes.
#include "run/rtree_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---- Node pool -------------------------------------------------------------------------

RTreeNodePool::RTreeNodePool(int32_t nodesPerBlock) : nodesPerBlock_(std::max(1, nodesPerBlock)) {
  usedInLastBlock_ = nodesPerBlock_;  // no block yet: the first take adds one
}

// Blocks are freed whole. A node points into the middle of a block, so it is never freed by
// itself, and every node pointer dies with the pool.
RTreeNodePool::~RTreeNodePool() {
  for (RTreeNode* block : blocks_) std::free(block);
}

// Serves a returned node first and carves a new one from the last block only when the free list is
// empty. Just count and level are set: a recycled node keeps old data in its branches, so readers
// must stop at count.
RTreeNode* RTreeNodePool::Take() {
  RTreeNode* node;
  if (freeList_) {
    node = freeList_;
    // The link has to be read before count and level are written below, because it shares their
    // bytes.
    std::memcpy(&freeList_, node, sizeof(freeList_));
  } else {
    if (usedInLastBlock_ == nodesPerBlock_) {
      blocks_.push_back(static_cast<RTreeNode*>(std::calloc(nodesPerBlock_, sizeof(RTreeNode))));
      usedInLastBlock_ = 0;
    }
    node = blocks_.back() + usedInLastBlock_++;
  }
  node->count = 0;
  node->level = -1;
  return node;
}

// Storing the link overwrites the start of the node, count included, so callers must finish
// reading the node first. A node may be given back once only, or the free list would loop.
void RTreeNodePool::Give(RTreeNode* node) {
  // The link lives in the node's first word.
  std::memcpy(node, &freeList_, sizeof(freeList_));
  freeList_ = node;
}

// ---- Boxes ---------------------------------------------------------------------------

float RTree_BoxArea(const RTreeBox& b) {
  // Converting before subtracting keeps wide boxes from overflowing int32_t. Sides are max minus
  // min although bounds are inclusive: {0,0,9,4} gives 36, and a single point gives 0.
  return (float(b.maxX) - float(b.minX)) * (float(b.maxY) - float(b.minY));
}

RTreeBox RTree_Cover(const RTreeBox& a, const RTreeBox& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
          std::max(a.maxY, b.maxY)};
}

bool RTree_Overlap(const RTreeBox& a, const RTreeBox& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

RTreeBox RTree_NodeCover(const RTreeNode* node) {
  if (node->count == 0) return RTreeBox{0, 0, 0, 0};
  // Folding starts from the first branch, not from a zero box, which would wrongly pull the origin
  // into every cover.
  RTreeBox cover = node->branches[0].box;
  for (int32_t i = 1; i < node->count; ++i) cover = RTree_Cover(cover, node->branches[i].box);
  return cover;
}

namespace {

// Fills the gap with the last branch, so order is not kept and slot i holds a different branch
// afterwards. A loop over the node must stop or look at i again.
void RemoveBranch(RTreeNode* node, int32_t i) {
  node->branches[i] = node->branches[node->count - 1];
  --node->count;
}

// The branch needing the least enlargement; then the smaller area; then the first.
int32_t PickBranch(const RTreeBox& box, const RTreeNode* node) {
  int32_t best = 0;
  float bestGrowth = 0, bestArea = 0;
  for (int32_t i = 0; i < node->count; ++i) {
    const RTreeBox& b = node->branches[i].box;
    const float area = RTree_BoxArea(b);
    const float growth = RTree_BoxArea(RTree_Cover(b, box)) - area;
    // For box {2,2,3,3}, branches {0,0,10,10} and {0,0,4,4} both grow by 0; the second wins with
    // area 16 against 100.
    if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
      best = i;
      bestGrowth = growth;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace

// ---- Tree ------------------------------------------------------------------------------

RTree::RTree(int32_t nodesPerBlock) : pool_(nodesPerBlock) {
  // The tree starts as one empty leaf, so root_ is never null and the searches need no special
  // case for an empty tree.
  root_ = pool_.Take();
  root_->level = 0;
}

// The pool returns every node at once.
RTree::~RTree() = default;

RTreeBox RTree::RootCover() const {
  return RTree_NodeCover(root_);
}

// There is no check for duplicates: inserting an instance twice makes two entries, and each needs
// its own Remove.
void RTree::Insert(const RTreeBox& box, CInstance* instance, int32_t level) {
  InsertBranch(RTreeBranch{box, nullptr, instance}, level);
}

// The one place where the tree gains height. When the old root splits, a new root takes both
// halves as its branches, so all leaves stay at level 0.
void RTree::InsertBranch(const RTreeBranch& branch, int32_t level) {
  RTreeNode* sibling = nullptr;
  if (!InsertInto(branch, root_, &sibling, level)) return;
  RTreeNode* root = pool_.Take();
  root->level = root_->level + 1;
  root->branches[0] = {RTree_NodeCover(root_), root_, nullptr};
  root->branches[1] = {RTree_NodeCover(sibling), sibling, nullptr};
  root->count = 2;
  root_ = root;
}

bool RTree::InsertInto(const RTreeBranch& branch, RTreeNode* node, RTreeNode** sibling,
                       int32_t level) {
  // The level names the node that receives the branch. Instances go to level 0; a subtree taken
  // from a level 1 node must return to a level 1 node, so that its own leaves remain at level 0.
  if (node->level <= level) return AddBranch(branch, node, sibling);
  const int32_t i = PickBranch(branch.box, node);
  RTreeNode* child = node->branches[i].child;
  RTreeNode* split = nullptr;
  if (!InsertInto(branch, child, &split, level)) {
    // Without a split the child only gained this branch, so widening the stored box is enough and
    // no rescan is needed.
    node->branches[i].box = RTree_Cover(branch.box, node->branches[i].box);
    return false;
  }
  // The split moved some of the child's branches away, so its box may have shrunk and is computed
  // afresh. The new sibling then needs a branch here, which can split this node in turn.
  node->branches[i].box = RTree_NodeCover(child);
  return AddBranch(RTreeBranch{RTree_NodeCover(split), split, nullptr}, node, sibling);
}

bool RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** sibling) {
  if (node->count < kRTreeMaxBranches) {
    node->branches[node->count++] = branch;
    return false;
  }
  Split(node, branch, sibling);
  return true;
}

// Shares the six old branches and the extra one between the node and a new sibling. Each side must
// get at least 2, so neither may take more than 7 - 2 = 5.
void RTree::Split(RTreeNode* node, const RTreeBranch& extra, RTreeNode** sibling) {
  constexpr int32_t kTotal = kRTreeMaxBranches + 1;
  constexpr int32_t kMostPerGroup = kTotal - kRTreeMinBranches;
  RTreeBranch all[kTotal];
  float area[kTotal];
  for (int32_t i = 0; i < kRTreeMaxBranches; ++i) all[i] = node->branches[i];
  all[kRTreeMaxBranches] = extra;
  RTreeBox whole = all[0].box;
  for (int32_t i = 0; i < kTotal; ++i) {
    whole = RTree_Cover(whole, all[i].box);
    area[i] = RTree_BoxArea(all[i].box);
  }

  // Seeds: the pair that would waste the most area together.
  int32_t seed0 = 0, seed1 = 1;
  // Waste is negative for overlapping boxes: two equal boxes of area 100 give 100 - 100 - 100 =
  // -100. The start value therefore lies below minus the whole area, not at zero.
  float worst = -RTree_BoxArea(whole) - 1;
  for (int32_t i = 0; i < kTotal - 1; ++i)
    for (int32_t j = i + 1; j < kTotal; ++j) {
      const float waste = RTree_BoxArea(RTree_Cover(all[i].box, all[j].box)) - area[i] - area[j];
      if (waste > worst) {
        worst = waste;
        seed0 = i;
        seed1 = j;
      }
    }

  int32_t group[kTotal];
  std::fill(group, group + kTotal, -1);
  int32_t count[2] = {0, 0};
  RTreeBox cover[2];
  float coverArea[2];
  auto assign = [&](int32_t i, int32_t g) {
    group[i] = g;
    // The first member sets the cover outright, since cover[g] holds nothing meaningful before
    // that.
    cover[g] = count[g] == 0 ? all[i].box : RTree_Cover(cover[g], all[i].box);
    coverArea[g] = RTree_BoxArea(cover[g]);
    ++count[g];
  };
  assign(seed0, 0);
  assign(seed1, 1);

  // Stops early once a group holds 5, because the other group then needs whatever is left to reach
  // its minimum.
  while (count[0] + count[1] < kTotal && count[0] < kMostPerGroup && count[1] < kMostPerGroup) {
    int32_t chosen = -1, chosenGroup = 0;
    // Differences are made non-negative below, so the first free entry beats -1 and chosen is
    // always set.
    float best = -1;
    for (int32_t i = 0; i < kTotal; ++i) {
      if (group[i] >= 0) continue;
      const float growth0 = RTree_BoxArea(RTree_Cover(cover[0], all[i].box)) - coverArea[0];
      const float growth1 = RTree_BoxArea(RTree_Cover(cover[1], all[i].box)) - coverArea[1];
      // Measures how much an entry cares where it goes. Growths of 10 and 40 give 30 in favour of
      // group 0; the entry with the largest difference is placed first, and ties lean to the
      // smaller group.
      float diff = growth1 - growth0;
      int32_t prefer = 0;
      if (diff < 0) {
        prefer = 1;
        diff = -diff;
      }
      if (diff > best) {
        best = diff;
        chosen = i;
        chosenGroup = prefer;
      } else if (diff == best && count[prefer] < count[chosenGroup]) {
        chosen = i;
        chosenGroup = prefer;
      }
    }
    assign(chosen, chosenGroup);
  }
  // With counts of 5 and 1, the one entry left goes to the second group and brings it to 2.
  if (count[0] + count[1] < kTotal) {
    const int32_t rest = count[0] >= kMostPerGroup ? 1 : 0;
    for (int32_t i = 0; i < kTotal; ++i)
      if (group[i] < 0) assign(i, rest);
  }

  // The old node keeps group 0, so the parent's pointer to it stays valid; only the sibling is new
  // to the parent.
  RTreeNode* other = pool_.Take();
  other->level = node->level;
  node->count = 0;
  for (int32_t i = 0; i < kTotal; ++i) {
    RTreeNode* target = group[i] == 0 ? node : other;
    target->branches[target->count++] = all[i];
  }
  *sibling = other;
}

bool RTree::Remove(const RTreeBox& box, CInstance* instance) {
  std::vector<RTreeNode*> reinsert;
  if (!RemoveFrom(box, instance, root_, &reinsert)) return false;
  for (RTreeNode* node : reinsert) {
    // Entries return at the level they came from. The node goes back to the pool only after the
    // loop, which still reads its count and level.
    for (int32_t i = 0; i < node->count; ++i) InsertBranch(node->branches[i], node->level);
    pool_.Give(node);
  }
  // Done after the reinsertions, whose levels were taken below the current root.
  if (root_->level > 0 && root_->count == 1) {
    RTreeNode* old = root_;
    root_ = old->branches[0].child;
    pool_.Give(old);
  }
  return true;
}

// The box only prunes the descent; the entry itself is matched by instance pointer. A box larger
// than the filed one still works, while one that misses it may not find the entry.
bool RTree::RemoveFrom(const RTreeBox& box, CInstance* instance, RTreeNode* node,
                       std::vector<RTreeNode*>* reinsert) {
  if (node->level > 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (!RTree_Overlap(box, node->branches[i].box)) continue;
      RTreeNode* child = node->branches[i].child;
      // Sibling boxes may overlap, so a miss under one branch does not end the search.
      if (!RemoveFrom(box, instance, child, reinsert)) continue;
      if (child->count >= kRTreeMinBranches) {
        node->branches[i].box = RTree_NodeCover(child);
      } else {
        // An underfull child is detached whole and its remaining entries are reinserted by Remove.
        // The root has no parent to do this, so it may hold fewer than 2.
        reinsert->push_back(child);
        RemoveBranch(node, i);
      }
      return true;
    }
    return false;
  }
  for (int32_t i = 0; i < node->count; ++i)
    if (node->branches[i].instance == instance) {
      RemoveBranch(node, i);
      return true;
    }
  return false;
}

// ---- Searches --------------------------------------------------------------------------

namespace {

struct SearchState {
  RTreeCallback callback;
  void* context;
  int32_t hits = 0;
  bool stopped = false;
};

void SearchBox(const RTreeNode* node, const RTreeBox& box, SearchState* s) {
  for (int32_t i = 0; i < node->count && !s->stopped; ++i) {
    const RTreeBranch& b = node->branches[i];
    if (!RTree_Overlap(box, b.box)) continue;
    if (node->level > 0) {
      SearchBox(b.child, box, s);
    } else {
      // Counted before the callback answers, so a search stopped at its third entry returns 3.
      ++s->hits;
      if (!s->callback(b.instance, s->context)) s->stopped = true;
    }
  }
}

// The line from (x0, y0) running w to the right and h down.
struct LineQuery {
  float x0, y0, w, h;
};

bool LineMeetsBox(const LineQuery& l, const RTreeBox& box) {
  const float minX = float(box.minX), maxX = float(box.maxX);
  const float minY = float(box.minY), maxY = float(box.maxY);
  const float y1 = l.y0 + l.h;
  // A box reaches up to but not including max + 1: with maxX 9, a line starting at x 9 can meet it
  // and one starting at 10 cannot. Since h may be negative, the rows are compared through min and
  // max.
  if (l.x0 >= maxX + 1 || minX > l.x0 + l.w || std::min(l.y0, y1) >= maxY + 1 ||
      minY > std::max(l.y0, y1))
    return false;
  // Clip to the box's columns; the +1 keeps a vertical line's slope finite.
  float sx = l.x0, sy = l.y0, ex = l.x0 + l.w, ey = y1;
  if (minX > sx) {
    // For a line from (0,0) with w and h 9 and a box with minX 5, the slope is 10/10, so the start
    // moves to (5,5).
    sy += (l.h + 1) / (l.w + 1) * (minX - sx);
    sx = minX;
  }
  if (ex > maxX) {
    // Here maxX - ex is negative and pulls the end back: with maxX 7 the same line now ends at
    // (7,7).
    ey += (ey - sy + 1) / (ex - sx + 1) * (maxX - ex);
    ex = maxX;
  }
  // Ends on opposite sides of the box pass, because the line crosses its rows in between.
  return !((sy < minY && ey < minY) || (sy >= maxY + 1 && ey >= maxY + 1));
}

// Orders the points by x so that w is never negative, which the clipping relies on; h keeps its
// sign. (10,4) to (2,8) becomes x0 2, y0 8, w 8, h -4.
LineQuery MakeLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 >= x2) return {float(x2), float(y2), float(x1 - x2), float(y1 - y2)};
  return {float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
}

void SearchLineIn(const RTreeNode* node, const LineQuery& line, SearchState* s) {
  for (int32_t i = 0; i < node->count && !s->stopped; ++i) {
    const RTreeBranch& b = node->branches[i];
    if (!LineMeetsBox(line, b.box)) continue;
    if (node->level > 0) {
      SearchLineIn(b.child, line, s);
    } else {
      ++s->hits;
      if (!s->callback(b.instance, s->context)) s->stopped = true;
    }
  }
}

}  // namespace

// The corners are not sorted, so min must not exceed max on either axis. The callback runs in the
// middle of the walk and must not insert or remove entries.
int32_t RTree::Search(const int32_t min[2], const int32_t max[2], RTreeCallback callback,
                      void* context) const {
  SearchState s{callback, context};
  SearchBox(root_, RTreeBox{min[0], min[1], max[0], max[1]}, &s);
  return s.hits;
}

int32_t RTree::SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RTreeCallback callback,
                          void* context) const {
  SearchState s{callback, context};
  SearchLineIn(root_, MakeLine(x1, y1, x2, y2), &s);
  return s.hits;
}

bool RTree_LineMeetsBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RTreeBox& box) {
  return LineMeetsBox(MakeLine(x1, y1, x2, y2), box);
}
