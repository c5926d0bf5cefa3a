// The ds_map built-ins (each holds DsMutex for its whole run) and the map entry points
// of the connectivity layer.
#include <cstring>

#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_builtins.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_secure_map.h"
#include "data/ds_tables.h"
#include "vm/runtime_error.h"

namespace {

// One argument sets the bucket count, and any other argument count gives 256. The new index is
// reserved and its slot filled under one hold of the mutex, so no other holder can see the index
// without its map.
KV_BUILTIN(F_ds_map_create) {
  DsMutexHold hold;
  int32_t buckets = argc == 1 ? VXGetInt32(args, 0) : 256;
  int32_t index = DsMap_NewIndex();
  DsMapTable.slots[index] = new CDS_Map(buckets);
  Ds_SetNumber(result, index);
}

KV_BUILTIN(F_ds_map_destroy) {
  DsMutexHold hold;
  int32_t index = VXGetInt32(args, 0);
  if (index < 0 || index >= DsMapTable.count) Ds_IndexError();
  DsMap_DestroyIndex(index);
}

KV_BUILTIN(F_ds_map_clear) {
  DsMutexHold hold;
  DsMap_Arg(args, 0)->Clear();
}

KV_BUILTIN(F_ds_map_copy) {
  DsMutexHold hold;
  CDS_Map* map = DsMap_Arg(args, 0);
  CDS_Map* source = DsMap_Arg(args, 1);
  map->Assign(source);
}

KV_BUILTIN(F_ds_map_size) {
  DsMutexHold hold;
  Ds_SetNumber(result, DsMap_Arg(args, 0)->Size());
}

KV_BUILTIN(F_ds_map_empty) {
  DsMutexHold hold;
  Ds_SetNumber(result, DsMap_Arg(args, 0)->Empty() ? 1 : 0);
}

KV_BUILTIN(F_ds_map_exists) {
  DsMutexHold hold;
  Ds_SetNumber(result, DsMap_Arg(args, 0)->Exists(&args[1]) ? 1 : 0);
}

// The result is 0 before the map is looked up and becomes 1 only if Add returns true. ds_map_set,
// by contrast, reports nothing to the script.
KV_BUILTIN(F_ds_map_add) {
  DsMutexHold hold;
  Ds_SetNumber(result, 0);
  CDS_Map* map = DsMap_Arg(args, 0);
  Ds_SetNumber(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

KV_BUILTIN(F_ds_map_set) {
  DsMutexHold hold;
  DsMap_Arg(args, 0)->Set(&args[1], &args[2]);
}

KV_BUILTIN(F_ds_map_set_post) {
  DsMutexHold hold;
  DsMap_Arg(args, 0)->Set(&args[1], &args[2], &result);
}

// The result is a copy of the new value argument, made after the store. ds_map_set_post instead
// hands the result to Set.
KV_BUILTIN(F_ds_map_set_pre) {
  DsMutexHold hold;
  DsMap_Arg(args, 0)->Set(&args[1], &args[2]);
  Ds_Store(&result, &args[2]);
}

KV_BUILTIN(F_ds_map_replace) {
  DsMutexHold hold;
  Ds_SetNumber(result, 0);
  CDS_Map* map = DsMap_Arg(args, 0);
  Ds_SetNumber(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

// A plain number (kind word 0) naming a live structure of the table.
bool PlainIndexValid(const RValue* v, const DsTable& table) {
  // The whole kind word is compared, without KIND_MASK, so a number that already carries a list or
  // map mark is refused. The value is truncated before the lookup: 3.7 tests slot 3.
  return v->kind == KIND_NUMBER && table.Holds(Double_TruncInt32(v->val));
}

// Only a plain number that names a live list is accepted. The mark goes on a local copy, so the
// caller's argument stays an unmarked number while the map receives the marked one.
KV_BUILTIN(F_ds_map_add_list) {
  DsMutexHold hold;
  Ds_SetNumber(result, 0);
  CDS_Map* map = DsMap_Arg(args, 0);
  if (!PlainIndexValid(&args[2], DsListTable)) VM_ThrowError("Invalid list index for value");
  RValue value(args[2]);
  Ds_SetNestedMark(&value, KIND_MARK_LIST);
  Ds_SetNumber(result, map->Add(&args[1], &value) ? 1 : 0);
}

KV_BUILTIN(F_ds_map_add_map) {
  DsMutexHold hold;
  Ds_SetNumber(result, 0);
  CDS_Map* map = DsMap_Arg(args, 0);
  if (!PlainIndexValid(&args[2], DsMapTable)) VM_ThrowError("Invalid map index for value");
  RValue value(args[2]);
  Ds_SetNestedMark(&value, KIND_MARK_MAP);
  Ds_SetNumber(result, map->Add(&args[1], &value) ? 1 : 0);
}

// More lenient than ds_map_add_list: the argument is converted with RValue_ToInt32, so it need not
// be a plain number, but it must still name a live list.
KV_BUILTIN(F_ds_map_replace_list) {
  DsMutexHold hold;
  Ds_SetNumber(result, 0);
  CDS_Map* map = DsMap_Arg(args, 0);
  if (!DsListTable.Holds(RValue_ToInt32(&args[2]))) VM_ThrowError("Invalid list index for value");
  RValue value(args[2]);
  // Clears the top four bits of the kind word so that flags the argument carries there do not mix
  // with the new mark. A kind of 0x40000000 becomes 0, and the low 28 bits are kept.
  value.kind &= 0x0FFFFFFFu;
  Ds_SetNestedMark(&value, KIND_MARK_LIST);
  Ds_SetNumber(result, map->Replace(&args[1], &value) ? 1 : 0);
}

KV_BUILTIN(F_ds_map_replace_map) {
  DsMutexHold hold;
  Ds_SetNumber(result, 0);
  int32_t own = VXGetInt32(args, 0);
  CDS_Map* map = DsMap_Arg(args, 0);
  int32_t index = RValue_ToInt32(&args[2]);
  // Stops a map from being stored as a value inside itself. Replacing a value in map 2 with index
  // 2 raises this error before the table is checked.
  if (index == own) VM_ThrowError("Unable to use same map for replace");
  if (!DsMapTable.Holds(index)) VM_ThrowError("Invalid map index for value");
  RValue value(args[2]);
  value.kind &= 0x0FFFFFFFu;
  Ds_SetNestedMark(&value, KIND_MARK_MAP);
  Ds_SetNumber(result, map->Replace(&args[1], &value) ? 1 : 0);
}

KV_BUILTIN(F_ds_map_delete) {
  DsMutexHold hold;
  DsMap_Arg(args, 0)->Delete(&args[1]);
}

// Shared ending of the find routines. The pointer refers to data inside the map, so the copy has
// to be made while the caller still holds the mutex. A null pointer releases the result, which
// tells the script that nothing was found.
void SetFound(RValue& result, const RValue* found) {
  if (found == nullptr) {
    RValue_Free(&result);
    return;
  }
  Ds_StorePlain(&result, found);
}

KV_BUILTIN(F_ds_map_find_value) {
  DsMutexHold hold;
  DsMapElement* e = DsMap_Arg(args, 0)->FindNode(&args[1]);
  SetFound(result, e ? &e->value : nullptr);
}

// The mutex is taken here because the two wrappers below take none. The element is reached through
// its key, and the mark is read from the kind word of its value, not of its key.
void MapValueIsMarked(RValue& result, RValue* args, uint32_t mark) {
  DsMutexHold hold;
  DsMapElement* e = DsMap_Arg(args, 0)->FindNode(&args[1]);
  if (e == nullptr) {
    RValue_Free(&result);
    return;
  }
  Ds_SetBool(result, (e->value.kind & mark) != 0);
}
KV_BUILTIN(F_ds_map_is_map) {
  MapValueIsMarked(result, args, KIND_MARK_MAP);
}
KV_BUILTIN(F_ds_map_is_list) {
  MapValueIsMarked(result, args, KIND_MARK_LIST);
}

// This and the next three routines return keys, not values. A script walks the map by passing each
// returned key to ds_map_find_next, and the walk ends when no element is found and the result is
// released.
KV_BUILTIN(F_ds_map_find_first) {
  DsMutexHold hold;
  DsMapElement* e = DsMap_Arg(args, 0)->FindFirst();
  SetFound(result, e ? &e->key : nullptr);
}

KV_BUILTIN(F_ds_map_find_last) {
  DsMutexHold hold;
  DsMapElement* e = DsMap_Arg(args, 0)->FindLast();
  SetFound(result, e ? &e->key : nullptr);
}

KV_BUILTIN(F_ds_map_find_next) {
  DsMutexHold hold;
  DsMapElement* e = DsMap_Arg(args, 0)->FindNext(&args[1]);
  SetFound(result, e ? &e->key : nullptr);
}

KV_BUILTIN(F_ds_map_find_previous) {
  DsMutexHold hold;
  DsMapElement* e = DsMap_Arg(args, 0)->FindPrevious(&args[1]);
  SetFound(result, e ? &e->key : nullptr);
}

// Writes the keys or the values of the map into an array. Both choices walk the nodes in the same
// order, so while the map is unchanged, the key and the value at the same position belong
// together.
void ToArray(RValue& result, CInstance* self, int argc, RValue* args, bool keys) {
  DsMutexHold hold;
  RValue_Free(&result);
  CDS_Map* map = DsMap_Arg(args, 0);
  int32_t next = 0;
  // An array passed as the second argument is extended rather than replaced, because numbering
  // starts at its length. With 3 items already there, a map of two elements fills positions 3 and
  // 4. KIND_MASK drops the flag bits, so a flagged array still counts as one.
  if (argc >= 2) {
    if ((args[1].kind & KIND_MASK) != KIND_ARRAY)
      VM_ThrowError("expected array got %s\n", RValue_KindName(&args[1]));
    Ds_Store(&result, &args[1]);
    next = result.arr ? Array_Length(result.arr) : 0;
  }
  // The value of a hash node is itself an element holding both the script key and the script
  // value, hence the double step through value. The first node without an element ends the walk.
  for (CDS_Map::Node* n = map->FirstNode(); n != nullptr; n = map->NextNode(n)) {
    if (n->value == nullptr) break;
    RValue item;
    Ds_StorePlain(&item, keys ? &n->value->key : &n->value->value);
    RValue_SetIndexed(&result, &item, self, next++);
  }
}
KV_BUILTIN(F_ds_map_keys_to_array) {
  ToArray(result, self, argc, args, true);
}
KV_BUILTIN(F_ds_map_values_to_array) {
  ToArray(result, self, argc, args, false);
}

// The text is produced, copied into the result and freed within one hold of the mutex, so the map
// cannot change under other holders while it is being written out.
KV_BUILTIN(F_ds_map_write) {
  DsMutexHold hold;
  char* text = nullptr;
  DsMap_Arg(args, 0)->WriteToString(&text);
  Ds_SetTextResult(result, text);
}

KV_BUILTIN(F_ds_map_read) {
  DsMutexHold hold;
  CDS_Map* map = DsMap_Arg(args, 0);
  const char* text = VXGetString(args, 1);
  // A null text leaves the current contents of the map alone.
  if (text != nullptr) map->ReadFromString(text);
}

// The two array exports carry -1 because they look at argc to see whether a target array was
// passed. The other rows state a fixed count.
const DsBuiltinEntry kMapBuiltins[] = {
    {"ds_map_create", F_ds_map_create, 0},
    {"ds_map_destroy", F_ds_map_destroy, 1},
    {"ds_map_clear", F_ds_map_clear, 1},
    {"ds_map_copy", F_ds_map_copy, 2},
    {"ds_map_size", F_ds_map_size, 1},
    {"ds_map_empty", F_ds_map_empty, 1},
    {"ds_map_add", F_ds_map_add, 3},
    {"ds_map_set", F_ds_map_set, 3},
    {"ds_map_set_pre", F_ds_map_set_pre, 3},
    {"ds_map_set_post", F_ds_map_set_post, 3},
    {"ds_map_add_list", F_ds_map_add_list, 3},
    {"ds_map_add_map", F_ds_map_add_map, 3},
    {"ds_map_replace", F_ds_map_replace, 3},
    {"ds_map_replace_list", F_ds_map_replace_list, 3},
    {"ds_map_replace_map", F_ds_map_replace_map, 3},
    {"ds_map_delete", F_ds_map_delete, 2},
    {"ds_map_exists", F_ds_map_exists, 2},
    {"ds_map_keys_to_array", F_ds_map_keys_to_array, -1},
    {"ds_map_values_to_array", F_ds_map_values_to_array, -1},
    {"ds_map_find_value", F_ds_map_find_value, 2},
    {"ds_map_is_map", F_ds_map_is_map, 2},
    {"ds_map_is_list", F_ds_map_is_list, 2},
    {"ds_map_find_previous", F_ds_map_find_previous, 2},
    {"ds_map_find_next", F_ds_map_find_next, 2},
    {"ds_map_find_first", F_ds_map_find_first, 1},
    {"ds_map_find_last", F_ds_map_find_last, 1},
    {"ds_map_write", F_ds_map_write, 1},
    {"ds_map_read", F_ds_map_read, 2},
    {"ds_map_secure_save", F_ds_map_secure_save, 2},
    {"ds_map_secure_load", F_ds_map_secure_load, 1},
    {"ds_map_secure_load_buffer", F_ds_map_secure_load_buffer, 1},
    {"ds_map_secure_save_buffer", F_ds_map_secure_save_buffer, 2},
};

// Packs the arguments as a script call would and goes through ds_map_add, which takes the mutex,
// so callers need not hold it. The built-in's answer is dropped here, so a refused add goes
// unreported; the variants ending in Locked return it.
void CallAdd(int32_t map, const char* key, const RValue& value) {
  RValue args[3];
  args[0] = RValue(double(map));
  RValue_CreateString(&args[1], key);
  args[2] = value;
  RValue result;
  F_ds_map_add(result, nullptr, nullptr, 3, args);
}

}  // namespace

void DsMap_RegisterBuiltins() {
  Ds_RegisterTable(kMapBuiltins, int(sizeof(kMapBuiltins) / sizeof(kMapBuiltins[0])));
}

// ---- entry points of the connectivity layer ---------------------------------------

void DsMap_AddReal(int32_t map, const char* key, double value) {
  CallAdd(map, key, RValue(value));
}
void DsMap_AddInt(int32_t map, const char* key, int32_t value) {
  CallAdd(map, key, RValue(double(value)));
}
// Sets the kind to KIND_INT64 by hand so the number keeps all 64 bits. DsMap_AddInt can use a
// double, since one represents each 32-bit integer exactly.
void DsMap_AddInt64(int32_t map, const char* key, int64_t value) {
  RValue v;
  v.v64 = value;
  v.kind = KIND_INT64;
  CallAdd(map, key, v);
}
void DsMap_AddString(int32_t map, const char* key, const char* value) {
  RValue v;
  RValue_CreateString(&v, value);
  CallAdd(map, key, v);
}

// Goes through ds_map_add_list and not CallAdd, so that the index is checked and the stored value
// is marked as a list. An index that names no live list raises the built-in's error.
void DsMap_AddList(int32_t map, const char* key, int32_t list) {
  RValue args[3];
  args[0] = RValue(double(map));
  RValue_CreateString(&args[1], key);
  args[2] = RValue(double(list));
  RValue result;
  F_ds_map_add_list(result, nullptr, nullptr, 3, args);
}

// Calls the built-in instead of the map's own Clear so that the mutex is held during the clearing.
void DsMap_Clear(int32_t map) {
  RValue args[1];
  args[0] = RValue(double(map));
  RValue result;
  F_ds_map_clear(result, nullptr, nullptr, 1, args);
}

namespace {
// Takes the mutex itself. An empty slot gives false instead of a script error, so callers can test
// the outcome. False can also mean that Add returned false, and the two cases look the same from
// outside.
bool AddLocked(int32_t index, const char* key, const RValue& value) {
  DsMutexHold hold;
  CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index));
  if (map == nullptr) return false;
  RValue k;
  RValue_CreateString(&k, key);
  return map->Add(&k, &value);
}
}  // namespace

// The string value is built before the mutex is taken, and only the lookup, the key and the add
// run under it. The caller does not need to hold the mutex.
bool DsMap_AddStringLocked(int32_t map, const char* key, const char* value) {
  RValue v;
  RValue_CreateString(&v, value);
  return AddLocked(map, key, v);
}

bool DsMap_AddDoubleLocked(int32_t map, const char* key, double value) {
  return AddLocked(map, key, RValue(value));
}
