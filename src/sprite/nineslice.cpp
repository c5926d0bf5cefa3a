// The "NineSlice" script object: its construction, its six properties and the collector
// proxy of the sprites that hold one.
#include "sprite/nineslice.h"

#include "core/console.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "sprite/sprite.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

namespace {

// Shared by the nine-slice objects: each constructor hands its address to the prototype set-up.
VXObjectBase* g_NineSlicePrototype = nullptr;

// The accessors receive the object under the instance type. It is first viewed as the common base,
// then cast down, so that the compiler applies any offset between base and derived class. The kind
// is not checked.
CNineSliceData* Self(CInstance* self) {
  return static_cast<CNineSliceData*>(reinterpret_cast<VXObjectBase*>(self));
}

// Getters carry the index in args[0]; setters have the value in args[0] and the index in args[1].
// A missing entry means no index. The integer field is read directly, without converting other
// kinds.
int64_t IndexOf(RValue** args, int which) {
  return args && args[which] ? args[which]->v64 : int64_t(ARRAY_INDEX_NONE);
}

bool HasIndex(int64_t index) {
  return index != int64_t(ARRAY_INDEX_NONE);
}

void NotAnArray() {
  VM_ThrowError("trying to index a property which is not an array");
}

// The 5 is the number of tile modes. The index is narrowed to int for the message only.
void IndexOutside(int64_t index) {
  VM_ThrowError("trying to access index %d from an array with %d elements", int(index), 5);
}

// Whatever the result held is released before the number overwrites it.
RValue& SetNumber(RValue& result, double v) {
  RValue_Free(&result);
  result = v;
  return result;
}

// The border is a template argument, so each side gets its own plain function that fits the
// accessor table.
template <int32_t CNineSliceData::*Field>
RValue& GetBorder(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (HasIndex(IndexOf(args, 0))) NotAnArray();
  return SetNumber(result, double(Self(self)->*Field));
}

// The value is stored without a range check, and the mesh is flagged as changed even when the
// number is the same as before.
template <int32_t CNineSliceData::*Field>
RValue& SetBorder(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (HasIndex(IndexOf(args, 1))) NotAnArray();
  CNineSliceData* ns = Self(self);
  ns->*Field = RValue_ToInt32(args[0]);
  ns->changed = true;
  return result;
}

}  // namespace

RValue& NineSlice_GetEnabled(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (HasIndex(IndexOf(args, 0))) NotAnArray();
  return SetNumber(result, Self(self)->enabled ? 1.0 : 0.0);
}

RValue& NineSlice_SetEnabled(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (HasIndex(IndexOf(args, 1))) NotAnArray();
  // Switching the slices on or off leaves the cached mesh as it is.
  Self(self)->enabled = RValue_ToBool(args[0]);
  return result;
}

RValue& NineSlice_GetTileMode(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CNineSliceData* ns = Self(self);
  const int64_t index = IndexOf(args, 0);
  if (HasIndex(index)) {
    // One unsigned comparison covers both ends: -5 wraps to a huge value and is refused like 5.
    if (uint64_t(index) > 4) IndexOutside(index);
    return SetNumber(result, double(ns->tileModes[index]));
  }
  // Without an index a new array is built, so writing to its elements leaves the nine-slice alone
  // until the array is assigned back.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  Array_Resize(result.arr, 5);
  for (int32_t i = 0; i < 5; ++i) *Array_Entry(result.arr, i) = double(ns->tileModes[i]);
  return result;
}

RValue& NineSlice_SetTileMode(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CNineSliceData* ns = Self(self);
  const int64_t index = IndexOf(args, 1);
  const RValue* value = args[0];
  if (HasIndex(index)) {
    if (uint64_t(index) > 4) IndexOutside(index);
    // One element is stored as given: a mode outside 0 .. 4 then draws as one copy.
    ns->tileModes[index] = RValue_ToInt32(value);
    ns->changed = true;
    return result;
  }
  // Without an index only an array is accepted; another kind is ignored silently, and the mesh is
  // not flagged.
  if (value->Kind() != KIND_ARRAY || !value->arr) return result;
  RefDynamicArrayOfRValue* arr = value->arr;
  const int32_t length = Array_Length(arr);
  // An empty array passes this test and is refused by the length check below. Elements past the
  // fifth are ignored.
  if (length >= 1 && !arr->items) VM_ThrowError("Invalid array passed to tilemode property");
  if (length < 5)
    VM_ThrowError("Array passed to tilemode property is too small - should have %d elements", 5);
  // Bad modes are replaced one by one rather than rejecting the array: 1, 7, 2, -1, 4 is stored as
  // 1, 0, 2, 0, 4.
  for (int32_t i = 0; i < 5; ++i) {
    int32_t mode = RValue_ToInt32(Array_Entry(arr, i));
    if (mode < 0 || mode > 4) {
      DebugConsole->Output(
          "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch "
          "mode\n",
          mode);
      mode = 0;
    }
    ns->tileModes[i] = mode;
  }
  ns->changed = true;
  return result;
}

namespace {

// Each row gives a name, its getter and its setter. The constructor computes the row count, so a
// new property needs just a row here.
const VXBuiltinAccessor kAccessors[] = {
    {"left", GetBorder<&CNineSliceData::left>, SetBorder<&CNineSliceData::left>},
    {"top", GetBorder<&CNineSliceData::top>, SetBorder<&CNineSliceData::top>},
    {"right", GetBorder<&CNineSliceData::right>, SetBorder<&CNineSliceData::right>},
    {"bottom", GetBorder<&CNineSliceData::bottom>, SetBorder<&CNineSliceData::bottom>},
    {"enabled", NineSlice_GetEnabled, NineSlice_SetEnabled},
    {"tilemode", NineSlice_GetTileMode, NineSlice_SetTileMode},
};

}  // namespace

CNineSliceData::CNineSliceData() : VXObjectBase(0, KIND_UNSET) {
  VXObject_Register(this);
  objectKind = OBJECT_KIND_NINESLICE;
  VXObject_SetupBuiltinPrototype(this, &g_NineSlicePrototype, "NineSlice", "NineSlicePrototype",
                                 kAccessors, int(sizeof kAccessors / sizeof kAccessors[0]));
}

CNineSliceData::~CNineSliceData() {
  FreeMesh();
}

// The base class releases its part first, while the object still exists; nothing may touch the
// object after the delete.
void CNineSliceData::Free(bool keepMap) {
  VXObjectBase::Free(keepMap);
  delete this;
}

void CNineSliceData::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  VXObjectBase::ThreadFree(keepMap, deferred);
  delete this;
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
void CNineSliceData::FreeMesh() {
  std::vector<float>().swap(positions);
  std::vector<float>().swap(uvs);
}

// Drops one holder, never below zero. With the collector off, the last release deletes the object;
// with it on, deletion is left to the collector. The caller must not use its pointer afterwards
// unless it knows of another holder.
void NineSlice_Release(CNineSliceData* ns) {
  if (!ns) return;
  if (ns->holders > 0) --ns->holders;
  if (!GC_IsEnabled() && ns->holders == 0) delete ns;
}

// Registered as a root, so marking starts from the proxy without a script value having to refer to
// it.
Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : VXObjectBase(0, KIND_UNSET), sprite(owner) {
  VXObject_Register(this);
  objectKind = OBJECT_KIND_SPRITE_PROXY;
  GC_AddRootObject(this);
}

// Passes the mark on to the sprite's nine-slice, keeping it alive while the sprite holds it. The
// returned flag speaks for the proxy alone.
bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  const bool marked = VXObjectBase::Mark(bitmap, bitmapLength);
  if (sprite && sprite->nineSlice) sprite->nineSlice->Mark(bitmap, bitmapLength);
  return marked;
}

// Deletes the proxy but not the sprite, which it merely points to.
void Sprite_GCProxy::Free(bool keepMap) {
  VXObjectBase::Free(keepMap);
  delete this;
}

void Sprite_GCProxy::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  VXObjectBase::ThreadFree(keepMap, deferred);
  delete this;
}
