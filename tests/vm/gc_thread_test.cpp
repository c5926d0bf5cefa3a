// The hand-over between the main thread and the collector's thread: batches freed on
// the thread while the main thread goes on, the postponed sweep, waiting, and stopping
// the thread with a batch still on it. Run under ThreadSanitizer by tools/tsan.sh.
#include <string>
#include <vector>

#include "gc_fixture.h"

namespace {

using gctest::World;

class CollectorThread : public World {
 protected:
  // Unreachable structs holding strings and arrays: everything the thread defers.
  void MakeGarbage(int n, const RValue& text) {
    for (int i = 0; i < n; ++i) {
      VXObjectBase* s = NewStruct();
      s->AddValue("text", text, 0);
      RefDynamicArrayOfRValue* array = NewArray(2);
      array->items[0] = text;
      Link(s, 0, array);
    }
  }
};

TEST_F(CollectorThread, BatchesAreFreedWhileTheMainThreadRunsOn) {
  ASSERT_TRUE(GC_ThreadRunning());
  RValue text("shared by the garbage");
  VXObjectBase* keep = NewStruct();
  GC_AddRootObject(keep);
  GCState& gc = GC_State();
  for (int round = 0; round < 50; ++round) {
    MakeGarbage(200, text);
    int before = gc.requestCount.load();
    GC_Collect(0);
    EXPECT_EQ(gc.requestCount.load(), before + 1) << round;
    // The main thread keeps working on live objects meanwhile.
    for (int i = 0; i < 20; ++i) Link(keep, i % 4, NewStruct());
  }
  GC_CollectAll();
  EXPECT_TRUE(GC_ThreadIdle());
  EXPECT_EQ(text.str->refCount, 1);
}

TEST_F(CollectorThread, NoBatchIsHandedOverOnTopOfOneInProgress) {
  RValue text("text");
  GCState& gc = GC_State();
  for (int round = 0; round < 200; ++round) {
    MakeGarbage(round % 3 == 0 ? 1000 : 10, text);
    // Unforced steps postpone their sweep while the thread is busy; forced ones wait.
    GC_Collect(round % 5 == 0 ? 0 : -1);
    EXPECT_LE(gc.requestCount.load() - gc.doneCount.load(), 1) << round;
  }
  GC_CollectAll();
  EXPECT_EQ(gc.doneCount.load(), gc.requestCount.load());
  EXPECT_EQ(text.str->refCount, 1);
}

TEST_F(CollectorThread, StopFinishesTheBatchOnTheThread) {
  RValue text("text");
  MakeGarbage(500, text);
  GC_Collect(0);
  GC_StopThread();  // joins after the batch it holds
  EXPECT_FALSE(GC_ThreadRunning());
  EXPECT_TRUE(GC_ThreadIdle());
  GC_ProcessDecRefList();
  EXPECT_EQ(text.str->refCount, 1);
  // Without the thread, batches are freed on the main thread.
  MakeGarbage(50, text);
  GC_CollectAll();
  EXPECT_EQ(text.str->refCount, 1);
  GC_StartThread();
  EXPECT_TRUE(GC_ThreadRunning());
}

}  // namespace
