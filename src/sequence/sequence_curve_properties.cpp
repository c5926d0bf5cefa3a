// The script properties of animation curves, curve channels and curve points, which keep
// the change serials up to date, and their prototypes.
#include <array>

#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_properties.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

using namespace seqprop;

namespace {

// Takes the row count from the array's type, so the count handed to a prototype always matches its
// table, even after rows are added.
template <size_t N>
int Rows(const std::array<VXBuiltinAccessor, N>&) {
  return int(N);
}

// List reading with the curve family's index error.
RValue& CurveListRead(VXObjectBase* const* items, int32_t count, RValue& result, int64_t index) {
  // With an index, one item is returned: of 3 items, index 2 gives the last and index 3 throws.
  // The read after the check counts on VM_ThrowError not returning. Without an index the whole
  // list is returned as an array.
  if (HasIndex(index)) {
    if (index < 0 || index >= count)
      VM_ThrowError("Trying to access entry %d in an array with %d elements", int(index),
                    int(count));
    return Object(result, items[index]);
  }
  return ObjectArray(result, items, count);
}

// The new item array of a list write: every entry an object of the kind, else the entry
// error; null (nothing to change) when the value is no array. *length receives the count.
template <typename T>
T** CurveListTake(RValue* value, int32_t kind, const char* arrayError, const char* entryError,
                  int32_t* length, bool* ignored) {
  *ignored = false;
  RefDynamicArrayOfRValue* arr = ListArray(value, arrayError);
  if (!arr) {
    *ignored = true;
    return nullptr;
  }
  // Every entry is checked before anything is allocated. A bad entry therefore throws while the
  // caller still has its old list in place and no new block exists that could leak.
  const int32_t n = Array_Length(arr);
  for (int32_t i = 0; i < n; ++i)
    if (!ObjectOfKind(Array_Entry(arr, i), kind)) VM_ThrowError(entryError, int(i));
  *length = n;
  // An empty array also gives null, but with *ignored false. The caller then replaces its list
  // with an empty one, whereas a value that is no array leaves the old list alone.
  if (n == 0) return nullptr;
  auto* items =
      static_cast<T**>(MemoryManager_Alloc(uint32_t(n) * sizeof(T*), __FILE__, __LINE__, false));
  // The static_cast is valid only because the loop above has checked the kind of each entry.
  for (int32_t i = 0; i < n; ++i) items[i] = static_cast<T*>(Array_Entry(arr, i)->obj);
  return items;
}

// ---- curves -----------------------------------------------------------------------------

CAnimCurve* Curve(CInstance* self) {
  return Self<CAnimCurve>(self);
}

// The curve takes its channels' changes, then is stamped as changed itself.
void CurveTouched(CAnimCurve* c) {
  c->IsChangedSince(c->changeSerial);
  c->MarkChanged();
}

RValue& CurveGetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Text(result, Curve(self)->name);
}
RValue& CurveSetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CAnimCurve* c = Curve(self);
  // The address of the field is passed, so the helper can put another text in its place. The
  // change is stamped only after the new name is in.
  ReplaceText(&c->name, args[0]);
  CurveTouched(c);
  return result;
}

RValue& CurveGetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CAnimCurve* c = Curve(self);
  // The array of channel pointers is viewed as an array of base pointers, which holds only while
  // VXObjectBase lies at the very start of CAnimCurveChannel.
  return CurveListRead(reinterpret_cast<VXObjectBase* const*>(c->channels), c->channelCount, result,
                       GetterIndex(args));
}
RValue& CurveSetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  // Refused before the value is looked at, so a write to a single element throws with the curve
  // unchanged.
  if (HasIndex(SetterIndex(args)))
    VM_ThrowError("Can't currently set an individual element of the channels property");
  CAnimCurve* c = Curve(self);
  int32_t n = 0;
  bool ignored = false;
  CAnimCurveChannel** items = CurveListTake<CAnimCurveChannel>(
      args[0], kSequenceKindCurveChannel, "Invalid array passed to channels property",
      "Entry %d in array passed to channels property is not an animation curve channel", &n,
      &ignored);
  if (ignored) return result;
  // Freed only now that CurveListTake has accepted the whole value. The block holds nothing but
  // pointers, so the channel objects themselves are not released by this.
  MemoryManager_Free(c->channels);
  c->channels = items;
  // The new block has room for exactly n pointers, so capacity and count have to be set together.
  c->channelCount = c->channelCapacity = n;
  // The curve now refers to objects the collector may not have seen through it. Without the
  // barrier a channel reachable only from this list could be collected while in use. For n = 0
  // items is null and the loop does not run.
  for (int32_t i = 0; i < n; ++i) GC_WriteBarrier(c, items[i]);
  CurveTouched(c);
  return result;
}

// Has static storage, so the pointer given to the prototype setup stays valid for the whole run.
constexpr std::array<VXBuiltinAccessor, 2> kCurveAccessors = {{
    {"name", CurveGetName, CurveSetName},
    {"channels", CurveGetChannels, CurveSetChannels},
}};

// ---- channels ---------------------------------------------------------------------------

CAnimCurveChannel* Channel(CInstance* self) {
  return Self<CAnimCurveChannel>(self);
}

RValue& ChannelGetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Text(result, Channel(self)->name);
}
RValue& ChannelSetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CAnimCurveChannel* c = Channel(self);
  ReplaceText(&c->name, args[0]);
  // Unlike the setters of type, iterations and points, this one does not clear the samples. It
  // builds them only if the channel reports the need, and does so before the change is stamped.
  if (c->NeedsRebuild()) c->BuildSamples(false, true, true);
  c->MarkChanged();
  return result;
}

template <int32_t CAnimCurveChannel::*Field>
RValue& ChannelGetInt(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Channel(self)->*Field);
}
// The member to write is a template argument, so one body serves both type and iterations, and
// both get the same treatment of samples and serial.
template <int32_t CAnimCurveChannel::*Field>
RValue& ChannelSetInt(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CAnimCurveChannel* c = Channel(self);
  c->*Field = RValue_ToInt32(args[0]);
  // The samples were built under the old value and must not outlive it.
  c->ClearSamples();
  c->MarkChanged();
  return result;
}

RValue& ChannelGetPoints(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CAnimCurveChannel* c = Channel(self);
  return CurveListRead(reinterpret_cast<VXObjectBase* const*>(c->points), c->pointCount, result,
                       GetterIndex(args));
}
RValue& ChannelSetPoints(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (HasIndex(SetterIndex(args)))
    VM_ThrowError("Can't currently set an individual element of the points property");
  CAnimCurveChannel* c = Channel(self);
  int32_t n = 0;
  bool ignored = false;
  CCurvePoint** items = CurveListTake<CCurvePoint>(
      args[0], kSequenceKindCurvePoint, "Invalid array passed to points property",
      "Entry %d in array passed to points property is not a point", &n, &ignored);
  if (ignored) return result;
  MemoryManager_Free(c->points);
  c->points = items;
  c->pointCount = c->pointCapacity = n;
  for (int32_t i = 0; i < n; ++i) GC_WriteBarrier(c, items[i]);
  // Cleared only after the new list and its count are in place, since samples made from the old
  // points no longer describe the channel.
  c->ClearSamples();
  c->MarkChanged();
  return result;
}

constexpr std::array<VXBuiltinAccessor, 4> kChannelAccessors = {{
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetInt<&CAnimCurveChannel::type>, ChannelSetInt<&CAnimCurveChannel::type>},
    {"iterations", ChannelGetInt<&CAnimCurveChannel::iterations>,
     ChannelSetInt<&CAnimCurveChannel::iterations>},
    {"points", ChannelGetPoints, ChannelSetPoints},
}};

// ---- points -----------------------------------------------------------------------------

template <float CCurvePoint::*Field>
RValue& PointGet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, double(Self<CCurvePoint>(self)->*Field));
}
template <float CCurvePoint::*Field>
RValue& PointSet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CCurvePoint* p = Self<CCurvePoint>(self);
  // The script's number is rounded to single precision, so a script that writes 0.1 reads back
  // about 0.100000001.
  p->*Field = ToSingle(args[0]);
  // Only the point's own stamp moves. This setter touches neither a channel's samples nor a
  // curve's stamp.
  p->MarkChanged();
  return result;
}

constexpr std::array<VXBuiltinAccessor, 2> kPointAccessors = {{
    {"posx", PointGet<&CCurvePoint::posx>, PointSet<&CCurvePoint::posx>},
    {"value", PointGet<&CCurvePoint::value>, PointSet<&CCurvePoint::value>},
}};

}  // namespace

void BuildAnimationCurvePrototype(CAnimCurve* curve) {
  // The address of the shared prototype slot is passed, not its value, so the setup can fill it.
  // The same pattern serves channels and points below, each with its own slot and table.
  VXObject_SetupBuiltinPrototype(curve, &g_SequencePrototypes.curve, "AnimationCurve",
                                 "AnimationCurvePrototype", kCurveAccessors.data(),
                                 Rows(kCurveAccessors));
}

void BuildAnimationCurveChannelPrototype(CAnimCurveChannel* channel) {
  VXObject_SetupBuiltinPrototype(channel, &g_SequencePrototypes.curveChannel,
                                 "AnimationCurveChannel", "AnimationCurveChannelPrototype",
                                 kChannelAccessors.data(), Rows(kChannelAccessors));
}

void BuildCurvePointPrototype(CCurvePoint* point) {
  VXObject_SetupBuiltinPrototype(point, &g_SequencePrototypes.curvePoint, "CurvePoint",
                                 "CurvePointPrototype", kPointAccessors.data(),
                                 Rows(kPointAccessors));
}
