// The collector's thread ("GC Thread") and its hand-over with the main thread. The
// main thread fills the free batch and raises requestCount; the thread frees the batch
// (deferring everything shared to the deferred lists) and raises doneCount. The main
// thread touches the batch and the deferred lists only while doneCount >= requestCount,
// the thread only while doneCount < requestCount. The thread sleeps on a condition
// variable until a batch arrives instead of polling.
#include <condition_variable>
#include <mutex>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/thread.h"
#include "core/timing.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/gc_internal.h"
#include "vm/object_base.h"

namespace {

struct ThreadSync {
  std::mutex mutex;
  std::condition_variable wake;  // a batch was handed over, or stop was asked
  std::condition_variable done;  // the thread finished a batch
};
// Never destroyed: the thread may be stopped from a static destructor.
ThreadSync& Sync() {
  static auto* sync = new ThreadSync;
  return *sync;
}

CThread* g_Thread = nullptr;

bool BatchWaiting(const GCState& gc) {
  return gc.doneCount.load(std::memory_order_acquire) <
         gc.requestCount.load(std::memory_order_acquire);
}

// Runs on whichever thread owns the batch at the moment. A recycled struct keeps its
// small emptied property map, so that the next struct made from it allocates none.
void FreeBatch(GCState& gc) {
  int64_t start = Timing_Time();
  for (VXObjectBase* object = gc.batchHead; object;) {
    // Freeing reuses (or destroys) the object: its link is read first.
    VXObjectBase* next = object->freeLink;
    if (next) __builtin_prefetch(next);
    GC_ThreadFreeObject(object, true, &gc.deferred);
    object = next;
  }
  gc.collectionTime.store(Timing_Time() - start, std::memory_order_relaxed);
}

int32_t GC_ThreadProc(CThread* thread) {
  GCState& gc = GC_State();
  ThreadSync& sync = Sync();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(sync.mutex);
      sync.wake.wait(lock, [&] { return thread->stopRequest.load() || BatchWaiting(gc); });
      // A batch handed over before the stop request is still freed.
      if (!BatchWaiting(gc)) break;
    }
    FreeBatch(gc);
    {
      std::lock_guard<std::mutex> lock(sync.mutex);
      gc.doneCount.fetch_add(1, std::memory_order_release);
    }
    sync.done.notify_all();
  }
  return 0;
}

}  // namespace

void GC_StartThread() {
  if (g_Thread) return;
  // A batch the main thread is freeing is finished first: the thread would start it over.
  GC_ContinueBatch(true, 0);
  g_Thread = new CThread();
  if (!g_Thread->Start(GC_ThreadProc, nullptr, "GC Thread", 1)) {
    // Without a thread the main thread frees each batch itself.
    delete g_Thread;
    g_Thread = nullptr;
  }
}

void GC_StopThread() {
  if (!g_Thread) return;
  ThreadSync& sync = Sync();
  {
    std::lock_guard<std::mutex> lock(sync.mutex);
    g_Thread->stopRequest.store(true);
  }
  sync.wake.notify_all();
  g_Thread->Wait();
  delete g_Thread;
  g_Thread = nullptr;
}

bool GC_ThreadRunning() {
  return g_Thread != nullptr;
}

bool GC_ThreadIdle() {
  return !BatchWaiting(GC_State());
}

void GC_WaitForThread() {
  GCState& gc = GC_State();
  if (!BatchWaiting(gc)) return;
  if (!g_Thread) {
    GC_ContinueBatch(true, 0);
    return;
  }
  std::unique_lock<std::mutex> lock(Sync().mutex);
  Sync().done.wait(lock, [&] { return !BatchWaiting(gc); });
}

bool GC_TryHandOverBatch() {
  GCState& gc = GC_State();
  // The deferred lists are the thread's while it holds a batch: idle is asked first.
  if (!gc.fillHead || BatchWaiting(gc) || GC_DeferredPending()) return false;
  gc.batchHead = gc.fillHead;
  gc.batchCount = gc.fillCount;
  gc.fillHead = gc.fillTail = nullptr;
  gc.fillCount = 0;
  gc.batchSize = gc.batchCount;
  if (!g_Thread) {
    // The main thread holds the batch as the thread would, until GC_ContinueBatch has
    // freed all of it.
    gc.batchFreeNext = gc.batchHead;
    gc.collectionTime.store(0, std::memory_order_relaxed);
    gc.requestCount.fetch_add(1, std::memory_order_release);
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(Sync().mutex);
    gc.requestCount.fetch_add(1, std::memory_order_release);
  }
  Sync().wake.notify_one();
  return true;
}

bool GC_ContinueBatch(bool whole, int64_t deadline) {
  GCState& gc = GC_State();
  if (g_Thread || !BatchWaiting(gc)) return true;
  const int64_t start = Timing_Time();
  int32_t n = 0;
  bool done = true;
  while (VXObjectBase* object = gc.batchFreeNext) {
    gc.batchFreeNext = object->freeLink;
    GC_ThreadFreeObject(object, true, &gc.deferred);
    if (!whole && gc.batchFreeNext && ++n >= gc.entrySlice) {
      n = 0;
      if (Timing_Time() > deadline) {
        done = false;
        break;
      }
    }
  }
  gc.collectionTime.fetch_add(Timing_Time() - start, std::memory_order_relaxed);
  if (done) gc.doneCount.fetch_add(1, std::memory_order_release);
  return done;
}

void GC_ThreadFreeObject(VXObjectBase* object, bool keepMap, GCDeferredList* deferred) {
  const int32_t kind = object->objectKind;
  const bool recycled = VXObject_IsRecycledKind(kind);
  object->ThreadFree(keepMap, deferred);
  if (!recycled) return;
  // Only this dead object is touched: the main thread splices the list back.
  GCState& gc = GC_State();
  object->className = nullptr;
  object->prototype = nullptr;
  object->enclosingScope = nullptr;
  object->freeLink = gc.deferredHead[kind];
  gc.deferredHead[kind] = object;
  if (!gc.deferredTail[kind]) gc.deferredTail[kind] = object;
}

bool GC_DeferredPending() {
  const GCState& gc = GC_State();
  const GCDeferredList& d = gc.deferred;
  if (d.valueCount || d.arrayCount || d.blockCount || d.cellHead || gc.batchCount) return true;
  for (const VXObjectBase* head : gc.deferredHead) {
    if (head) return true;
  }
  return false;
}

// Each part is released from its end, so a release cut short by the deadline resumes
// where it stopped: values before the arrays and slot blocks they point into, cells
// last.
bool GC_ReleaseDeferred(bool whole, int64_t deadline) {
  GCState& gc = GC_State();
  if (BatchWaiting(gc)) return false;  // still the thread's
  for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    VXObject_RecycleList(kind, gc.deferredHead[kind], gc.deferredTail[kind]);
    gc.deferredHead[kind] = gc.deferredTail[kind] = nullptr;
  }
  GCDeferredList& d = gc.deferred;
  int32_t n = 0;
  auto spent = [&] {
    if (whole || ++n < gc.entrySlice) return false;
    n = 0;
    return Timing_Time() > deadline;
  };
  // Each loop checks the clock after an item, so that every call makes progress.
  while (d.valueCount > 0) {
    const int32_t i = --d.valueCount;
    RValue* value = d.values[i];
    uint32_t kind = value->Kind();
    if (kind == KIND_ARRAY) {
      if (value->arr) --value->arr->refCount;
    } else if (kind == KIND_STRING) {
      RValue_Free(value);
    } else {
      DebugConsole->Output("Invalid rval found in decref list\n");
    }
    value->v64 = 0;
    value->flags = 0;
    value->kind = KIND_UNSET;
    if (d.isCell[i]) GCDeferredList_AddCell(&d, value);
    if (spent()) return false;
  }
  while (d.arrayCount > 0) {
    RefDynamicArrayOfRValue* array = d.arrays[--d.arrayCount];
    if (array) {
      delete array;
    } else {
      DebugConsole->Output("NULL array found in free list\n");
    }
    if (spent()) return false;
  }
  while (d.blockCount > 0) {
    MemoryManager_Free(d.blocks[--d.blockCount]);
    if (spent()) return false;
  }
  ValueCell_ReleaseList(d.cellHead, d.cellTail);
  d.cellHead = d.cellTail = nullptr;
  gc.batchHead = nullptr;
  gc.batchCount = 0;
  return true;
}

void GC_ProcessDecRefList() {
  GC_ReleaseDeferred(true, 0);
}
