#include "data/ds_json.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "vm/array_object.h"

namespace {

int WriteDouble(json_object* jso, printbuf* pb, int, int) {
  double d = json_object_get_double(jso);
  char text[64];
  if (std::isnan(d)) {
    snprintf(text, sizeof(text), "\"nan\"");
  } else if (std::isinf(d)) {
    snprintf(text, sizeof(text), d < 0 ? "\"-infinity\"" : "\"infinity\"");
  } else {
    snprintf(text, sizeof(text), "%.32g", d);
    if (strchr(text, '.') == nullptr) strcat(text, ".0");
  }
  printbuf_memappend(pb, text, int(strlen(text)));
  return 0;
}

json_object* NewReal(double d) {
  json_object* o = json_object_new_double(d);
  json_object_set_serializer(o, WriteDouble, nullptr, nullptr);
  return o;
}

// The containers on the current conversion path (a container met again further down
// is a cycle and converts to null).
std::vector<const void*> g_Path;

struct PathEntry {
  bool cycle;
  explicit PathEntry(const void* p) {
    cycle = std::find(g_Path.begin(), g_Path.end(), p) != g_Path.end();
    if (!cycle) g_Path.push_back(p);
  }
  ~PathEntry() {
    if (!cycle) g_Path.pop_back();
  }
};

json_object* FromValue(const RValue* v);

json_object* FromMap(const CDS_Map* map) {
  PathEntry guard(map);
  if (guard.cycle) return nullptr;
  json_object* o = json_object_new_object();
  for (CDS_Map::Node* n = map->FirstNode(); n != nullptr; n = map->NextNode(n)) {
    if (n->value == nullptr) break;
    const RValue* key = &n->value->key;
    json_object* value = FromValue(&n->value->value);
    if ((key->kind & KIND_MASK) == KIND_STRING) {
      json_object_object_add(o, RValue_GetStringOrEmpty(key), value);
    } else {
      uint32_t capacity = 64;
      char* base = static_cast<char*>(KV_ALLOC_ZERO(capacity));
      char* cursor = base;
      RValue_AppendText(cursor, base, capacity, key);
      *cursor = '\0';
      json_object_object_add(o, base, value);
      KV_FREE(base);
    }
  }
  return o;
}

json_object* FromList(const CDS_List* list) {
  PathEntry guard(list);
  if (guard.cycle) return nullptr;
  json_object* a = json_object_new_array();
  for (int32_t i = 0; i < list->count; ++i) json_object_array_add(a, FromValue(&list->values[i]));
  return a;
}

json_object* FromValue(const RValue* v) {
  if (v->kind & KIND_MARK_MAP) {
    CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(RValue_ToInt32(v)));
    return map ? FromMap(map) : nullptr;
  }
  if (v->kind & KIND_MARK_LIST) {
    CDS_List* list = static_cast<CDS_List*>(DsListTable.At(RValue_ToInt32(v)));
    return list ? FromList(list) : nullptr;
  }
  switch (v->kind & KIND_MASK) {
    case KIND_NUMBER:
      return NewReal(v->val);
    case KIND_INT32:
      return json_object_new_int(v->v32);
    case KIND_BOOL:
      return json_object_new_boolean(v->val != 0.0);
    case KIND_INT64: {
      int64_t i = v->v64;
      if (i >= -2147483647LL && i <= 2147483646LL) return json_object_new_int(int32_t(i));
      if (int64_t(double(i)) == i) return NewReal(double(i));
      char text[40];
      snprintf(text, sizeof(text), "@i64@%" PRIx64 "$i64$", uint64_t(i));
      return json_object_new_string(text);
    }
    case KIND_STRING:
      return json_object_new_string(RValue_GetStringOrEmpty(v));
    case KIND_PTR: {
      if (v->ptr == nullptr) return nullptr;
      char text[32];
      snprintf(text, sizeof(text), "%p", v->ptr);
      return json_object_new_string(text);
    }
    case KIND_ARRAY: {
      if (v->arr == nullptr) return nullptr;
      PathEntry guard(v->arr);
      if (guard.cycle) return nullptr;
      json_object* a = json_object_new_array();
      for (int32_t i = 0; i < v->arr->length; ++i)
        json_object_array_add(a, FromValue(&v->arr->items[i]));
      return a;
    }
    default:
      // Structs are converted by the object runtime's JSON writer; here they are null.
      return nullptr;
  }
}

void FillMap(json_object* o, CDS_Map* map);
void FillList(json_object* a, CDS_List* list);

void FromScalar(json_object* j, RValue* out) {
  switch (json_object_get_type(j)) {
    case json_type_boolean:
      *out = RValue(json_object_get_boolean(j) ? 1.0 : 0.0);
      return;
    case json_type_double:
      *out = RValue(json_object_get_double(j));
      return;
    case json_type_int:
      *out = RValue(double(json_object_get_int64(j)));
      return;
    case json_type_string: {
      const char* s = json_object_get_string(j);
      size_t n = strlen(s);
      unsigned long long bits = 0;
      if (n >= 11 && strncmp(s, "@i64@", 5) == 0 && strcmp(s + n - 5, "$i64$") == 0 &&
          sscanf(s, "@i64@%llx", &bits) == 1) {
        Ds_Release(out);
        out->v64 = int64_t(bits);
        out->kind = KIND_INT64;
        return;
      }
      RValue_SetString(out, s);
      return;
    }
    default:
      return;
  }
}

// A new marked map or list holding the JSON container.
bool NestedFromJson(json_object* j, RValue* out) {
  json_type t = json_object_get_type(j);
  if (t == json_type_object) {
    int32_t index = DsMap_NewIndex();
    CDS_Map* map = new CDS_Map(256);
    DsMapTable.slots[index] = map;
    FillMap(j, map);
    *out = RValue(double(index));
    Ds_SetNestedMark(out, KIND_MARK_MAP);
    return true;
  }
  if (t == json_type_array) {
    int32_t index = DsList_NewIndex();
    CDS_List* list = new CDS_List();
    DsListTable.slots[index] = list;
    FillList(j, list);
    *out = RValue(double(index));
    Ds_SetNestedMark(out, KIND_MARK_LIST);
    return true;
  }
  return false;
}

void FillMap(json_object* o, CDS_Map* map) {
  json_object_object_foreach(o, key, member) {
    RValue k(key);
    RValue v;
    if (member == nullptr) {
      v.kind = KIND_PTR;
      v.ptr = nullptr;
    } else if (!NestedFromJson(member, &v)) {
      FromScalar(member, &v);
    }
    map->Add(&k, &v);
  }
}

void FillList(json_object* a, CDS_List* list) {
  size_t n = json_object_array_length(a);
  for (size_t i = 0; i < n; ++i) {
    json_object* e = json_object_array_get_idx(a, i);
    RValue v;
    if (e != nullptr && !NestedFromJson(e, &v)) FromScalar(e, &v);
    list->Add(&v);
  }
}

}  // namespace

void DsMap_ToJsonText(int32_t index, char** out) {
  DsMutexHold hold;
  CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index));
  if (map == nullptr) return;
  json_object* o = FromMap(map);
  const char* text = json_object_to_json_string_ext(o, JSON_C_TO_STRING_SPACED);
  size_t n = strlen(text);
  char* copy = static_cast<char*>(KV_ALLOC(n + 1));
  memcpy(copy, text, n + 1);
  json_object_put(o);
  KV_FREE(*out);
  *out = copy;
}

int32_t DsMap_FromJsonText(const char* text, int32_t index) {
  if (text == nullptr) return -1;
  json_object* o = json_tokener_parse(text);
  if (o == nullptr) return -1;
  int32_t result = -1;
  if (json_object_get_type(o) == json_type_object) {
    DsMutexHold hold;
    if (index < 0) {
      result = DsMap_NewIndex();
      CDS_Map* map = new CDS_Map(256);
      DsMapTable.slots[result] = map;
      FillMap(o, map);
    } else if (CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index))) {
      FillMap(o, map);
    }
  }
  json_object_put(o);
  return result;
}
