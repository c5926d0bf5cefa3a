// The debugger's data-structure requests: the counts record, the contents of each kind
// page by page, grid columns, missing structures and the edits of command 17.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "data/ds_tables.h"
#include "debug/debug_dumps.h"
#include "debug/debug_reply.h"

namespace {

using kvtest::DebugReplyReader;
using kvtest::DebugRequestBytes;
using kvtest::DebugRun;

// Fills data structures directly, then asks for them with debugger command 13 or changes them with
// command 17 and checks the reply word by word. A contents reply repeats the kind, index and start
// of each item before its data; Contents checks that echo and hands back a reader standing right
// after it. Reads must follow the order of the reply, and AtEnd then shows that nothing extra was
// sent. The structure tables are global and are emptied before and after each test.
class DebugDataStructures : public ::testing::Test {
 protected:
  void SetUp() override { DsDumpResetTables(); }
  void TearDown() override { DsDumpResetTables(); }
  static void DsDumpResetTables() {
    Ds_FreeAll();
    // With each table's count at 0 the next structure created gets index 0, which the tests below
    // use as a literal.
    for (DsTable* t :
         {&DsListTable, &DsMapTable, &DsGridTable, &DsPriorityTable, &DsQueueTable, &DsStackTable})
      t->count = 0;
  }
  // Command 13 for one structure; the reader stands after the echoed kind, index and start.
  static DebugReplyReader Contents(uint32_t kind, int32_t index, int32_t start) {
    // The leading 1 is the number of items asked for, and the reply repeats it.
    DebugReplyReader r = DebugRun(
        13, DebugRequestBytes().U32(1).U32(kind).U32(uint32_t(index)).U32(uint32_t(start)));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), kind);
    EXPECT_EQ(r.S32(), index);
    // A negative start, which asks for the whole structure, is echoed as 0.
    EXPECT_EQ(r.S32(), start < 0 ? 0 : start);
    return r;
  }
  // Sends one edit with a number as the new value; the 0 before it selects a number, where 1
  // selects text. The reply is a single word, 1 when the value was stored and 0 when the edit was
  // refused.
  static uint32_t Edit(uint32_t kind, int32_t index, int32_t a, int32_t b, double number) {
    DebugReplyReader r = DebugRun(17, DebugRequestBytes()
                                          .U32(kind)
                                          .U32(uint32_t(index))
                                          .U32(uint32_t(a))
                                          .U32(uint32_t(b))
                                          .U32(0)
                                          .F64(number));
    const uint32_t stored = r.U32();
    EXPECT_TRUE(r.AtEnd());
    return stored;
  }
  // The reader is taken by reference, so the caller continues after the n values read here.
  static std::vector<double> Numbers(DebugReplyReader& r, uint32_t n) {
    std::vector<double> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(r.Number());
    return out;
  }
};

TEST_F(DebugDataStructures, CountsComeInTheRecordsOwnOrder) {
  DsList_Create();
  DsList_Create();
  DsGrid_Create(2, 2);
  const DebugReplyReader r = kvtest::DebugWritten([](IBuffer* b) { Debug_WriteDsCounts(b); });
  // Six counts of four bytes, lowest byte first. The two lists come first and the single grid
  // last, with the empty kinds in between.
  const std::vector<uint8_t> expected = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(r.bytes, expected);
}

TEST_F(DebugDataStructures, StacksCountFromTheTopAndQueuesFromTheHead) {
  auto* stack = static_cast<CDS_Stack*>(DsStackTable.At(DsStack_Create()));
  auto* queue = static_cast<CDS_Queue*>(DsQueueTable.At(DsQueue_Create()));
  for (int v = 1; v <= 3; ++v) {
    RValue value(v);
    stack->Push(&value);
    queue->Enqueue(&value);
  }
  // Removes the 1, so the queue's head no longer lies at the start of its storage. The total must
  // come out as the 2 values left, not the 3 ever added.
  queue->Dequeue();
  struct Case {
    uint32_t kind;
    int32_t start;
    uint32_t total;
    std::vector<double> values;
  };
  // Start 0 on the stack is the top, giving 3, 2, 1, and start 1 skips the 3. A start past the
  // end, 5 of 2, still reports the total but sends no values.
  const Case cases[] = {
      {kDebugDsStack, 0, 3, {3, 2, 1}},  {kDebugDsStack, 1, 3, {2, 1}},
      {kDebugDsStack, -1, 3, {3, 2, 1}}, {kDebugDsQueue, 0, 2, {2, 3}},
      {kDebugDsQueue, 5, 2, {}},
  };
  for (const Case& c : cases) {
    DebugReplyReader r = Contents(c.kind, 0, c.start);
    EXPECT_EQ(r.U32(), c.total) << c.kind << " from " << c.start;
    const uint32_t n = r.U32();
    EXPECT_EQ(Numbers(r, n), c.values) << c.kind << " from " << c.start;
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST_F(DebugDataStructures, ListsPageByFiftyAndPrioritiesKeepStorageOrder) {
  auto* list = static_cast<CDS_List*>(DsListTable.At(DsList_Create()));
  for (int v = 0; v < 70; ++v) {
    RValue value(v);
    list->Add(&value);
  }
  // A list too long for one page reports its 70 items and sends none, which tells the debugger to
  // ask page by page.
  DebugReplyReader whole = Contents(kDebugDsList, 0, -1);
  EXPECT_EQ(whole.U32(), 70u);
  EXPECT_EQ(whole.U32(), 0u) << "too long to send whole";
  EXPECT_TRUE(whole.AtEnd());
  // From 60 only 10 items are left, fewer than a full page of 50.
  DebugReplyReader page = Contents(kDebugDsList, 0, 60);
  EXPECT_EQ(page.U32(), 70u);
  ASSERT_EQ(page.U32(), 10u);
  EXPECT_EQ(page.Number(), 60);

  auto* priority = static_cast<CDS_Priority*>(DsPriorityTable.At(DsPriority_Create()));
  // The weights 5, 1, 9 are in neither rising nor falling order, so a dump that sorted them would
  // not match.
  const double pairs[][2] = {{10, 5}, {20, 1}, {30, 9}};
  for (const auto& p : pairs) {
    RValue value(p[0]), weight(p[1]);
    priority->Add(&value, &weight);
  }
  DebugReplyReader r = Contents(kDebugDsPriority, 0, -1);
  EXPECT_EQ(r.U32(), 3u);
  ASSERT_EQ(r.U32(), 3u);
  for (const auto& p : pairs) {
    EXPECT_EQ(r.Number(), p[0]);
    // The weight is read as a bare double, whereas the value before it goes through the reader's
    // Number.
    EXPECT_EQ(r.F64(), p[1]);
  }
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugDataStructures, GridsSendColumnsWholeOnlyWhenSmall) {
  // 10 by 10 is 100 cells and is sent whole; 30 by 20 is 600 and goes out only column by column.
  const int32_t small = DsGrid_Create(10, 10);
  const int32_t large = DsGrid_Create(30, 20);
  auto* grid = static_cast<CDS_Grid*>(DsGridTable.At(large));
  for (int32_t y = 0; y < 20; ++y) {
    // Each row of column 3 gets its own value, so the last one, row 19, is 1903.
    RValue v(y * 100 + 3);
    grid->SetCell(3, y, &v);
  }
  struct Case {
    int32_t index, start;
    uint32_t width, height, columns, cells;
  };
  // Each case gives the size, the columns sent and the cells in them. One column of the large grid
  // is 20 cells, one for each row.
  const Case cases[] = {
      {small, -1, 10, 10, 10, 100},
      {large, -1, 30, 20, 0, 0},
      {large, 3, 30, 20, 1, 20},
      {large, 30, 30, 20, 0, 0},  // at the width: no column
  };
  for (const Case& c : cases) {
    DebugReplyReader r = Contents(kDebugDsGrid, c.index, c.start);
    EXPECT_EQ(r.U32(), c.width);
    EXPECT_EQ(r.U32(), c.height);
    EXPECT_EQ(r.U32(), c.columns) << "grid " << c.index << " from " << c.start;
    const std::vector<double> cells = Numbers(r, c.cells);
    // Only the case that starts at column 3 has filled cells to compare.
    if (c.start == 3) {
      EXPECT_EQ(cells[19], 1903);
    }
    EXPECT_TRUE(r.AtEnd()) << "grid " << c.index << " from " << c.start;
  }
}

TEST_F(DebugDataStructures, MissingStructuresAreMarkedAndTheNextItemFollows) {
  for (int i = 0; i < 3; ++i) DsList_Create();
  // Leaves a gap between lists 0 and 2, so a freed index is asked for below as well as 7, which
  // was never used.
  DsList_DestroyIndex(1);
  // Four items in one request, each a kind, an index and a start: two missing lists, a missing
  // grid and kind 6.
  DebugReplyReader r = DebugRun(13, DebugRequestBytes()
                                        .U32(4)
                                        .U32(kDebugDsList)
                                        .U32(7)
                                        .U32(0)
                                        .U32(kDebugDsList)
                                        .U32(1)
                                        .U32(0)
                                        .U32(kDebugDsGrid)
                                        .U32(0)
                                        .U32(0)
                                        .U32(6)
                                        .U32(0)
                                        .U32(0));
  EXPECT_EQ(r.U32(), 4u);
  // 0xFFFFFFFF stands where the total would be, and the next item follows at once. Any further
  // word for a missing list would shift all the reads after it.
  for (uint32_t index : {7u, 1u}) {
    EXPECT_EQ(r.U32(), uint32_t(kDebugDsList));
    EXPECT_EQ(r.U32(), index);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "list " << index;
  }
  EXPECT_EQ(r.U32(), uint32_t(kDebugDsGrid));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "a missing grid has no size";
  // Even the missing marker is left out for such a kind, so the reply simply ends after the three
  // echoed words.
  EXPECT_EQ(r.U32(), 6u) << "another kind is echoed with nothing after it";
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugDataStructures, EditsReplaceOneElementOrRefuse) {
  auto* stack = static_cast<CDS_Stack*>(DsStackTable.At(DsStack_Create()));
  auto* queue = static_cast<CDS_Queue*>(DsQueueTable.At(DsQueue_Create()));
  const int32_t mapIndex = DsMap_Create();
  CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(mapIndex));
  for (int v = 1; v <= 3; ++v) {
    RValue value(v);
    stack->Push(&value);
    queue->Enqueue(&value);
  }
  // The only entry in the map, so position 0 is valid for an edit and 1 is already past the end.
  map->AddKeyValue("k", 4);
  DsGrid_Create(2, 2);
  struct Case {
    uint32_t kind;
    int32_t index, a, b;
    uint32_t stored;
  };
  // Positions count from the top of the stack and the head of the queue. Each structure's limit is
  // tried: the queue holds 3 values, so 3 is one too far, and the 2 by 2 grid takes cell 1,1 but
  // not 2,0.
  const Case cases[] = {
      {kDebugDsStack, 0, 0, 0, 1},  // the top
      {kDebugDsQueue, 0, 3, 0, 0},  // tail - head
      {kDebugDsQueue, 0, -1, 0, 0},
      {kDebugDsMap, mapIndex, 0, 0, 1},
      {kDebugDsMap, mapIndex, 1, 0, 0},
      {kDebugDsGrid, 0, 1, 1, 1},
      {kDebugDsGrid, 0, 2, 0, 0},
      {kDebugDsList, 0, 0, 0, 0},  // no list at all
      {6, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Edit(c.kind, c.index, c.a, c.b, 99), c.stored)
        << "kind " << c.kind << " at " << c.a << "," << c.b;
  EXPECT_EQ(stack->Top()->val, 99);
  // The bottom value is still 1, so position 0 of the edit really was the top.
  EXPECT_EQ(stack->values[0].val, 1);
  EXPECT_EQ(queue->Head()->val, 1) << "the refused edits changed nothing";
  DsMapElement* first = map->FindFirst();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(RValue_GetString(&first->key), "k") << "the key stays";
  EXPECT_EQ(first->value.val, 99);
  EXPECT_EQ(static_cast<CDS_Grid*>(DsGridTable.At(0))->Cell(1, 1)->val, 99);
}

TEST_F(DebugDataStructures, ATextEditStoresItsOwnString) {
  auto* list = static_cast<CDS_List*>(DsListTable.At(DsList_Create()));
  RValue zero(0);
  list->Add(&zero);
  // The request bytes are a temporary that is gone after this statement. The checks below read the
  // string afterwards, so the list must not hold a pointer into the packet.
  DebugReplyReader r = DebugRun(
      17, DebugRequestBytes().U32(kDebugDsList).U32(0).U32(0).U32(0).U32(1).Text("debugger"));
  EXPECT_EQ(r.U32(), 1u);
  ASSERT_EQ(list->GetAt(0)->Kind(), uint32_t(KIND_STRING));
  EXPECT_STREQ(RValue_GetString(list->GetAt(0)), "debugger");
}

TEST_F(DebugDataStructures, AMapDumpFollowsBucketOrderFromTheFirstEntryAsked) {
  const int32_t index = DsMap_Create();
  CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index));
  for (int k = 0; k < 5; ++k) {
    RValue key(k), value(k * 10);
    map->Add(&key, &value);
  }
  std::vector<double> order;
  // The order is read from the map itself, since it depends on the hash of the keys and not on the
  // order of adding.
  for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n))
    order.push_back(n->value->key.val);
  // Starting at entry 2 of 5 leaves three pairs, each a key followed by its value.
  DebugReplyReader r = Contents(kDebugDsMap, index, 2);
  EXPECT_EQ(r.U32(), 5u);
  ASSERT_EQ(r.U32(), 3u);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(r.Number(), order[i]);
    // Each value is ten times its key, so a key paired with another entry's value would show.
    EXPECT_EQ(r.Number(), order[i] * 10);
  }
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace

namespace {

// Collects what is logged so that a test can compare the text.
struct DsDumpConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    // vsnprintf cuts longer output to 255 characters, well above the lines expected here.
    char b[256];
    va_list a;
    va_start(a, format);
    vsnprintf(b, sizeof b, format, a);
    va_end(a);
    text += b;
  }
};

TEST_F(DebugDataStructures, AMapWalkThatMeetsANodeWithoutRecordLogsEachPairDue) {
  const int32_t index = DsMap_Create();
  CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index));
  RValue key(1), value(10);
  map->Add(&key, &value);
  // A node without record in bucket 0, which the walk meets first.
  ASSERT_NE(DsMap_HashKey(&key) & uint32_t(map->table->mask), 0u);
  // The real key was just checked to lie in another bucket, so this entry comes first in the walk.
  // It also raises the map's size to 2.
  map->table->Insert(0, nullptr);
  DsDumpConsole console;
  tagIConsole* saved = DebugConsole;
  // The console is a local of this test, so the old pointer goes back right after the request and
  // before anything can leave the function.
  DebugConsole = &console;
  DebugReplyReader r = Contents(kDebugDsMap, index, -1);
  DebugConsole = saved;
  // The entry without a record is taken out again before the fixture frees the maps.
  map->table->Delete(0);
  EXPECT_EQ(r.U32(), 2u);
  // The count is sent before the walk starts, so it still promises 2 pairs although none follow.
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_TRUE(r.AtEnd()) << "nothing for the pairs the walk could not reach";
  // The walk does not move past it: each pair still due logs the line.
  EXPECT_EQ(console.text,
            "GetDSMap ERROR: mapSize=2 startIndex=0 count=2\n"
            "GetDSMap ERROR: mapSize=2 startIndex=0 count=2\n");
}

}  // namespace
