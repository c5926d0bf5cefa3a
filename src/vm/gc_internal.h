// The collector's process-wide state, shared by its translation units only.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/hash_map.h"
#include "vm/gc.h"

class VXObjectBase;
struct RValue;
struct RefDynamicArrayOfRValue;

using RememberedSet = CHashMap<VXObjectBase*, VXObjectBase*, HashMapKey<VXObjectBase*>>;

constexpr int32_t kRememberedSetCapacity = 16;

struct GCGeneration {
  GCGeneration();
  ~GCGeneration();

  void AddRemembered(VXObjectBase* object);
  void RemoveRemembered(VXObjectBase* object);
  void UpdateSlotRange(int32_t slot);
  void AddExtraRoot(VXObjectBase* object, bool force);
  void ClearExtraRoots() { extraRootCount = 0; }

  RememberedSet* remembered;
  VXObjectBase** extraRoots = nullptr;
  int32_t extraRootCount = 0;
  int32_t extraRootCapacity = 0;
  int32_t number = 0;
  int32_t lowestSlot = 0x7FFFFFFF;
  int32_t highestSlot = -1;
  int32_t lastCollection = -1;
  int32_t baselineTouched = 0;
  int32_t baselineCollected = 0;
  int32_t touched = 0;
  int32_t collected = 0;
  float collectRatio = 4096.0f;
  uint64_t traversalTime = 0;
};

// Rebuilds a set at a smaller capacity when it has shrunk well below its size, all at
// once (GC_BeginShrink does the same a slice per step).
void RememberedSet_Shrink(RememberedSet* set, int32_t floor);

// Walks over a set in index order that run across steps while the mutator inserts and
// removes entries: the queuing of a collection's remembered roots, the marking of the
// root container's members, and the copy that shrinks a set. Every insertion and
// removal goes through GC_SetInsert and GC_SetRemove, which keep each walk's position
// right, so that no entry present throughout a walk is passed over.
enum GCWalkKind : int32_t {
  GC_WALK_ROOTS = 0,
  GC_WALK_MEMBERS = 1,
  GC_WALK_SHRINK = 2,
  GC_WALK_KINDS = 3,
};
struct GCSetWalk {
  RememberedSet* set = nullptr;  // null: no walk of this kind
  int32_t position = 0;          // the next entry to visit
  // The shrink's new table, which takes every insertion and removal as the set does.
  RememberedSet* copy = nullptr;
};
void GC_SetInsert(RememberedSet* set, VXObjectBase* object);
void GC_SetRemove(RememberedSet* set, VXObjectBase* object);
void GC_BeginWalk(GCWalkKind kind, RememberedSet* set);
void GC_EndWalk(GCWalkKind kind);
// Ends every walk over a set that is about to be destroyed or rebuilt.
void GC_EndWalksOver(RememberedSet* set);
// Visits the walk's entries from its position on: the roots are queued forced, the
// members unforced, the shrink copies them. At most `slice` entries (empty entries
// count a sixteenth) per call; *work receives what was visited. True once the walk has
// passed the end (the walk stays registered: the caller ends it).
bool GC_WalkSlice(GCWalkKind kind, int32_t slice, int64_t* work);
// Starts shrinking a set a slice per step, unless a shrink is under way already.
void GC_BeginShrink(RememberedSet* set, int32_t floor);
// Continues the shrink under way; false when the deadline passed first.
bool GC_ContinueShrink(bool whole, int64_t deadline);

struct ObjectSlotTable {
  VXObjectBase** slots;
  int32_t capacity;
  int32_t count;
  int32_t cursor;
  int32_t* freeIndices;
  int32_t freeCount;
  // The objects in the table by generation (those of a generation outside the range are
  // not counted), kept as they enter, leave and change generation: what gc_get_stats
  // reports without a walk.
  int32_t inGeneration[GC_GENERATION_COUNT];
};
ObjectSlotTable& GC_Slots();
// Grows the mark bitmap's block to cover a slot table of `capacity` slots and touches
// the pages it gains. The slot table calls it as it grows, in the code that makes the
// objects (which pays for the table's own growth sixty-four times over), so that no
// collection step meets a fresh page of the bitmap: the first touch of a page may take
// the system hundreds of microseconds. The words keep their content, so a collection in
// progress goes on in the moved block. Without room nothing changes: the collection
// that needs the words grows the block itself.
void GC_ReserveBitmap(int32_t capacity);
// Counts an object of the table in (+1) or out (-1) of its generation's count.
void GC_CountSlotObject(ObjectSlotTable& t, const VXObjectBase* object, int32_t change);
// Moves an object to a generation, keeping the table's counts when the object is in it.
void GC_SetObjectGeneration(VXObjectBase* object, int32_t generation);
// The table's counts by generation, counted object by object (what the kept counts must
// equal; for tests and checks).
void GC_CountGenerationsByWalk(int32_t counts[GC_GENERATION_COUNT]);

struct GCWorkEntry {
  void* pointer;
  uint8_t isValue;
  uint8_t forced;
  // A large array is marked in slices: the next element to mark (0: not begun).
  int32_t resume;
};

// The work list is a chain of fixed blocks: appending never moves what is queued, and
// blocks whose entries are processed go back to a spare list, so no step pays for
// copying or growing the list whatever the size of the heap.
constexpr int32_t kWorkBlockEntries = 1024;
struct GCWorkBlock {
  GCWorkBlock* next;
  int32_t count;
  GCWorkEntry entries[kWorkBlockEntries];
};

// What a collection in progress does next: its mark, then its sweep and its compaction,
// each of which runs in slices across steps.
enum GCPhase : int32_t {
  GC_PHASE_MARK = 0,
  GC_PHASE_SWEEP = 1,
  GC_PHASE_COMPACT = 2,
  // Between the mark and the sweep when frees go to the collector's thread: the
  // "dispose" methods of unreached structs are called, and what they reach is marked.
  GC_PHASE_DISPOSE = 3,
};

// What a work entry holds.
enum : uint8_t {
  GC_WORK_OBJECT = 0,
  GC_WORK_VALUE = 1,
  // A struct whose "dispose" method was called: marked with what it reaches, then
  // flagged as disposed.
  GC_WORK_DISPOSED = 2,
};

// Values and objects that the collector's thread may not release itself.
struct GCDeferredList {
  RValue* cellHead = nullptr;
  RValue* cellTail = nullptr;
  RValue** values = nullptr;
  uint8_t* isCell = nullptr;
  int32_t valueCapacity = 0;
  int32_t valueCount = 0;
  RefDynamicArrayOfRValue** arrays = nullptr;
  int32_t arrayCapacity = 0;
  int32_t arrayCount = 0;
  // Slot arrays of freed objects whose deferred values point into them.
  void** blocks = nullptr;
  int32_t blockCapacity = 0;
  int32_t blockCount = 0;
};

struct GCState {
  bool enabled = true;
  bool automatic = true;
  bool threaded = true;
  bool threadedWanted = true;
  bool forceRequest = false;
  bool collectedThisFrame = false;
  bool inProgress = false;
  // From the start of the sweep to the end of the collection: nothing more is queued.
  bool sweeping = false;
  int32_t collectingGeneration = 0;
  int32_t sweepLow = 0;
  int32_t sweepHigh = 0;
  GCPhase phase = GC_PHASE_MARK;
  // The sweep's next slot, the objects it has counted and the count it stops at.
  int32_t sweepCursor = 0;
  int32_t sweepCounted = 0;
  int32_t sweepTotal = 0;
  // The compaction's next slot, the slot the next survivor moves to and its last slot.
  int32_t compactCursor = 0;
  int32_t compactDest = 0;
  int32_t compactHigh = -1;
  uint32_t epoch = 1;
  int32_t maxMarkGeneration = 0;
  bool forcedMark = false;
  int32_t touchedCount = 0;
  // The block being processed (from workPosition on), the block appended to, and spare
  // blocks; workAppended counts every entry ever appended (the mark weighs an entry by
  // what it queued).
  GCWorkBlock* workHead = nullptr;
  GCWorkBlock* workTail = nullptr;
  GCWorkBlock* workSpare = nullptr;
  int32_t workSpareCount = 0;
  int32_t workPosition = 0;
  int64_t workAppended = 0;
  // The walks over sets under way, by kind.
  GCSetWalk walks[GC_WALK_KINDS];
  // The root container's member set is to be shrunk by the next steps.
  bool shrinkMembers = false;
  // The remembered set being merged into the set of mergeGeneration while a compaction
  // runs (null when none): it empties from its last entry down.
  RememberedSet* mergeSource = nullptr;
  int32_t mergeGeneration = 0;
  int32_t mergePosition = 0;
  // The dispose walk's next slot, and the structs it disposed (queued once it ends).
  int32_t disposeCursor = 0;
  GCWorkBlock* disposedHead = nullptr;
  GCWorkBlock* disposedTail = nullptr;
  // The mark bitmap: words allocated, and the bits of the collection in progress (its
  // swept range, rounded up to whole words).
  uint32_t* bitmap = nullptr;
  int32_t bitmapWords = 0;
  int32_t bitmapBits = 0;
  // Words of the collection's bitmap cleared so far (the steps clear it before marking),
  // and the words cleared between readings of the clock: a small page (4 KiB), since the
  // first touch of a fresh page may take far longer than clearing it.
  int32_t bitmapCleared = 0;
  int32_t bitmapSlice = 1024;
  int32_t nextGeneration = 0;
  int32_t collectionCounter = 0;
  int32_t lastGeneration = 0;
  int64_t stepBudget = 100;
  int32_t clockInterval = 32;
  // Elements of a large array marked per slice, and the work (a slot passed counts one,
  // an object freed or moved kObjectWork) the sweep, the dispose walk and the compaction
  // do between readings of the clock.
  int32_t arraySlice = 256;
  int32_t slotSlice = 2048;
  // Remembered-set entries scanned, merged or copied, and deferred values and batch
  // objects released between readings.
  int32_t entrySlice = 64;
  float growthAverage = 0.0f;
  int32_t lastObjectCount = -1;
  int32_t currentGeneration = 0;
  VXObjectBase** rootStack = nullptr;
  int32_t rootCount = 0;
  int32_t rootCapacity = 0;

  // Hand-over to the collector's thread. The main thread fills the batch and then
  // raises requestCount (release); the thread frees it and raises doneCount (release).
  // Each side reads the other's counter with acquire, so the batch and the deferred
  // lists are handed over whole.
  // The batch is a chain of the dead objects themselves, linked by `freeLink` in sweep
  // order (an object out of the slot table is on no free list until it is freed): the
  // sweep appends without allocating, so that no step waits on memory it has never
  // touched, whose first touch the system may take hundreds of microseconds to back.
  VXObjectBase* batchHead = nullptr;
  // The batch the sweep fills, the main thread's alone: it becomes the handed-over batch
  // once the thread has finished the last and its leftovers are released, so that a
  // sweep never waits for the thread.
  VXObjectBase* fillHead = nullptr;
  VXObjectBase* fillTail = nullptr;
  int32_t fillCount = 0;
  // Without a thread the main thread frees a handed-over batch a slice per step: the
  // object it resumes at.
  VXObjectBase* batchFreeNext = nullptr;
  int32_t batchCount = 0;
  int32_t batchSize = 0;
  std::atomic<int32_t> requestCount{0};
  std::atomic<int32_t> doneCount{0};
  std::atomic<int64_t> collectionTime{0};
  GCDeferredList deferred;
  // Recycled objects freed on the collector's thread, per kind.
  VXObjectBase* deferredHead[21] = {};
  VXObjectBase* deferredTail[21] = {};
};
GCState& GC_State();
GCGeneration* GC_Generations();

// Tuning constants.
constexpr float kGrowthThreshold = 2.0f;
constexpr int32_t kMinimumTouched = 200;
constexpr float kCollectedPerTouchedLimit = 4.0f;
constexpr uint64_t kMinimumTime = 500;
constexpr float kRatioLimit = 0.5f;
constexpr float kRatioRaise = 1.1f;
constexpr float kTimeGrowthThreshold = 2.0f;
constexpr float kGrowthFactor = 0.02f;
constexpr float kGrowthWeight = 3.0f;

// The hand-over (gc_thread.cpp).
// Waits until the collector's thread has finished the batch handed to it.
void GC_WaitForThread();
bool GC_ThreadIdle();
// Hands the filled batch over once the thread is idle and the leftovers of the last
// batch are released (when no thread runs, the main thread frees it itself a slice per
// step, GC_ContinueBatch); true when a batch was handed over.
bool GC_TryHandOverBatch();
// Frees the handed-over batch on the main thread when no thread runs; false when the
// deadline passed first. True at once when the thread has it or nothing is waiting.
bool GC_ContinueBatch(bool whole, int64_t deadline);
void GC_ThreadFreeObject(VXObjectBase* object, bool keepMap, GCDeferredList* deferred);

// The object model's lists that the main thread splices the deferred lists onto:
// a chain of freed objects of one recycled kind (linked by `freeLink` from head to tail,
// with no enclosing scope) goes in front of the kind's free list, a chain of released
// value cells in front of the released-cell list.
void VXObject_RecycleList(int32_t objectKind, VXObjectBase* head, VXObjectBase* tail);
void ValueCell_ReleaseList(RValue* head, RValue* tail);

// What one object costs the sweep, the compaction or the release against a slot passed.
constexpr int32_t kObjectWork = 256;

void GC_ResetWorkList();
void GC_AppendWork(const GCWorkEntry& entry);
// Keeps a disposed struct (flagged as queued) aside until the dispose walk ends, then
// moves all of them onto the work list at once.
void GC_AppendDisposed(VXObjectBase* object);
void GC_MoveDisposedToWorkList();
// The next entry to process (its block stays until GC_AdvanceWork), or null when the
// list is empty.
GCWorkEntry* GC_PeekWork();
void GC_AdvanceWork();
bool GC_WorkListEmpty();
// Releases the deferred lists from where the last call stopped, once the collector's
// thread is idle; false when the deadline passed first or the thread still holds the
// batch. `whole` releases everything in one go.
bool GC_ReleaseDeferred(bool whole, int64_t deadline);
bool GC_DeferredPending();
// The generation the object has once the compaction in progress has passed it: objects
// it has yet to reach are promoted then, and the write barrier treats them so already.
int32_t GC_GenerationAfterCompaction(const VXObjectBase* object);
void GC_MarkValueEntry(const RValue* value);
