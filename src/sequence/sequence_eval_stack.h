// The evaluation path (the objects playback and drawing are inside, outermost first) with
// its push guard and snapshots, and the three pending event lists filled during playback.
#pragma once
#include <cstdint>

#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_object.h"

struct SequenceEvalStackData {
  int32_t count = 0;
  int32_t capacity = 0;
  VXObjectBase** items = nullptr;
};
extern SequenceEvalStackData SequenceEvalStack;

// Appends an object; a full stack doubles (0 becomes 1).
void SequenceEvalStack_Push(VXObjectBase* object);
// Removes the top entry; nothing on an empty stack.
void SequenceEvalStack_Pop();
// A new path holding a copy of the stack's entries; free it with TrackPath_Free.
TrackPath* SequenceEvalStack_Snapshot();
void SequenceEvalStack_Free();

// Pushes for the length of a scope.
class SequenceEvalScope {
 public:
  explicit SequenceEvalScope(VXObjectBase* object) { SequenceEvalStack_Push(object); }
  ~SequenceEvalScope() { SequenceEvalStack_Pop(); }
  SequenceEvalScope(const SequenceEvalScope&) = delete;
  SequenceEvalScope& operator=(const SequenceEvalScope&) = delete;
};

template <typename A, typename B>
struct SequencePendingList {
  struct Pair {
    A first;
    B second;
  };
  int32_t count = 0;
  int32_t capacity = 0;
  Pair* items = nullptr;

  // Appends a pair; a full list doubles (0 becomes 1).
  void Add(A first, B second);
  void Free();
};

using PendingMessageList = SequencePendingList<Keyframe<CMessageEventKey>*, int32_t>;
using PendingMomentList = SequencePendingList<Keyframe<CMomentEventKey>*, CSequenceInstance*>;

// Crossed message events of playing sequences (keyframe, layer element id).
extern PendingMessageList PendingSequenceMessages;
// Crossed moments (keyframe, sequence instance).
extern PendingMomentList PendingSequenceMoments;
// Sprites' message events (keyframe, the id the sprite-event collection gives).
extern PendingMessageList PendingSpriteMessages;

void PendingSequenceMessages_Add(Keyframe<CMessageEventKey>* keyframe, int32_t elementId);
void PendingSequenceMoments_Add(Keyframe<CMomentEventKey>* keyframe, CSequenceInstance* instance);
void PendingSpriteMessages_Add(Keyframe<CMessageEventKey>* keyframe, int32_t id);
void PendingSequenceLists_Free();
