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

// Rebuilds a set at a smaller capacity when it has shrunk well below its size.
void RememberedSet_Shrink(RememberedSet* set, int32_t floor);

struct ObjectSlotTable {
  VXObjectBase** slots;
  int32_t capacity;
  int32_t count;
  int32_t cursor;
  int32_t* freeIndices;
  int32_t freeCount;
};
ObjectSlotTable& GC_Slots();

struct GCWorkEntry {
  void* pointer;
  uint8_t isValue;
  uint8_t forced;
  // A large array is marked in slices: the next element to mark (0: not begun).
  int32_t resume;
};

// What a collection in progress does next: its mark, then its sweep and its compaction,
// each of which runs in slices across steps.
enum GCPhase : int32_t {
  GC_PHASE_MARK = 0,
  GC_PHASE_SWEEP = 1,
  GC_PHASE_COMPACT = 2,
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
  GCWorkEntry* work = nullptr;
  int32_t workCount = 0;
  int32_t workCapacity = 0;
  int32_t workPosition = 0;
  uint32_t* bitmap = nullptr;
  int32_t bitmapWords = 0;
  int32_t nextGeneration = 0;
  int32_t collectionCounter = 0;
  int32_t lastGeneration = 0;
  int64_t stepBudget = 100;
  int32_t clockInterval = 32;
  // Elements of a large array marked per slice, and slots the sweep and the compaction
  // pass between readings of the clock.
  int32_t arraySlice = 256;
  int32_t slotSlice = 2048;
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
  VXObjectBase** batch = nullptr;
  int32_t batchCount = 0;
  int32_t batchCapacity = 0;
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
// Hands the free batch over (or frees it here when no thread runs).
void GC_HandOverBatch();
void GC_ThreadFreeObject(VXObjectBase* object, bool keepMap, GCDeferredList* deferred);

void GC_ResetWorkList();
// Makes room for `entries` work entries at once while the list is empty (a fresh block,
// not a copy), so that no later step pays for growing it.
void GC_ReserveWorkList(int32_t entries);
// The generation the object has once the compaction in progress has passed it: objects
// it has yet to reach are promoted then, and the write barrier treats them so already.
int32_t GC_GenerationAfterCompaction(const VXObjectBase* object);
GCWorkEntry* GC_GrowWorkList();
void GC_MarkValueEntry(const RValue* value);
