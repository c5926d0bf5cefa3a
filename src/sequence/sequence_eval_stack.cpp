// The evaluation path with its snapshots, and the pending message, moment and sprite
// message lists that playback fills.
#include "sequence/sequence_eval_stack.h"

#include "core/memory_manager.h"

// Keeps shared playback state in globals: a stack of the objects being evaluated and three lists
// of events waiting for dispatch. Pushes and pops must pair up, and a snapshot copies the current
// path so that it outlives later pops. The stack and the lists hold plain pointers in arrays that
// double when full, so freeing them releases the arrays and not the objects.
SequenceEvalStackData SequenceEvalStack;
PendingMessageList PendingSequenceMessages;
PendingMomentList PendingSequenceMoments;
PendingMessageList PendingSpriteMessages;

void SequenceEvalStack_Push(VXObjectBase* object) {
  SequenceEvalStackData& s = SequenceEvalStack;
  if (s.count == s.capacity) {
    s.capacity = s.capacity ? s.capacity * 2 : 1;
    s.items = static_cast<VXObjectBase**>(MemoryManager_Realloc(
        s.items, uint32_t(s.capacity) * sizeof(VXObjectBase*), __FILE__, __LINE__));
  }
  s.items[s.count++] = object;
}

void SequenceEvalStack_Pop() {
  if (SequenceEvalStack.count > 0) --SequenceEvalStack.count;
}

TrackPath* SequenceEvalStack_Snapshot() {
  const SequenceEvalStackData& s = SequenceEvalStack;
  auto* path =
      static_cast<TrackPath*>(MemoryManager_Alloc(sizeof(TrackPath), __FILE__, __LINE__, true));
  path->count = s.count;
  // An empty stack gives a path with a count of 0 and no array allocated for it.
  if (s.count > 0) {
    path->items = static_cast<VXObjectBase**>(
        MemoryManager_Alloc(uint32_t(s.count) * sizeof(VXObjectBase*), __FILE__, __LINE__, false));
    for (int32_t i = 0; i < s.count; ++i) path->items[i] = s.items[i];
  }
  return path;
}

void SequenceEvalStack_Free() {
  MemoryManager_Free(SequenceEvalStack.items);
  // Resetting count, capacity and pointer together lets a later push start again from an empty
  // stack.
  SequenceEvalStack = SequenceEvalStackData();
}

template <typename A, typename B>
void SequencePendingList<A, B>::Add(A first, B second) {
  // Growth may move the array, so a reference to a pair must not be kept across an Add.
  if (count == capacity) {
    capacity = capacity ? capacity * 2 : 1;
    items = static_cast<Pair*>(
        MemoryManager_Realloc(items, uint32_t(capacity) * sizeof(Pair), __FILE__, __LINE__));
  }
  items[count++] = Pair{first, second};
}

template <typename A, typename B>
void SequencePendingList<A, B>::Free() {
  MemoryManager_Free(items);
  items = nullptr;
  count = capacity = 0;
}

// The template bodies live in this source file, so each pair type used elsewhere needs its
// instantiation here. Both message lists share the first one.
template struct SequencePendingList<Keyframe<CMessageEventKey>*, int32_t>;
template struct SequencePendingList<Keyframe<CMomentEventKey>*, CSequenceInstance*>;

void PendingSequenceMessages_Add(Keyframe<CMessageEventKey>* keyframe, int32_t elementId) {
  PendingSequenceMessages.Add(keyframe, elementId);
}

void PendingSequenceMoments_Add(Keyframe<CMomentEventKey>* keyframe, CSequenceInstance* instance) {
  PendingSequenceMoments.Add(keyframe, instance);
}

void PendingSpriteMessages_Add(Keyframe<CMessageEventKey>* keyframe, int32_t id) {
  PendingSpriteMessages.Add(keyframe, id);
}

void PendingSequenceLists_Free() {
  PendingSequenceMessages.Free();
  PendingSequenceMoments.Free();
  PendingSpriteMessages.Free();
}
