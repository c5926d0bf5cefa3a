// The script face of the sequence objects: the per-class prototypes and their builders,
// and the conventions every accessor shares (the index argument, results, conversions,
// list reading and writing, errors and warnings).
#pragma once
#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class VXObjectBase;
class CSequence;
class CSequenceInstance;
class CSequenceBaseTrack;
class CTrackKeyBase;
class CKeyframeBase;
class IKeyframeStore;
class TrackEvalNode;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

// The shared prototype of each script class, made at the class's first construction and
// kept as a collector root.
struct SequencePrototypeSlots {
  VXObjectBase* sequence = nullptr;
  VXObjectBase* instance = nullptr;
  VXObjectBase* track = nullptr;
  VXObjectBase* realTrack = nullptr;
  VXObjectBase* colourTrack = nullptr;
  VXObjectBase* clipMaskTrack = nullptr;
  VXObjectBase* keyframe = nullptr;
  VXObjectBase* store = nullptr;
  VXObjectBase* keyData = nullptr;
  VXObjectBase* audioKey = nullptr;
  VXObjectBase* boolKey = nullptr;
  VXObjectBase* colourKey = nullptr;
  VXObjectBase* graphicKey = nullptr;
  VXObjectBase* instanceKey = nullptr;
  VXObjectBase* messageKey = nullptr;
  VXObjectBase* realKey = nullptr;
  VXObjectBase* sequenceKey = nullptr;
  VXObjectBase* spriteFramesKey = nullptr;
  VXObjectBase* stringKey = nullptr;
  VXObjectBase* evalNode = nullptr;
  VXObjectBase* curve = nullptr;
  VXObjectBase* curveChannel = nullptr;
  VXObjectBase* curvePoint = nullptr;
};
extern SequencePrototypeSlots g_SequencePrototypes;

// Forgets every prototype. The prototypes live in the collector's world: when that world
// ends (the runner's shutdown, a test's teardown) they go with it, and the next object
// made builds them again in the new world.
void SequencePrototypes_Reset();

void BuildSequencePrototype(CSequence* sequence);
void BuildSequenceInstancePrototype(CSequenceInstance* instance);
void BuildSequenceTrackPrototype(CSequenceBaseTrack* track);
void BuildSequenceRealTrackPrototype(CSequenceBaseTrack* track);
void BuildSequenceColourTrackPrototype(CSequenceBaseTrack* track);
void BuildSequenceClipMaskTrackPrototype(CSequenceBaseTrack* track);
void BuildSequenceKeyframePrototype(CKeyframeBase* keyframe);
// A store is a plain script object with its own "keyframes" accessor.
void BuildSequenceKeyframeStoreObject(IKeyframeStore* store);
void BuildSequenceKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceAudioKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceBoolKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceColourKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceGraphicKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceInstanceKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceMessageEventKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceRealKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceSequenceKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceSpriteFramesKeyframeDataPrototype(CTrackKeyBase* key);
void BuildSequenceStringKeyframeDataPrototype(CTrackKeyBase* key);
// Picks the data prototype of the key's class.
void SequenceKeyframeData_ApplyPrototype(CTrackKeyBase* key);
void BuildSequenceEvalNodePrototype(TrackEvalNode* node);
void BuildAnimationCurvePrototype(CAnimCurve* curve);
void BuildAnimationCurveChannelPrototype(CAnimCurveChannel* channel);
void BuildCurvePointPrototype(CCurvePoint* point);

// matrix = matrix x T(-origin) x S(scale) x Rz(angle in degrees) x T(x, y), for row
// vectors; the local transform of an evaluated track.
void Matrix_ApplyTransform2D(float matrix[16], float x, float y, float xscale, float yscale,
                             float angle, float xorigin, float yorigin);
// The node's matrix composed afresh from its position, scale, rotation and origin.
void TrackEvalNode_RebuildMatrix(TrackEvalNode* node);

// ---- accessor conventions ----------------------------------------------------------------

namespace seqprop {

// The index of the access: argument 0 of a getter, argument 1 of a setter.
int64_t GetterIndex(RValue** args);
int64_t SetterIndex(RValue** args);
inline bool HasIndex(int64_t index) {
  return index != int64_t(INT32_MIN);
}
// Raises "trying to index a property which is not an array" for any index.
void NoIndex(int64_t index);
[[noreturn]] void IndexOutside(int64_t index, int32_t count);

RValue& Number(RValue& result, double value);
RValue& Flag(RValue& result, bool value);
RValue& Text(RValue& result, const char* text);
// The object, or the number -1 when there is none.
RValue& Object(RValue& result, VXObjectBase* object);
// A new array of the objects, in order.
RValue& ObjectArray(RValue& result, VXObjectBase* const* objects, int32_t count);

float ToSingle(const RValue* v);
// The value's text copied with the memory manager; the old text is freed.
void ReplaceText(char** field, RValue* value);

// The object a value refers to when it is an object reference to one of that kind.
VXObjectBase* ObjectOfKind(const RValue* v, int32_t objectKind);

// The array of a list write, or null when the value is to be ignored (not an array, or
// no array object). An array of some length without element storage raises `arrayError`.
RefDynamicArrayOfRValue* ListArray(const RValue* value, const char* arrayError);

// The self of an accessor as the native object.
template <typename T>
T* Self(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<VXObjectBase*>(self));
}

}  // namespace seqprop

// The track-list writing of "tracks": the list from *first to *last of `holder` relinked
// to hold the array's tracks in order; `parent` (null for a sequence) becomes their parent.
void SequenceTrackList_Write(VXObjectBase* holder, CSequenceBaseTrack* parent,
                             CSequenceBaseTrack** first, CSequenceBaseTrack** last, RValue* value,
                             int64_t index);
// List reading of the tracks from `first` along the next links.
RValue& SequenceTrackList_Read(CSequenceBaseTrack* first, RValue& result, int64_t index);

// The keyframe-list writing the "keyframes" properties share, on a store that exists.
void SequenceKeyframes_Write(IKeyframeStore* store, RValue* value, int64_t index);
// List reading of a store's keyframes.
RValue& SequenceKeyframes_Read(IKeyframeStore* store, RValue& result, int64_t index);
