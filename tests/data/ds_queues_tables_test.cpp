/*
 * Checks stacks, queues and priority queues as objects and as built-ins, then the index tables
 * that name structures. The first half covers growth, compaction, ties and what an empty structure
 * returns. The second covers reuse of the lowest empty slot, error texts, registration order,
 * oversized requests, shutdown and shuffles. Several tests expect literal indices such as 0, so
 * they rely on tables emptied after the test before.
 */
#include <algorithm>
#include <vector>

#include "core/memory_manager.h"
#include "core/value_array.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "ds_test_util.h"

using namespace dstest;

namespace {

class DsQueuesTest : public DsTest {};

TEST_F(DsQueuesTest, PriorityExtremesKeepTheEarliestTieAndDeletionMovesTheLastPair) {
  CDS_Priority p;
  const char* names[] = {"a", "b", "c"};
  double prios[] = {5, 9, 9};
  for (int i = 0; i < 3; ++i) {
    RValue v(names[i]), pr{prios[i]};
    p.Add(&v, &pr);
  }
  EXPECT_EQ(Str(*p.FindMax()), "b");
  CDS_Priority q;
  for (int i = 0; i < 3; ++i) {
    RValue v(names[i]), pr{double(i + 1)};
    q.Add(&v, &pr);
  }
  RValue out;
  // Removing a from slot 0 moves the last pair into the gap instead of shifting, so the order
  // becomes c, b.
  q.DeleteMin(&out);
  EXPECT_EQ(Str(out), "a");
  EXPECT_EQ(Str(q.values[0]), "c");
  EXPECT_EQ(Str(q.values[1]), "b");
  CDS_Priority empty;
  // out still holds a from the deletion above; an empty priority queue must overwrite it with the
  // number 0.
  empty.DeleteMax(&out);
  EXPECT_EQ(out.kind, uint32_t(KIND_NUMBER));
  EXPECT_EQ(out.val, 0.0);
}

TEST_F(DsQueuesTest, QueueCompactsOnlyPastHalfway) {
  CDS_Queue q;
  for (int i = 0; i < 40; ++i) {
    RValue v{double(i)};
    q.Enqueue(&v);
  }
  for (int i = 0; i < 17; ++i) q.Dequeue();
  EXPECT_EQ(q.head, 17);
  for (int i = 0; i < 3; ++i) q.Dequeue();
  // This removal passes half of the 40 entries and shifts the other 19 to the front. Had that
  // happened earlier, say at the 18th with 22 left, head would now be 3 and tail 22. The returned
  // pointer is read after the shift and must still give 20, the removed value.
  RValue* last = q.Dequeue();  // the 21st
  EXPECT_EQ(last->val, 20.0);
  EXPECT_EQ(q.head, 0);
  EXPECT_EQ(q.tail, 19);
  EXPECT_EQ(q.Head()->val, 21.0);
}

TEST_F(DsQueuesTest, StackGrowsBySixteen) {
  CDS_Stack s;
  for (int i = 0; i < 17; ++i) {
    RValue v{double(i)};
    s.Push(&v);
    EXPECT_EQ(s.capacity, i < 16 ? 16 : 32);
  }
  CDS_Stack e;
  EXPECT_EQ(e.Pop(), nullptr);
}

TEST_F(DsQueuesTest, BuiltinResults) {
  RValue s = Call("ds_stack_create");
  EXPECT_EQ(ErrorOf([&] { Call("ds_stack_push", {s}); }),
            "Data structure with index does not exist.");
  Call("ds_stack_push", {s, RValue(1), RValue(2), RValue(3)});
  EXPECT_EQ(Num(Call("ds_stack_top", {s})), 3);
  RValue q = Call("ds_queue_create");
  Call("ds_queue_enqueue", {q});
  Call("ds_queue_enqueue", {q, RValue(1), RValue(2), RValue(3)});
  EXPECT_EQ(Num(Call("ds_queue_head", {q})), 1);
  RValue out;
  DsQueue_Dequeue(int32_t(Num(q)), &out);
  EXPECT_EQ(Num(out), 1);
  EXPECT_EQ(DsQueue_Size(int32_t(Num(q))), 2);
  RValue e = Call("ds_stack_create");
  EXPECT_EQ(Call("ds_stack_pop", {e}).Kind(), uint32_t(KIND_UNDEFINED));
  RValue p = Call("ds_priority_create");
  EXPECT_EQ(Num(Call("ds_priority_delete_min", {p})), 0);
  Call("ds_queue_destroy", {q});
  EXPECT_EQ(ErrorOf([&] { Call("ds_queue_destroy", {q}); }),
            "Data structure with index does not exist.");
  // Legacy reading only with the third argument.
  RValue text = Call("ds_stack_write", {s});
  RValue legacy = Call("ds_stack_create");
  // The text is in the current layout and holds only numbers. Read with the older layout it yields
  // a string on top, read without the flag a number, so the kind of the top entry tells which
  // layout was used.
  Call("ds_stack_read", {legacy, text, RValue(1)});
  EXPECT_EQ(Call("ds_stack_top", {legacy}).Kind(), uint32_t(KIND_STRING));
  Call("ds_stack_read", {legacy, text});
  EXPECT_EQ(Call("ds_stack_top", {legacy}).Kind(), uint32_t(KIND_NUMBER));
}

class DsTablesTest : public DsTest {};

TEST_F(DsTablesTest, TheLowestFreeSlotIsReused) {
  RValue a = Call("ds_list_create"), b = Call("ds_list_create"), c = Call("ds_list_create");
  EXPECT_EQ(Num(a), 0);
  EXPECT_EQ(Num(c), 2);
  Call("ds_list_destroy", {b});
  EXPECT_EQ(Num(Call("ds_list_create")), 1);
  Call("ds_list_destroy", {a});
  Call("ds_list_destroy", {c});
  // Slots 0 and 2 are free here, and 2 was freed last, yet 0 is given out first: the order of
  // freeing does not matter.
  EXPECT_EQ(Num(Call("ds_list_create")), 0);
  EXPECT_EQ(Num(Call("ds_list_create")), 2);
  EXPECT_EQ(DsList_CountLive(), 3);
}

TEST_F(DsTablesTest, TablesDoubleFromSixteenSlots) {
  // 65 stacks pass the 16, 32 and 64 limits, so the capacity doubles at the 17th, 33rd and 65th.
  // The first check needs a table with no larger capacity left over from another test.
  for (int i = 0; i < 65; ++i) {
    Call("ds_stack_create");
    EXPECT_EQ(DsStackTable.capacity, i < 16 ? 16 : i < 32 ? 32 : i < 64 ? 64 : 128) << i;
  }
}

// A table of its own, its structures stood in for by addresses that are never read.
struct DsTableIndexTable {
  DsTable table;
  // Frees only the slot array and the marks. The slots hold the table's own address, so there are
  // no structures to destroy.
  ~DsTableIndexTable() {
    MemoryManager_Free(table.slots);
    table.freeMarks.Release();
  }
  int32_t Create() {
    const int32_t index = table.NewIndex();
    // A non-null address marks the slot as taken. NewIndex has to come first, since it may grow
    // the slot array.
    table.slots[index] = &table;
    return index;
  }
};

// What each step does: 'n' creates one structure and expects its index; 'r' reserves an
// index without filling its slot and expects it; 'f' destroys the structure of an index;
// 'm' creates that many, expecting the indices from the count on.
struct DsTableIndexStep {
  char op;
  int32_t value;
};

TEST_F(DsTablesTest, ANewIndexIsAlwaysTheLowestEmptySlot) {
  // Holes at 3, 17 and 33 fall within the first 16 slots, the next 16 and beyond 32, so they cross
  // the table's growth. In the last case 63 and 64 meet at a multiple of 64, and 4095 and 4097 lie
  // around 4096, which is 64 times 64.
  const struct {
    const char* what;
    std::vector<DsTableIndexStep> steps;
  } cases[] = {
      {"three, the middle one reused, then the two ends",
       {{'m', 3}, {'f', 1}, {'n', 1}, {'f', 0}, {'f', 2}, {'n', 0}, {'n', 2}, {'n', 3}}},
      {"freed from the top down, reused from the bottom up",
       {{'m', 5}, {'f', 4}, {'f', 2}, {'f', 0}, {'n', 0}, {'n', 2}, {'n', 4}, {'n', 5}}},
      {"a slot freed twice is handed out once", {{'m', 2}, {'f', 1}, {'f', 1}, {'n', 1}, {'n', 2}}},
      {"a reserved slot left empty is handed out again, at the end and inside",
       {{'r', 0}, {'r', 0}, {'n', 0}, {'m', 2}, {'f', 1}, {'r', 1}, {'n', 1}, {'n', 3}}},
      {"holes on both sides of a growth",
       {{'m', 40}, {'f', 33}, {'f', 3}, {'f', 17}, {'n', 3}, {'n', 17}, {'n', 33}, {'n', 40}}},
      {"holes across words of marks and across their levels",
       {{'m', 5000},
        {'f', 4097},
        {'f', 64},
        {'f', 63},
        {'f', 4095},
        {'n', 63},
        {'n', 64},
        {'n', 4095},
        {'n', 4097},
        {'n', 5000},
        {'f', 0},
        {'n', 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DsTableIndexTable t;
    for (const DsTableIndexStep& s : c.steps) {
      if (s.op == 'm') {
        // Counting on from table.count holds only while there are no holes, so in the cases above
        // these steps come before the releases.
        const int32_t first = t.table.count;
        for (int32_t i = 0; i < s.value; ++i) ASSERT_EQ(t.Create(), first + i);
      } else if (s.op == 'n') {
        ASSERT_EQ(t.Create(), s.value);
      } else if (s.op == 'r') {
        ASSERT_EQ(t.table.NewIndex(), s.value);
      } else {
        t.table.Release(s.value);
      }
    }
  }
}

TEST_F(DsTablesTest, MapsOfAsyncResultsAndScriptsShareTheLowestFreeSlots) {
  std::vector<RValue> maps;
  for (int i = 0; i < 6; ++i) maps.push_back(Call("ds_map_create"));
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Num(maps[size_t(i)]), i);
  Call("ds_map_destroy", {maps[4]});
  // One map goes through the built-in and one through the C++ call, leaving 1 and 4 free. The
  // three ways of creating a map then receive 1, 4 and, with no holes left, 6.
  DsMap_DestroyIndex(1);
  const DsMapPair pair{"id", 1, nullptr};
  EXPECT_EQ(DsMap_CreateFromPairs(1, &pair), 1);
  EXPECT_EQ(Num(Call("ds_map_create")), 4);
  EXPECT_EQ(DsMap_Create(), 6);
}

TEST_F(DsTablesTest, ExistsNeverRaises) {
  EXPECT_EQ(Num(Call("ds_exists", {RValue(0), RValue(DS_KIND_QUEUE)})), 0);
  EXPECT_EQ(Num(Call("ds_exists", {RValue(5), RValue(7)})), 0);
  RValue l = Call("ds_list_create");
  EXPECT_EQ(Num(Call("ds_exists", {l, RValue(DS_KIND_LIST)})), 1);
  Call("ds_list_destroy", {l});
  EXPECT_EQ(Num(Call("ds_exists", {l, RValue(DS_KIND_LIST)})), 0);
}

// One representative of each family given an argument of the wrong kind, and an index
// that names nothing.
TEST_F(DsTablesTest, WrongArgumentMessages) {
  RValue arr;
  RValue_MakeArray(&arr);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  } cases[] = {
      {"ds_list_size",
       {arr},
       "ds_list_size argument 1 incorrect type (array) expecting a Number (VXGI32)"},
      {"ds_map_size",
       {arr},
       "ds_map_size argument 1 incorrect type (array) expecting a Number (VXGI32)"},
      {"ds_grid_width",
       {arr},
       "ds_grid_width argument 1 incorrect type (array) expecting a Number (VXGI32)"},
      {"ds_queue_size",
       {arr},
       "ds_queue_size argument 1 incorrect type (array) expecting a Number (VXGI32)"},
      {"ds_stack_size",
       {arr},
       "ds_stack_size argument 1 incorrect type (array) expecting a Number (VXGI32)"},
      {"ds_priority_size",
       {arr},
       "ds_priority_size argument 1 incorrect type (array) expecting a Number (VXGI32)"},
      {"ds_set_precision",
       {arr},
       "ds_set_precision argument 1 incorrect type (array) expecting a Number (VXGR)"},
      {"ds_list_size", {RValue(3)}, "Data structure with index does not exist."},
      {"ds_map_size", {RValue(-1)}, "Data structure with index does not exist."},
      {"ds_grid_width", {RValue(0)}, "Data structure with index does not exist."},
      {"ds_queue_size", {RValue(0)}, "Data structure with index does not exist."},
      {"ds_stack_size", {RValue(0)}, "Data structure with index does not exist."},
      {"ds_priority_size", {RValue(0)}, "Data structure with index does not exist."},
      {"ds_map_set", {RValue(0), RValue(), RValue()}, "Data structure with index does not exist."},
  };
  // No structure exists yet, so even index 0 fails. The map is created only afterwards, for the
  // key check.
  for (Case& c : cases) EXPECT_EQ(ErrorOf([&] { CallN(c.name, c.args); }), c.message) << c.name;
  RValue m = Call("ds_map_create");
  RValue accessor;
  accessor.kind = KIND_VEC3;
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_map_set", {m, accessor, RValue(1)});
            }),
            "Illegal key type for ds_map");
}

TEST_F(DsTablesTest, RegistrationOrderAndCount) {
  int first = -1, last = -1;
  ASSERT_TRUE(Code_Function_Find("ds_set_precision", &first));
  ASSERT_TRUE(Code_Function_Find("ds_grid_sort", &last));
  // A difference of 135 means 136 registry places from the first name to the last; adding a
  // function between them changes it.
  EXPECT_EQ(last - first, 135);
  const char* order[] = {"ds_exists",          "ds_stack_create", "ds_queue_create",
                         "ds_list_create",     "ds_map_create",   "ds_map_secure_save_buffer",
                         "ds_priority_create", "ds_grid_create"};
  int previous = first;
  for (const char* name : order) {
    int index = -1;
    ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
    EXPECT_GT(index, previous) << name;
    previous = index;
  }
}

}  // namespace

namespace {

TEST_F(DsTablesTest, SizesBeyondThe32BitBlockAreRefusedSafely) {
  RValue l = Call("ds_list_create");
  // Index 2000000000 needs 2000000001 entries, and the message names 16 more than that. The
  // refusal must leave the list as it was, with size 0.
  EXPECT_EQ(ErrorOf([&] {
              Call("ds_list_set", {l, RValue(2000000000), RValue(1)});
            }),
            "Data structure too large (2000000017 entries)");
  EXPECT_EQ(Num(Call("ds_list_size", {l})), 0);
  // 100000 by 100000 is 10000000000 cells, more than 32 bits can count. The grid keeps its width,
  // but the cell set below still reads as undefined.
  RValue g = Call("ds_grid_create", {RValue(100000), RValue(100000)});
  EXPECT_EQ(Num(Call("ds_grid_width", {g})), 100000);
  Call("ds_grid_set", {g, RValue(5), RValue(5), RValue(1)});  // the out-of-bounds line
  EXPECT_EQ(Call("ds_grid_get", {g, RValue(5), RValue(5)}).Kind(), uint32_t(KIND_UNDEFINED));
  RValue m = Call("ds_map_create", {RValue(1 << 30)});
  Call("ds_map_add", {m, RValue("k"), RValue(1)});
  EXPECT_EQ(Num(Call("ds_map_size", {m})), 1);
}

}  // namespace

namespace {

TEST_F(DsTablesTest, ShutdownDestroysNestedListsWithTheirMapsFirst) {
  RValue m = Call("ds_map_create");
  RValue l = Call("ds_list_create");
  Call("ds_list_add", {l, RValue("x")});
  // The list is now reachable both through the map's mark and through its own table, and has to be
  // destroyed once.
  Call("ds_map_add_list", {m, RValue("l"), l});
  Call("ds_grid_create", {RValue(2), RValue(2)});
  Call("ds_queue_create");
  // TearDown calls this again, so it must also cope with tables that are already empty.
  Ds_FreeAll();
  for (int kind = DS_KIND_MAP; kind <= DS_KIND_PRIORITY; ++kind)
    EXPECT_EQ(Num(Call("ds_exists", {RValue(0), RValue(kind)})), 0) << kind;
  EXPECT_EQ(DsList_CountLive() + DsMap_CountLive() + DsGrid_CountLive() + DsQueue_CountLive(), 0);
}

TEST_F(DsTablesTest, ShufflesPermuteTheEntries) {
  RValue l = Call("ds_list_create");
  RValue g = Call("ds_grid_create", {RValue(4), RValue(3)});
  for (int i = 0; i < 12; ++i) {
    Call("ds_list_add", {l, RValue(i)});
    Call("ds_grid_set", {g, RValue(i % 4), RValue(i / 4), RValue(i)});
  }
  Call("ds_list_shuffle", {l});
  Call("ds_grid_shuffle", {g});
  std::vector<int> fromList, fromGrid;
  for (int i = 0; i < 12; ++i) {
    fromList.push_back(int(Num(Call("ds_list_find_value", {l, RValue(i)}))));
    fromGrid.push_back(int(Num(Call("ds_grid_get", {g, RValue(i % 4), RValue(i / 4)}))));
  }
  // Sorting removes the random order: the test asks only that 0 to 11 are each still there once,
  // and a shuffle that changes nothing passes too.
  std::sort(fromList.begin(), fromList.end());
  std::sort(fromGrid.begin(), fromGrid.end());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(fromList[i], i);
    EXPECT_EQ(fromGrid[i], i);
  }
}

}  // namespace
