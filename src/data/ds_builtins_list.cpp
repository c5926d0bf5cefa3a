// The ds_list built-ins and the list entry points of the connectivity layer.
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/ds_async.h"
#include "data/ds_builtins.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"

namespace {

KV_BUILTIN(F_ds_list_create) {
  Ds_SetNumber(result, DsList_Create());
}

// The range check runs before DsList_DestroyIndex sees the index. With a table count of 4, indexes
// 0 to 3 pass, while -1 and 4 go to Ds_IndexError.
KV_BUILTIN(F_ds_list_destroy) {
  int32_t index = VXGetInt32(args, 0);
  if (index < 0 || index >= DsListTable.count) Ds_IndexError();
  DsList_DestroyIndex(index);
}

KV_BUILTIN(F_ds_list_clear) {
  DsList_Arg(args, 0)->Clear();
}

KV_BUILTIN(F_ds_list_copy) {
  CDS_List* list = DsList_Arg(args, 0);
  CDS_List* source = DsList_Arg(args, 1);
  list->Assign(source);
}

KV_BUILTIN(F_ds_list_size) {
  Ds_SetNumber(result, DsList_Arg(args, 0)->Size());
}
KV_BUILTIN(F_ds_list_empty) {
  Ds_SetNumber(result, DsList_Arg(args, 0)->Empty() ? 1 : 0);
}

// Takes any number of values after the list handle and appends them in argument order. With argc
// 4, args[1], args[2] and args[3] are added one after another. A call without a value goes to
// Ds_IndexError before the list is even looked up.
KV_BUILTIN(F_ds_list_add) {
  if (argc < 2) Ds_IndexError();
  CDS_List* list = DsList_Arg(args, 0);
  for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

KV_BUILTIN(F_ds_list_insert) {
  DsList_Arg(args, 0)->Insert(VXGetInt32(args, 1), &args[2]);
}
KV_BUILTIN(F_ds_list_replace) {
  DsList_Arg(args, 0)->Replace(VXGetInt32(args, 1), &args[2]);
}
KV_BUILTIN(F_ds_list_delete) {
  DsList_Arg(args, 0)->Delete(VXGetInt32(args, 1));
}

KV_BUILTIN(F_ds_list_find_index) {
  Ds_SetNumber(result, DsList_Arg(args, 0)->Find(&args[1]));
}

// A null from GetAt means there is no entry at that position. The result is then released instead
// of being given a number, so a script can tell a missing entry from a stored 0 or -1.
KV_BUILTIN(F_ds_list_find_value) {
  RValue* entry = DsList_Arg(args, 0)->GetAt(VXGetInt32(args, 1));
  if (entry == nullptr) {
    RValue_Free(&result);
    return;
  }
  Ds_Store(&result, entry);
}

// Tests a mark bit in the entry's kind word, not its value. A plain number that happens to equal a
// live list index is therefore not reported as a list until it has been marked. A missing entry
// gives a released result, not false.
void ListEntryIsMarked(RValue& result, RValue* args, uint32_t mark) {
  RValue* entry = DsList_Arg(args, 0)->GetAt(VXGetInt32(args, 1));
  if (entry == nullptr) {
    RValue_Free(&result);
    return;
  }
  Ds_SetBool(result, (entry->kind & mark) != 0);
}
KV_BUILTIN(F_ds_list_is_map) {
  ListEntryIsMarked(result, args, KIND_MARK_MAP);
}
KV_BUILTIN(F_ds_list_is_list) {
  ListEntryIsMarked(result, args, KIND_MARK_LIST);
}

// Changes the stored entry in place through the pointer from GetAt, then copies it to the result,
// so the copy is taken after the mark is set. The result stays -1 when the position has no entry.
void MarkAs(RValue& result, RValue* args, uint32_t mark) {
  Ds_SetNumber(result, -1);
  RValue* entry = DsList_Arg(args, 0)->GetAt(VXGetInt32(args, 1));
  if (entry == nullptr) return;
  Ds_SetNestedMark(entry, mark);
  Ds_Store(&result, entry);
}
KV_BUILTIN(F_ds_list_mark_as_list) {
  MarkAs(result, args, KIND_MARK_LIST);
}
KV_BUILTIN(F_ds_list_mark_as_map) {
  MarkAs(result, args, KIND_MARK_MAP);
}

KV_BUILTIN(F_ds_list_sort) {
  DsList_Arg(args, 0)->Sort(VXGetBool(args, 1));
}
KV_BUILTIN(F_ds_list_shuffle) {
  DsList_Arg(args, 0)->Shuffle();
}

// WriteToString hands back a buffer through the pointer, and Ds_SetTextResult both copies it into
// the result and frees it. Don't free or use text after that call.
KV_BUILTIN(F_ds_list_write) {
  char* text = nullptr;
  DsList_Arg(args, 0)->WriteToString(&text);
  Ds_SetTextResult(result, text);
}

// A null text leaves the list as it was; ReadFromString is not called at all.
KV_BUILTIN(F_ds_list_read) {
  CDS_List* list = DsList_Arg(args, 0);
  bool legacy = Ds_LegacyArg(argc, args);
  const char* text = VXGetString(args, 1);
  if (text != nullptr) list->ReadFromString(text, legacy);
}

// The handle is read a second time as a number only for the console message. Position -1 on list 3
// prints "LIST 3 index is negative (-1)" and leaves the list unchanged.
KV_BUILTIN(F_ds_list_set) {
  int32_t index = VXGetInt32(args, 0);
  CDS_List* list = DsList_Arg(args, 0);
  int32_t position = VXGetInt32(args, 1);
  if (position < 0) {
    OutputConsole->Output("LIST %d index is negative (%d)\n", index, position);
    return;
  }
  list->Set(position, &args[2]);
}

// Passes the result on to Set, which is left to fill it, whereas ds_list_set_pre returns the value
// that was just passed in.
KV_BUILTIN(F_ds_list_set_post) {
  DsList_Arg(args, 0)->Set(VXGetInt32(args, 1), &args[2], &result);
}

KV_BUILTIN(F_ds_list_set_pre) {
  DsList_Arg(args, 0)->Set(VXGetInt32(args, 1), &args[2]);
  Ds_Store(&result, &args[2]);
}

// Each row gives the script name, the routine and its argument count. The -1 of ds_list_add marks
// a variable count, which is why that routine checks argc itself.
const DsBuiltinEntry kListBuiltins[] = {
    {"ds_list_create", F_ds_list_create, 0},
    {"ds_list_destroy", F_ds_list_destroy, 1},
    {"ds_list_clear", F_ds_list_clear, 1},
    {"ds_list_copy", F_ds_list_copy, 2},
    {"ds_list_size", F_ds_list_size, 1},
    {"ds_list_empty", F_ds_list_empty, 1},
    {"ds_list_add", F_ds_list_add, -1},
    {"ds_list_insert", F_ds_list_insert, 3},
    {"ds_list_replace", F_ds_list_replace, 3},
    {"ds_list_delete", F_ds_list_delete, 2},
    {"ds_list_find_index", F_ds_list_find_index, 2},
    {"ds_list_find_value", F_ds_list_find_value, 2},
    {"ds_list_is_map", F_ds_list_is_map, 2},
    {"ds_list_is_list", F_ds_list_is_list, 2},
    {"ds_list_mark_as_list", F_ds_list_mark_as_list, 2},
    {"ds_list_mark_as_map", F_ds_list_mark_as_map, 2},
    {"ds_list_sort", F_ds_list_sort, 2},
    {"ds_list_shuffle", F_ds_list_shuffle, 1},
    {"ds_list_write", F_ds_list_write, 1},
    {"ds_list_read", F_ds_list_read, 2},
    {"ds_list_set", F_ds_list_set, 3},
    {"ds_list_set_post", F_ds_list_set_post, 3},
    {"ds_list_set_pre", F_ds_list_set_pre, 3},
};

}  // namespace

void DsList_RegisterBuiltins() {
  Ds_RegisterTable(kListBuiltins, int(sizeof(kListBuiltins) / sizeof(kListBuiltins[0])));
}

// ---- entry points of the connectivity layer ---------------------------------------

void DsList_AddInt64(int32_t list, int64_t value) {
  // The value is stored as a 64-bit integer with a matching kind, not as a double. A double would
  // round 9007199254740993 to 9007199254740992.
  RValue v;
  v.v64 = value;
  v.kind = KIND_INT64;
  DsList_Get(list)->Add(&v);
}

// Appends the map index as a plain number and then marks that new entry as a map. The size must be
// read after Add: a list of 2 entries grows to 3, so position 2 is marked. Without the mark,
// ds_list_is_map would see only a number.
void DsList_AddMap(int32_t list, int32_t map) {
  CDS_List* l = DsList_Get(list);
  RValue v{double(map)};
  l->Add(&v);
  RValue args[2];
  args[0] = RValue(double(list));
  args[1] = RValue(double(l->Size() - 1));
  RValue result;
  F_ds_list_mark_as_map(result, nullptr, nullptr, 2, args);
}

void DsList_Clear(int32_t list) {
  DsList_Get(list)->Clear();
}
