// Keyframe stores: the sorted insertion of keyframes, change propagation and marking; the
// key classes' defaults, their marking and what they own.
#include "sequence/sequence_keyframe.h"

#include "core/memory_manager.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "vm/gc_hooks.h"

// ---- keys -------------------------------------------------------------------------------

CTrackKeyBase::CTrackKeyBase() {
  objectKind = kSequenceKindKeyframeData;
  // Base constructor runs first, so the key carries the plain data prototype until the constructor
  // of its own class calls SetupPrototype. The class choice can't be made here, because a
  // dynamic_cast during this constructor sees only a CTrackKeyBase.
  BuildSequenceKeyframeDataPrototype(this);
}

// Called by each key class's constructor, where the object already is of that class.
void CTrackKeyBase::SetupPrototype() {
  SequenceKeyframeData_ApplyPrototype(this);
}

CGraphicTrackKey::CGraphicTrackKey() {
  SetupPrototype();
}
CAudioTrackKey::CAudioTrackKey() {
  SetupPrototype();
}
CRealTrackKey::CRealTrackKey() {
  SetupPrototype();
}
CColorTrackKey::CColorTrackKey() {
  SetupPrototype();
}
CBoolTrackKey::CBoolTrackKey() {
  SetupPrototype();
}
CStringTrackKey::CStringTrackKey() {
  SetupPrototype();
}
CStringTrackKey::~CStringTrackKey() {
  MemoryManager_Free(value);
}
CSequenceTrackKey::CSequenceTrackKey() {
  SetupPrototype();
}
CSpriteFramesTrackKey::CSpriteFramesTrackKey() {
  SetupPrototype();
}
CInstanceTrackKey::CInstanceTrackKey() {
  SetupPrototype();
}
CMessageEventKey::CMessageEventKey() {
  SetupPrototype();
}
CMessageEventKey::~CMessageEventKey() {
  // The texts go before the array that holds their pointers. A key whose events were never set has
  // a null array and skips the loop.
  for (int32_t i = 0; events && i < eventCount; ++i) MemoryManager_Free(events[i]);
  MemoryManager_Free(events);
}
CMomentEventKey::CMomentEventKey() {
  // SequenceKeyframeData_ApplyPrototype has no branch for this class, so the key ends up with the
  // shared data prototype, whose one row is "channel".
  SetupPrototype();
  AddNumber("event", -1.0, 0);
}
CMomentEventKey::~CMomentEventKey() {
  MemoryManager_Free(eventName);
}

namespace {

// Queues both curves a key can refer to, without asking which one is in use. The named curve is
// held only as an id, so it must be looked up in the table on every marking.
void SequenceKeyframe_MarkCurves(int32_t curveId, CAnimCurve* embedded) {
  if (CAnimCurve* c = g_AnimCurveManager.GetCurve(curveId)) GC_AddToWorkList(c, false);
  if (embedded) GC_AddToWorkList(embedded, false);
}

}  // namespace

bool CRealTrackKey::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  // When the base class returns false the curves are not queued and the false is passed on.
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  SequenceKeyframe_MarkCurves(curveId, embeddedCurve);
  return true;
}

bool CColorTrackKey::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  SequenceKeyframe_MarkCurves(curveId, embeddedCurve);
  return true;
}

bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  // The key stores an id and no pointer, so this lookup is what keeps the named sequence reachable
  // from the key.
  if (CSequence* s = g_SequenceManager.GetSequence(sequenceId)) GC_AddToWorkList(s, false);
  return true;
}

// ---- keyframes --------------------------------------------------------------------------

CKeyframeBase::CKeyframeBase() {
  objectKind = kSequenceKindKeyframe;
  BuildSequenceKeyframePrototype(this);
}

template <>
void Keyframe<CRealTrackKey>::Refresh() {
  // The serial is remembered before the loop because changeSerial rises inside it. Starting at 5
  // with curves at 7 and 6, the first curve raises it to 7 and the second leaves it there, so the
  // result is the highest serial found.
  const int32_t s = changeSerial;
  int32_t position = 0;
  while (auto* e = channels->GetNext(&position, nullptr)) {
    if (!e->value) continue;
    CAnimCurve* curve = g_AnimCurveManager.GetCurve(e->value->curveId);
    if (curve && curve->IsChangedSince(s) && curve->changeSerial > changeSerial)
      changeSerial = curve->changeSerial;
  }
}

// ---- stores -----------------------------------------------------------------------------

IKeyframeStore::IKeyframeStore() {
  objectKind = kSequenceKindKeyframeStore;
  BuildSequenceKeyframeStoreObject(this);
}

IKeyframeStore::~IKeyframeStore() {
  // Only the pointer array belongs to the store. The keyframes are collector objects, kept alive
  // through Mark, and are not deleted here.
  MemoryManager_Free(keyframes);
  keyframes = nullptr;
  keyframeCount = capacity = 0;
}

int32_t IKeyframeStore::GetKeyframeCount() {
  return keyframeCount;
}

bool IKeyframeStore::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  for (int32_t i = 0; i < keyframeCount; ++i)
    if (keyframes[i]) GC_AddToWorkList(keyframes[i], false);
  return true;
}

void IKeyframeStore::Refresh() {
  // Takes the highest serial among the changed keyframes, measured against the serial held on
  // entry.
  const int32_t s = changeSerial;
  for (int32_t i = 0; i < keyframeCount; ++i) {
    CKeyframeBase* k = keyframes[i];
    if (k && k->IsChangedSince(s) && k->changeSerial > changeSerial) changeSerial = k->changeSerial;
  }
}

// Finds the first keyframe not before the frame, then tests it for equality. With keyframes at 0,
// 10 and 20, a search for 10 stops at index 1 and returns it; a search for 15 stops at index 2,
// where 20 differs, and returns -1.
int32_t IKeyframeStore::FindExact(float frame) const {
  int32_t lo = 0, hi = keyframeCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (keyframes[mid]->frame < frame) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < keyframeCount && keyframes[lo]->frame == frame ? lo : -1;
}

bool IKeyframeStore::Insert(float frame, CKeyframeBase* (*make)(void* context), void* context) {
  // A frame that is not a number has no place in the order.
  if (frame != frame || FindExact(frame) >= 0) return false;
  // Capacity doubles from 1, giving 1, 2, 4, 8, so that repeated insertion seldom reallocates.
  if (keyframeCount + 1 > capacity) {
    int32_t grown = capacity ? capacity * 2 : 1;
    while (grown < keyframeCount + 1) grown *= 2;
    keyframes = static_cast<CKeyframeBase**>(MemoryManager_Realloc(
        keyframes, uint32_t(grown) * sizeof(CKeyframeBase*), __FILE__, __LINE__));
    capacity = grown;
  }
  // The first keyframe whose frame is greater; the keyframes are in ascending order.
  int32_t at = 0, hi = keyframeCount;
  // Inserting 15 among 0, 10 and 20 ends with at = 2, and the keyframe at 20 moves up to index 3.
  // No equal frame can turn up here, since FindExact has ruled it out.
  while (at < hi) {
    const int32_t mid = at + (hi - at) / 2;
    if (keyframes[mid]->frame > frame) {
      hi = mid;
    } else {
      at = mid + 1;
    }
  }
  // Made only after the duplicate test, so a refused insertion creates nothing and the caller
  // still owns what it passed in context.
  CKeyframeBase* k = make(context);
  // Runs from the top down, so that each pointer is copied before its slot is overwritten.
  for (int32_t i = keyframeCount; i > at; --i) keyframes[i] = keyframes[i - 1];
  keyframes[at] = k;
  ++keyframeCount;
  // Tells the collector that the store now refers to the new keyframe.
  GC_WriteBarrier(this, k);
  k->MarkChanged();
  MarkChanged();
  return true;
}

// The keys name these curves by id, so the barriers that AddKeyframe issues for the keys
// themselves don't cover them. The map may already belong to the new keyframe; it is only read
// here.
void KeyframeStore_BarrierNamedCurves(IKeyframeStore* store, KeyChannelMap<CRealTrackKey>* map) {
  int32_t position = 0;
  while (auto* e = map->GetNext(&position, nullptr)) {
    if (!e->value) continue;
    if (CAnimCurve* c = g_AnimCurveManager.GetCurve(e->value->curveId)) GC_WriteBarrier(store, c);
  }
}
