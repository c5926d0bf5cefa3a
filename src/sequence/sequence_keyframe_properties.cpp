// The script properties of keyframe stores, keyframes (with their channel maps) and the
// eleven keyframe-data classes, and their prototypes.
#include <array>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

using namespace seqprop;

namespace {

// The count comes from the array's type, so adding a row to a table needs no second change.
template <size_t N>
int Rows(const std::array<VXBuiltinAccessor, N>&) {
  return int(N);
}

// ---- stores -----------------------------------------------------------------------------

RValue& StoreGetKeyframes(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  // Whole-list and single-entry reads share one path; the index taken from the arguments tells
  // SequenceKeyframes_Read which is meant.
  return SequenceKeyframes_Read(Self<IKeyframeStore>(self), result, GetterIndex(args));
}
RValue& StoreSetKeyframes(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  SequenceKeyframes_Write(Self<IKeyframeStore>(self), args[0], SetterIndex(args));
  return result;
}

// ---- keyframes --------------------------------------------------------------------------

CKeyframeBase* Frame(CInstance* self) {
  return Self<CKeyframeBase>(self);
}

// The field is a template argument, so frame and length share this code while each still gets a
// plain function whose address fits the accessor table.
template <float CKeyframeBase::*Field>
RValue& KeyframeGetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, double(Frame(self)->*Field));
}
template <float CKeyframeBase::*Field>
RValue& KeyframeSetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  // Narrowed to single precision, the type in which keyframe positions are stored and compared.
  Frame(self)->*Field = ToSingle(args[0]);
  return result;
}

template <bool CKeyframeBase::*Field>
RValue& KeyframeGetFlag(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  // Shared by stretch and disabled, in the same way as the single-precision pair above.
  return Flag(result, Frame(self)->*Field);
}
template <bool CKeyframeBase::*Field>
RValue& KeyframeSetFlag(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  // The script value goes through the runtime's own conversion to bool, so it needn't be a bool
  // already.
  Frame(self)->*Field = RValue_ToBool(args[0]);
  return result;
}

// Works through the virtual ChannelCount and ChannelKeys, so it needn't know the key class of the
// keyframe.
RValue& KeyframeGetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CKeyframeBase* k = Frame(self);
  const int64_t index = GetterIndex(args);
  const int32_t count = k->ChannelCount();
  // Checked before any buffer is set up. With an empty map, count is 0 and every index goes to
  // IndexOutside.
  if (HasIndex(index) && (index < 0 || index >= count)) IndexOutside(index, count);
  // Up to 16 keys fit on the stack; only a larger map needs an allocation. ChannelKeys writes one
  // pointer for each occupied entry, so the buffer has to hold count of them.
  CTrackKeyBase* inlineKeys[16];
  CTrackKeyBase** keys = inlineKeys;
  if (count > 16)
    keys = static_cast<CTrackKeyBase**>(
        MemoryManager_Alloc(uint32_t(count) * sizeof(CTrackKeyBase*), __FILE__, __LINE__, false));
  k->ChannelKeys(keys);
  if (HasIndex(index)) {
    Object(result, keys[index]);
  } else {
    // Sorted by channel; a map holds few channels.
    for (bool swapped = true; swapped;) {
      // Passes repeat until one makes no swap. Channels 3, 1, 2 become 1, 2, 3 in the first pass,
      // and the second finds nothing to do and ends the loop. Equal channels are not swapped, so
      // this always finishes.
      swapped = false;
      for (int32_t i = 1; i < count; ++i) {
        if (keys[i]->channel < keys[i - 1]->channel) {
          std::swap(keys[i], keys[i - 1]);
          swapped = true;
        }
      }
    }
    ObjectArray(result, reinterpret_cast<VXObjectBase* const*>(keys), count);
  }
  // Only the allocated buffer may be freed; the comparison tells it from the one on the stack.
  if (keys != inlineKeys) MemoryManager_Free(keys);
  return result;
}

RValue& KeyframeSetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  // The property is replaced as a whole, so a write with an index raises an error before anything
  // is touched.
  if (HasIndex(SetterIndex(args)))
    VM_ThrowError("Can't currently set an individual element of the channels property");
  CKeyframeBase* k = Frame(self);
  RefDynamicArrayOfRValue* arr = ListArray(args[0], "Invalid array passed to channels property");
  // Without a list the keyframe keeps the channels it has.
  if (!arr) return result;
  const int32_t length = Array_Length(arr);
  // A key of another class would be read as this keyframe's key class by evaluation.
  for (int32_t i = 0; i < length; ++i) {
    // All entries are checked before the map is changed, so one bad entry leaves the old channels
    // in place. Being keyframe data is not enough: AcceptsKey also demands the exact kind of key
    // this keyframe holds, so a colour key is refused by a keyframe of real keys.
    auto* key =
        static_cast<CTrackKeyBase*>(ObjectOfKind(Array_Entry(arr, i), kSequenceKindKeyframeData));
    if (!key || !k->AcceptsKey(key))
      VM_ThrowError("Entry %d in array passed to channels property is not an keyframe channel",
                    int(i));
  }
  CTrackKeyBase* inlineKeys[16];
  CTrackKeyBase** keys = inlineKeys;
  if (length > 16)
    keys = static_cast<CTrackKeyBase**>(
        MemoryManager_Alloc(uint32_t(length) * sizeof(CTrackKeyBase*), __FILE__, __LINE__, false));
  // The cast needs no test because the loop above has already accepted every entry.
  for (int32_t i = 0; i < length; ++i)
    keys[i] = static_cast<CTrackKeyBase*>(Array_Entry(arr, i)->obj);
  // The map keeps pointers to the keys and takes nothing from this buffer, which can therefore be
  // released straight afterwards. The position in the array has no effect on the channel: each key
  // is filed under its own channel number.
  k->ReplaceChannels(keys, length);
  if (keys != inlineKeys) MemoryManager_Free(keys);
  return result;
}

// One table serves the keyframes of every key class, since the first four fields live in
// CKeyframeBase and the channel functions go through its virtual methods.
constexpr std::array<VXBuiltinAccessor, 5> kKeyframeAccessors = {{
    {"frame", KeyframeGetSingle<&CKeyframeBase::frame>, KeyframeSetSingle<&CKeyframeBase::frame>},
    {"length", KeyframeGetSingle<&CKeyframeBase::length>,
     KeyframeSetSingle<&CKeyframeBase::length>},
    {"stretch", KeyframeGetFlag<&CKeyframeBase::stretch>, KeyframeSetFlag<&CKeyframeBase::stretch>},
    {"disabled", KeyframeGetFlag<&CKeyframeBase::disabled>,
     KeyframeSetFlag<&CKeyframeBase::disabled>},
    {"channels", KeyframeGetChannels, KeyframeSetChannels},
}};

// ---- keyframe data: shared rows ---------------------------------------------------------

RValue& KeyGetChannel(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  // Read through the base class, so the same function works for every kind of key.
  return Number(result, Self<CTrackKeyBase>(self)->channel);
}
RValue& KeySetChannel(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  Self<CTrackKeyBase>(self)->channel = RValue_ToInt32(args[0]);
  return result;
}

// Stands first in each key table below, so that the channel can be reached whichever of those
// prototypes a key is given.
constexpr VXBuiltinAccessor kChannelRow = {"channel", KeyGetChannel, KeySetChannel};

// Takes the key class and the field as template arguments. A new integer property needs only a
// table row naming the two, provided the table is applied to keys of that class alone.
template <typename K, int32_t K::*Field>
RValue& KeyGetInt(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Self<K>(self)->*Field);
}
template <typename K, int32_t K::*Field>
RValue& KeySetInt(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  // Stored as converted, with no check that the number names an existing asset.
  Self<K>(self)->*Field = RValue_ToInt32(args[0]);
  return result;
}

// Colour and real keys: the curve reference.
template <typename K>
void KeyClearCurve(K* key) {
  // The three fields are reset together. Leaving one behind would let KeyGetCurve, or the marking
  // of the key, still find the old curve.
  key->curveId = -1;
  key->hasEmbeddedCurve = 0;
  key->embeddedCurve = nullptr;
}

template <typename K>
RValue& KeyGetCurve(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  K* key = Self<K>(self);
  // An embedded curve wins over the id. Both the flag and the pointer are needed; if either is
  // missing, the id is looked up in the curve table.
  if (key->hasEmbeddedCurve && key->embeddedCurve) return Object(result, key->embeddedCurve);
  return Object(result, g_AnimCurveManager.GetCurve(key->curveId));
}
template <typename K>
RValue& KeySetCurve(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  K* key = Self<K>(self);
  const RValue* v = args[0];
  // Three kinds of input are told apart: a curve object found in the table, a curve object that
  // isn't, and any other value, which is read as a curve id.
  if (auto* curve = static_cast<CAnimCurve*>(ObjectOfKind(v, kSequenceKindAnimCurve))) {
    // A curve counts as registered only when its id names it in the curve table.
    if (curve->id != -1 && g_AnimCurveManager.GetCurve(curve->id) == curve) {
      // A registered curve is kept by id alone, so later reads go through the table. A curve whose
      // id is 4, while entry 4 of the table is a different object, fails the test above and is
      // embedded instead.
      KeyClearCurve(key);
      key->curveId = curve->id;
    } else {
      // The id is cleared so that the key refers to the embedded curve only, and not also to the
      // one it named before.
      key->curveId = -1;
      key->hasEmbeddedCurve = 1;
      key->embeddedCurve = curve;
    }
    // Needed in both cases: the key reaches the curve by pointer or, when marking, by looking up
    // its id.
    GC_WriteBarrier(key, curve);
    return result;
  }
  // The lookup comes before the key is changed, so an id that names no curve raises the error and
  // leaves the old reference intact.
  CAnimCurve* curve = g_AnimCurveManager.GetCurve(RValue_ToInt32(v));
  if (!curve) VM_ThrowError("Invalid curve passed to curve property of keyframe channel");
  KeyClearCurve(key);
  key->curveId = curve->id;
  GC_WriteBarrier(key, curve);
  return result;
}

// ---- colour keys ------------------------------------------------------------------------

// [alpha, red, green, blue] of a packed colour (red in the low byte).
void ColourComponents(uint32_t colour, float out[4]) {
  // 0x80FF0000 gives about 0.502, 0, 0, 1: alpha 128 / 255, no red, no green and full blue. Alpha
  // comes first in the result although it sits in the highest byte.
  out[0] = float(double((colour >> 24) & 0xFF) / 255.0);
  out[1] = float(double(colour & 0xFF) / 255.0);
  out[2] = float(double((colour >> 8) & 0xFF) / 255.0);
  out[3] = float(double((colour >> 16) & 0xFF) / 255.0);
}

RValue& ColourKeyGet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  const int64_t index = GetterIndex(args);
  float c[4];
  ColourComponents(Self<CColorTrackKey>(self)->colour, c);
  if (HasIndex(index)) {
    // The unsigned cast turns a negative index into a huge one, so a single comparison rejects
    // both ends.
    if (uint64_t(index) > 3)
      VM_ThrowError("trying to access index %d from an array with 4 elements", int(index));
    return Number(result, double(c[index]));
  }
  // Whatever the result held is released before it becomes an array.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  // Sized before the loop, since the entries must exist before they are assigned.
  Array_Resize(result.arr, 4);
  for (int32_t i = 0; i < 4; ++i) *Array_Entry(result.arr, i) = double(c[i]);
  return result;
}

uint32_t ColourByte(RValue* v) {
  // Truncates and does not clamp: 0.5 becomes 127.5 and then 127, and 1.0 becomes 255. Values
  // outside 0 to 1 wrap around, because only the low byte is kept: 2.0 gives 510, which is stored
  // as 254.
  return uint32_t(Double_TruncInt32(RValue_ToReal(v) * 255.0)) & 0xFFu;
}

RValue& ColourKeySet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  auto* key = Self<CColorTrackKey>(self);
  RValue* v = args[0];
  // An array holds four fractions and anything else is taken as an already packed number, so the
  // two forms differ in scale as well as in shape.
  if (v->Kind() == KIND_ARRAY) {
    RefDynamicArrayOfRValue* arr = v->arr;
    // The length must be exactly 4, which also makes the four reads below valid. There is no short
    // form without alpha.
    if (!arr || !arr->items || Array_Length(arr) != 4)
      VM_ThrowError("Invalid array passed to color property");
    const uint32_t a = ColourByte(Array_Entry(arr, 0));
    const uint32_t r = ColourByte(Array_Entry(arr, 1));
    const uint32_t g = ColourByte(Array_Entry(arr, 2));
    const uint32_t b = ColourByte(Array_Entry(arr, 3));
    // Uses the layout ColourComponents unpacks. The array 1, 0.5, 0, 0 gives alpha 255 and red
    // 127, packed as 0xFF00007F.
    key->colour = r | (g << 8) | (b << 16) | (a << 24);
  } else {
    // The number is stored bit for bit, so it must already have red in the low byte and alpha in
    // the high one.
    key->colour = uint32_t(RValue_ToInt32(v));
  }
  // Setting a plain colour detaches the key from its curve, whether named or embedded. A script
  // that wants both has to set the colour first and the curve after it.
  KeyClearCurve(key);
  return result;
}

// ---- real keys --------------------------------------------------------------------------

RValue& RealKeyGetValue(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, double(Self<CRealTrackKey>(self)->value));
}
RValue& RealKeySetValue(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  auto* key = Self<CRealTrackKey>(self);
  key->value = ToSingle(args[0]);
  // As with colours, a plain value drops the curve, so the curve has to be assigned last if both
  // are wanted.
  KeyClearCurve(key);
  return result;
}

// ---- bool and string keys ---------------------------------------------------------------

RValue& BoolKeyGetValue(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Flag(result, Self<CBoolTrackKey>(self)->value);
}
RValue& BoolKeySetValue(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  // Bool keys have no curve reference, so nothing else needs resetting here.
  Self<CBoolTrackKey>(self)->value = RValue_ToBool(args[0]);
  return result;
}

RValue& StringKeyGetValue(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Text(result, Self<CStringTrackKey>(self)->value);
}
RValue& StringKeySetValue(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  // Passes the address of the field, because the key owns its text and the pointer itself has to
  // change along with it.
  ReplaceText(&Self<CStringTrackKey>(self)->value, args[0]);
  return result;
}

// ---- sequence keys ----------------------------------------------------------------------

RValue& SequenceKeyGet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  // Resolved on each read, so the script gets whatever sequence the table holds under the id at
  // that moment.
  return Object(result, g_SequenceManager.GetSequence(Self<CSequenceTrackKey>(self)->sequenceId));
}
RValue& SequenceKeySet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  auto* key = Self<CSequenceTrackKey>(self);
  if (auto* s = static_cast<CSequence*>(ObjectOfKind(args[0], kSequenceKindSequence))) {
    // Only the id is kept, even when the script passes the sequence object itself.
    key->sequenceId = s->id;
    // The key has no pointer to the sequence, but its Mark reaches it through the id, so the
    // collector has to hear of the new reference.
    GC_WriteBarrier(key, s);
    return result;
  }
  // An object of any other kind is turned into null here and so raises the error below, without
  // ever being converted to a number and mistaken for a sequence id.
  CSequence* s = args[0]->Kind() == KIND_OBJECT
                     ? nullptr
                     : g_SequenceManager.GetSequence(RValue_ToInt32(args[0]));
  if (!s) VM_ThrowError("Invalid sequence passed to sequence property of keyframe channel");
  // Reached only with a sequence found in the table, so a bad id leaves the previous one in place.
  key->sequenceId = s->id;
  GC_WriteBarrier(key, s);
  return result;
}

// ---- message-event keys -----------------------------------------------------------------

RValue& EventsGet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  auto* key = Self<CMessageEventKey>(self);
  const int64_t index = GetterIndex(args);
  // A missing array counts as empty whatever eventCount says, which keeps the reads below from
  // following a null pointer.
  const int32_t count = key->events ? key->eventCount : 0;
  if (HasIndex(index)) {
    if (index < 0 || index >= count)
      VM_ThrowError("Trying to access entry %d in an array with %d elements", int(index),
                    int(count));
    // A single text is returned on its own, without building the array.
    return Text(result, key->events[index]);
  }
  RValue_Free(&result);
  RValue_MakeArray(&result);
  // No events still give the script an array, just an empty one.
  if (count == 0) return result;
  Array_Resize(result.arr, count);
  // A null text is returned as an empty string, so the array always has count string entries.
  for (int32_t i = 0; i < count; ++i)
    RValue_SetString(Array_Entry(result.arr, i), key->events[i] ? key->events[i] : "");
  return result;
}

RValue& EventsSet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (HasIndex(SetterIndex(args)))
    VM_ThrowError("Can't currently set an individual element of the events property");
  auto* key = Self<CMessageEventKey>(self);
  RefDynamicArrayOfRValue* arr = ListArray(args[0], "Invalid array passed to events property");
  if (!arr) return result;
  const int32_t length = Array_Length(arr);
  // Checks every entry before the old texts are freed, so a bad one leaves the key as it was.
  // Numbers are refused and not converted, and the copying loop below relies on each entry having
  // a text.
  for (int32_t i = 0; i < length; ++i) {
    RValue* e = Array_Entry(arr, i);
    if (e->Kind() != KIND_STRING || !e->str || !e->str->text)
      VM_ThrowError("Entry %d in array passed to events property is not a string", int(i));
  }
  // The old texts are freed one by one and then the array that pointed to them, the same order as
  // in the destructor of the key.
  for (int32_t i = 0; key->events && i < key->eventCount; ++i) MemoryManager_Free(key->events[i]);
  MemoryManager_Free(key->events);
  // Pointer and count are cleared together, so an empty list leaves the key in the state of a new
  // one: a null array and a count of 0.
  key->events = nullptr;
  key->eventCount = 0;
  if (length == 0) return result;
  key->events = static_cast<char**>(
      MemoryManager_Alloc(uint32_t(length) * sizeof(char*), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < length; ++i) {
    const char* text = Array_Entry(arr, i)->str->text;
    // One byte more than the length, for the terminating zero that memcpy copies along.
    const size_t n = std::strlen(text) + 1;
    key->events[i] =
        static_cast<char*>(MemoryManager_Alloc(uint32_t(n), __FILE__, __LINE__, false));
    // The key gets copies of its own, as it frees its texts itself and must not free the strings
    // of the script's array.
    std::memcpy(key->events[i], text, n);
  }
  // Set last, when all the texts are in place, so the count never covers an entry that hasn't been
  // filled.
  key->eventCount = length;
  return result;
}

// ---- the data prototypes ----------------------------------------------------------------

constexpr std::array<VXBuiltinAccessor, 1> kKeyDataAccessors = {{kChannelRow}};
// The rows name fields of CAudioTrackKey, so this table may only be applied to keys of that class.
// The same holds for the other class tables below.
constexpr std::array<VXBuiltinAccessor, 4> kAudioKeyAccessors = {{
    kChannelRow,
    {"soundIndex", KeyGetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>,
     KeySetInt<CAudioTrackKey, &CAudioTrackKey::soundIndex>},
    {"emitterIndex", KeyGetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>,
     KeySetInt<CAudioTrackKey, &CAudioTrackKey::emitterIndex>},
    {"playbackMode", KeyGetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>,
     KeySetInt<CAudioTrackKey, &CAudioTrackKey::playbackMode>},
}};
constexpr std::array<VXBuiltinAccessor, 2> kBoolKeyAccessors = {{
    kChannelRow,
    {"value", BoolKeyGetValue, BoolKeySetValue},
}};
// Both spellings lead to the same pair of functions and therefore to the same field.
constexpr std::array<VXBuiltinAccessor, 4> kColourKeyAccessors = {{
    kChannelRow,
    {"color", ColourKeyGet, ColourKeySet},
    {"colour", ColourKeyGet, ColourKeySet},
    {"curve", KeyGetCurve<CColorTrackKey>, KeySetCurve<CColorTrackKey>},
}};
constexpr std::array<VXBuiltinAccessor, 2> kGraphicKeyAccessors = {{
    kChannelRow,
    {"spriteIndex", KeyGetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>,
     KeySetInt<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>},
}};
constexpr std::array<VXBuiltinAccessor, 2> kInstanceKeyAccessors = {{
    kChannelRow,
    {"objectIndex", KeyGetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>,
     KeySetInt<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>},
}};
constexpr std::array<VXBuiltinAccessor, 2> kMessageKeyAccessors = {{
    kChannelRow,
    {"events", EventsGet, EventsSet},
}};
// Shares the curve functions with the colour keys. They are templates, which works because both
// classes have the same three curve fields by name.
constexpr std::array<VXBuiltinAccessor, 3> kRealKeyAccessors = {{
    kChannelRow,
    {"value", RealKeyGetValue, RealKeySetValue},
    {"curve", KeyGetCurve<CRealTrackKey>, KeySetCurve<CRealTrackKey>},
}};
constexpr std::array<VXBuiltinAccessor, 2> kSequenceKeyAccessors = {{
    kChannelRow,
    {"sequence", SequenceKeyGet, SequenceKeySet},
}};
constexpr std::array<VXBuiltinAccessor, 2> kSpriteFramesKeyAccessors = {{
    kChannelRow,
    {"imageIndex", KeyGetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>,
     KeySetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>},
}};
constexpr std::array<VXBuiltinAccessor, 2> kStringKeyAccessors = {{
    kChannelRow,
    {"value", StringKeyGetValue, StringKeySetValue},
}};

template <size_t N>
void SetupKey(CTrackKeyBase* key, VXObjectBase** slot, const char* className,
              const char* prototypeName, const std::array<VXBuiltinAccessor, N>& rows) {
  // The slot selects the stored prototype, and each function below passes the one for its own
  // class. The row count is deduced from the table, so the two can't disagree.
  VXObject_SetupBuiltinPrototype(key, slot, className, prototypeName, rows.data(), Rows(rows));
}

}  // namespace

void BuildSequenceKeyframeStoreObject(IKeyframeStore* store) {
  // A plain object: the standard struct prototype, made per collector world like the
  // class prototypes (a process-wide one would outlive the world that holds it).
  VXObject_SetupBuiltinPrototype(store, &g_SequencePrototypes.store, "SequenceKeyframeStore",
                                 "[[Object]]", nullptr, 0);
  // The prototype gets no rows; "keyframes" is added to each store object itself, so this has to
  // run for every new store.
  store->AddAccessor("keyframes", false, StoreGetKeyframes, StoreSetKeyframes, 0);
}

void BuildSequenceKeyframePrototype(CKeyframeBase* keyframe) {
  VXObject_SetupBuiltinPrototype(keyframe, &g_SequencePrototypes.keyframe, "SequenceKeyframe",
                                 "SequenceKeyframePrototype", kKeyframeAccessors.data(),
                                 Rows(kKeyframeAccessors));
}

// Used in two places: by the base constructor for every key, and as the fallback of
// SequenceKeyframeData_ApplyPrototype.
void BuildSequenceKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.keyData, "SequenceKeyframeData",
           "SequenceKeyframeDataPrototype", kKeyDataAccessors);
}
// Takes the base type but doesn't check the class. The caller has to make sure the key really is
// an audio key, as SequenceKeyframeData_ApplyPrototype does with its cast; the other builders for
// a single class work the same way.
void BuildSequenceAudioKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.audioKey, "SequenceAudioKeyframeData",
           "SequenceAudioKeyframeDataPrototype", kAudioKeyAccessors);
}
void BuildSequenceBoolKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.boolKey, "SequenceBoolKeyframeData",
           "SequenceBoolKeyframeDataPrototype", kBoolKeyAccessors);
}
void BuildSequenceColourKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.colourKey, "SequenceColourKeyframeData",
           "SequenceColourKeyframeDataPrototype", kColourKeyAccessors);
}
void BuildSequenceGraphicKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.graphicKey, "SequenceGraphicKeyframeData",
           "SequenceGraphicKeyframeDataPrototype", kGraphicKeyAccessors);
}
void BuildSequenceInstanceKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.instanceKey, "SequenceInstanceKeyframeData",
           "SequenceInstanceKeyframeDataPrototype", kInstanceKeyAccessors);
}
void BuildSequenceMessageEventKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.messageKey, "SequenceMessageEventKeyframeData",
           "SequenceMessageEventKeyframeDataPrototype", kMessageKeyAccessors);
}
void BuildSequenceRealKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.realKey, "SequenceRealKeyframeData",
           "SequenceRealKeyframeDataPrototype", kRealKeyAccessors);
}
void BuildSequenceSequenceKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.sequenceKey, "SequenceSequenceKeyframeData",
           "SequenceSequenceKeyframeDataPrototype", kSequenceKeyAccessors);
}
void BuildSequenceSpriteFramesKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.spriteFramesKey, "SequenceSpriteFramesKeyframeData",
           "SequenceSpriteFramesKeyframeDataPrototype", kSpriteFramesKeyAccessors);
}
void BuildSequenceStringKeyframeDataPrototype(CTrackKeyBase* key) {
  SetupKey(key, &g_SequencePrototypes.stringKey, "SequenceStringKeyframeData",
           "SequenceStringKeyframeDataPrototype", kStringKeyAccessors);
}

// Picks the prototype by the key's actual class. The key classes derive directly from
// CTrackKeyBase and not from each other, so at most one test succeeds and their order doesn't
// matter. It must be called once the class's own constructor has begun, or the casts all fail.
void SequenceKeyframeData_ApplyPrototype(CTrackKeyBase* key) {
  if (dynamic_cast<CAudioTrackKey*>(key)) {
    BuildSequenceAudioKeyframeDataPrototype(key);
  } else if (dynamic_cast<CBoolTrackKey*>(key)) {
    BuildSequenceBoolKeyframeDataPrototype(key);
  } else if (dynamic_cast<CColorTrackKey*>(key)) {
    BuildSequenceColourKeyframeDataPrototype(key);
  } else if (dynamic_cast<CGraphicTrackKey*>(key)) {
    BuildSequenceGraphicKeyframeDataPrototype(key);
  } else if (dynamic_cast<CInstanceTrackKey*>(key)) {
    BuildSequenceInstanceKeyframeDataPrototype(key);
  } else if (dynamic_cast<CMessageEventKey*>(key)) {
    BuildSequenceMessageEventKeyframeDataPrototype(key);
  } else if (dynamic_cast<CRealTrackKey*>(key)) {
    BuildSequenceRealKeyframeDataPrototype(key);
  } else if (dynamic_cast<CSequenceTrackKey*>(key)) {
    BuildSequenceSequenceKeyframeDataPrototype(key);
  } else if (dynamic_cast<CSpriteFramesTrackKey*>(key)) {
    BuildSequenceSpriteFramesKeyframeDataPrototype(key);
  } else if (dynamic_cast<CStringTrackKey*>(key)) {
    BuildSequenceStringKeyframeDataPrototype(key);
  } else {
    // Plain keys and moment keys end here and get only the "channel" row. A new key class also
    // lands here until it has a branch of its own above.
    BuildSequenceKeyframeDataPrototype(key);
  }
}
