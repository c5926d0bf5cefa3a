// A two-dimensional R-tree over integer boxes whose entries are instance pointers:
// insertion by least enlargement, the quadratic split, removal with reinsertion of
// underfull nodes, and box and line searches. Nodes come from a pooled allocator.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;

// Bounds inclusive; min <= max on both axes for every box in a tree.
struct RTreeBox {
  int32_t minX, minY, maxX, maxY;
  bool operator==(const RTreeBox&) const = default;
};

constexpr int32_t kRTreeMaxBranches = 6;
constexpr int32_t kRTreeMinBranches = 2;

struct RTreeNode;

struct RTreeBranch {
  RTreeBox box;
  RTreeNode* child;     // internal nodes
  CInstance* instance;  // leaves
};

struct RTreeNode {
  int32_t count;  // branches in use
  int32_t level;  // 0 for a leaf
  RTreeBranch branches[kRTreeMaxBranches];
};

// Hands out nodes from blocks of a fixed size; freed nodes go on a free list and the
// memory is returned only when the pool goes.
class RTreeNodePool {
 public:
  explicit RTreeNodePool(int32_t nodesPerBlock);
  ~RTreeNodePool();
  RTreeNodePool(const RTreeNodePool&) = delete;
  RTreeNodePool& operator=(const RTreeNodePool&) = delete;

  // A node with count 0 and level -1.
  RTreeNode* Take();
  void Give(RTreeNode* node);
  int32_t BlockCount() const { return int32_t(blocks_.size()); }

 private:
  int32_t nodesPerBlock_;
  std::vector<RTreeNode*> blocks_;
  int32_t usedInLastBlock_ = 0;
  RTreeNode* freeList_ = nullptr;
};

// Answers false to stop the search.
using RTreeCallback = bool (*)(CInstance* instance, void* context);

float RTree_BoxArea(const RTreeBox& box);
RTreeBox RTree_Cover(const RTreeBox& a, const RTreeBox& b);
// Touching boxes overlap.
bool RTree_Overlap(const RTreeBox& a, const RTreeBox& b);
// The line search's test of one box: the line between the two points, clipped to the
// box's columns, passes through its rows.
bool RTree_LineMeetsBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RTreeBox& box);

class RTree {
 public:
  explicit RTree(int32_t nodesPerBlock = 1024);
  virtual ~RTree();
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const RTreeBox& box, CInstance* instance, int32_t level = 0);
  // Finds the entry of the instance under branches overlapping the box; false when
  // none was found there.
  bool Remove(const RTreeBox& box, CInstance* instance);
  // Number of leaf entries overlapping the box; each is passed to the callback until
  // it answers false.
  int32_t Search(const int32_t min[2], const int32_t max[2], RTreeCallback callback,
                 void* context) const;
  // The same for the line between the two points.
  int32_t SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RTreeCallback callback,
                     void* context) const;

  const RTreeNode* Root() const { return root_; }
  // The cover of the root's branches (the zero box for an empty tree).
  RTreeBox RootCover() const;

 private:
  void InsertBranch(const RTreeBranch& branch, int32_t level);
  bool InsertInto(const RTreeBranch& branch, RTreeNode* node, RTreeNode** sibling, int32_t level);
  bool AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** sibling);
  void Split(RTreeNode* node, const RTreeBranch& extra, RTreeNode** sibling);
  bool RemoveFrom(const RTreeBox& box, CInstance* instance, RTreeNode* node,
                  std::vector<RTreeNode*>* reinsert);

  RTreeNodePool pool_;
  RTreeNode* root_;
};

// The cover of a node's branches.
RTreeBox RTree_NodeCover(const RTreeNode* node);
