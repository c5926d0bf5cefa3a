/*
 * Tests two containers of pointers that do not own their items: List, an array that doubles when
 * full, and SLinkedList, whose nodes link both ways. The linked-list test passes its list through
 * Walk, which checks the structure while collecting the items.
 */
#include "core/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/slinked_list.h"

namespace {

TEST(List, ThirtyThirdItemDoublesTheCapacity) {
  List<int> list;
  EXPECT_EQ(list.capacity, 32);
  int items[40];
  for (int i = 0; i < 32; ++i) list.Add(&items[i]);
  EXPECT_EQ(list.capacity, 32);
  list.Add(&items[32]);
  EXPECT_EQ(list.capacity, 64);
  EXPECT_EQ(list.count, 33);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(list[i], &items[i]);
  // Reads the array beyond the count on purpose, which the capacity of 64 allows.
  for (int i = 33; i < 64; ++i) EXPECT_EQ(list.items[i], nullptr);  // the new half is zero
}

TEST(List, RemoveKeepsOrder) {
  List<int> list;
  int v[5];
  for (auto& x : v) list.Add(&x);
  list.Remove(&v[1]);
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list[0], &v[0]);
  EXPECT_EQ(list[1], &v[2]);
  EXPECT_EQ(list[3], &v[4]);
  int absent;
  list.Remove(&absent);
  EXPECT_EQ(list.count, 4);
  // An item held twice goes entirely; nothing stale stays below the count.
  list.Add(&v[0]);
  // The list is v0, v2, v3, v4, v0 here, and one call must leave v2, v3, v4.
  list.Remove(&v[0]);
  ASSERT_EQ(list.count, 3);
  EXPECT_FALSE(list.Contains(&v[0]));
  EXPECT_EQ(list[0], &v[2]);
  EXPECT_EQ(list[2], &v[4]);
}

std::vector<int*> Walk(const SLinkedList<int>& list) {
  std::vector<int*> out;
  const SLinkedList<int>::Node* prev = nullptr;
  for (auto* n = list.first; n != nullptr; n = n->next) {
    // Each node must point back to the one just visited; after the loop, last and count must agree
    // with the walk.
    EXPECT_EQ(n->previous, prev);
    prev = n;
    out.push_back(n->item);
  }
  EXPECT_EQ(list.last, prev);
  EXPECT_EQ(int(out.size()), list.count);
  return out;
}

TEST(SLinkedList, AppendAndRemove) {
  SLinkedList<int> list;
  int v[4];
  for (auto& x : v) list.Append(&x);
  EXPECT_EQ(Walk(list), (std::vector<int*>{&v[0], &v[1], &v[2], &v[3]}));
  // Takes the head, then the tail, then the new tail, which leaves v1 as both ends.
  EXPECT_TRUE(list.Remove(&v[0]));
  EXPECT_TRUE(list.Remove(&v[3]));
  EXPECT_TRUE(list.Remove(&v[2]));
  EXPECT_FALSE(list.Remove(&v[2]));
  EXPECT_EQ(Walk(list), (std::vector<int*>{&v[1]}));
  // Goes wrong if the removals left last pointing at a removed node.
  list.Append(&v[0]);
  EXPECT_EQ(Walk(list), (std::vector<int*>{&v[1], &v[0]}));
  list.Clear();
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0);
  list.Append(&v[2]);  // freed by the destructor
}

}  // namespace
