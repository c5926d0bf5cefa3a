// JSON text of script values, maps and lists, read and written.
#include "data/ds_json.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_support.h"
#include "vm/object_base.h"
#include "vm/structs.h"

namespace {

// The writer of reals: infinities and NaN as quoted words, everything else with 32
// significant digits and always with a decimal point.
int Json_WriteDouble(json_object* jso, printbuf* pb, int, int) {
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
  json_object_set_serializer(o, Json_WriteDouble, nullptr, nullptr);
  return o;
}

// The containers on the current conversion path (a container met again further down
// is a cycle and converts to null).
std::vector<const void*> g_Path;

// A container deeper than the parser reads back is written as null, like a cycle.
struct PathEntry {
  bool cycle;
  explicit PathEntry(const void* p) {
    cycle = g_Path.size() >= size_t(kJsonMaxDepth) ||
            std::find(g_Path.begin(), g_Path.end(), p) != g_Path.end();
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

// Members of a struct through the object runtime (unset members and methods left
// out), each member converted back here through JS_JsonFromValueHook.
json_object* FromStruct(VXObjectBase* object) {
  PathEntry guard(object);
  if (guard.cycle) return nullptr;
  return JS_StructToJson(object);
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
      double d = double(i);
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == i)
        return NewReal(d);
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
    case KIND_OBJECT:
      return v->obj ? FromStruct(v->obj) : nullptr;
    default:
      return nullptr;
  }
}

// The 64-bit integer text form "@i64@<hex>$i64$".
bool ParseInt64Form(const char* s, int64_t* out) {
  size_t n = strlen(s);
  unsigned long long bits = 0;
  if (n >= 11 && strncmp(s, "@i64@", 5) == 0 && strcmp(s + n - 5, "$i64$") == 0 &&
      sscanf(s, "@i64@%llx", &bits) == 1) {
    *out = int64_t(bits);
    return true;
  }
  return false;
}

void SetInt64(RValue* out, int64_t i) {
  RValue_Free(out);
  out->v64 = i;
  out->kind = KIND_INT64;
}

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
      int64_t i = 0;
      if (ParseInt64Form(s, &i)) {
        SetInt64(out, i);
        return;
      }
      RValue_SetString(out, s);
      return;
    }
    default:
      return;
  }
}

void FillMap(json_object* o, CDS_Map* map);
void FillList(json_object* a, CDS_List* list);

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

int32_t NewMapFromObject(json_object* o) {
  DsMutexHold hold;
  int32_t index = DsMap_NewIndex();
  CDS_Map* map = new CDS_Map(256);
  DsMapTable.slots[index] = map;
  FillMap(o, map);
  return index;
}

// Integer tokens too long for a 64-bit integer are parsed as reals: the parser would
// otherwise clamp them to the largest 64-bit value.
std::string PinLongIntegers(const char* text, bool* changed) {
  std::string out;
  *changed = false;
  bool inString = false;
  for (const char* p = text; *p;) {
    char c = *p;
    if (inString) {
      out += c;
      ++p;
      if (c == '\\' && *p) {
        out += *p++;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
      ++p;
      continue;
    }
    if ((c >= '0' && c <= '9') || (c == '-' && p[1] >= '0' && p[1] <= '9')) {
      const char* q = p + (c == '-');
      while (*q >= '0' && *q <= '9') ++q;
      size_t digits = size_t(q - p) - (c == '-');
      // The whole number token is taken, fraction and exponent included, so that the
      // digits of a long fraction (as the real writer produces) are never mistaken for
      // an integer of their own.
      bool integer = true;
      if (*q == '.') {
        integer = false;
        for (++q; *q >= '0' && *q <= '9';) ++q;
      }
      if (*q == 'e' || *q == 'E') {
        integer = false;
        ++q;
        if (*q == '+' || *q == '-') ++q;
        while (*q >= '0' && *q <= '9') ++q;
      }
      bool inWord =
          !out.empty() && (isalnum(uint8_t(out.back())) || out.back() == '_' || out.back() == '.');
      out.append(p, size_t(q - p));
      if (integer && !inWord && digits >= 19) {
        out += ".0";
        *changed = true;
      }
      p = q;
      continue;
    }
    out += c;
    ++p;
  }
  return out;
}

}  // namespace

bool Json_Parse(const char* text, json_object** out) {
  *out = nullptr;
  if (text == nullptr) return false;
  bool changed = false;
  std::string pinned = PinLongIntegers(text, &changed);
  const char* source = changed ? pinned.c_str() : text;
  // The parser's settings are fixed here so that every version of the library reads a
  // text the same way: the nesting depth the writer can write (the library's own default
  // of 32 would refuse texts the runtime wrote) and the lenient grammar (NaN and Infinity
  // read as reals). The terminating zero is passed too, so that a text that is one bare
  // number or word ends there instead of waiting for more input.
  // (the library counts a scalar inside the deepest container as one level more).
  json_tokener* tok = json_tokener_new_ex(kJsonMaxDepth + 1);
  if (tok == nullptr) return false;
  json_tokener_set_flags(tok, 0);
  json_object* o = json_tokener_parse_ex(tok, source, int(strlen(source)) + 1);
  bool ok = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  if (!ok) {
    json_object_put(o);
    return false;
  }
  *out = o;
  return true;
}

json_object* Json_FromValue(const RValue* value) {
  return FromValue(value);
}

char* Json_TextOfValue(const RValue* value) {
  json_object* o = FromValue(value);
  const char* text = json_object_to_json_string_ext(o, JSON_C_TO_STRING_SPACED);
  size_t n = strlen(text);
  char* copy = static_cast<char*>(KV_ALLOC(n + 1));
  memcpy(copy, text, n + 1);
  json_object_put(o);
  return copy;
}

void Value_FromJson(json_object* j, RValue* out) {
  RValue_Free(out);
  if (j == nullptr) {
    out->kind = KIND_PTR;
    out->ptr = nullptr;
    return;
  }
  switch (json_object_get_type(j)) {
    case json_type_object: {
      VXObjectBase* object = g_JSNewStandardObject ? g_JSNewStandardObject() : nullptr;
      if (object == nullptr) {
        VM_NewStruct(out);
        object = out->obj;
      } else {
        out->kind = KIND_OBJECT;
        out->obj = object;
      }
      VM_SetStructClassName(object, "___struct___");
      GC_PushRoot(object);
      json_object_object_foreach(j, key, member) {
        RValue v;
        Value_FromJson(member, &v);
        object->AddValue(key, v, 0);
      }
      GC_PopRoots(1);
      return;
    }
    case json_type_array: {
      size_t n = json_object_array_length(j);
      RValue_MakeArray(out);
      if (n > 0) Array_Resize(out->arr, int64_t(n));
      for (size_t i = n; i-- > 0;) {
        RValue v;
        Value_FromJson(json_object_array_get_idx(j, i), &v);
        out->arr->items[i] = v;
      }
      return;
    }
    default:
      FromScalar(j, out);
      return;
  }
}

int32_t DsMap_FromJsonDecode(const char* text) {
  if (text == nullptr) text = "";
  if (uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF) text += 3;
  size_t n = strlen(text);
  size_t first = 0;
  while (first < n && isspace(uint8_t(text[first]))) ++first;
  size_t last = n;
  while (last > first && isspace(uint8_t(text[last - 1]))) --last;
  char open = first < last ? text[first] : 0;
  char close = first < last ? text[last - 1] : 0;
  json_object* parsed = nullptr;
  json_object* wrapper = nullptr;
  // The wrapper object is built directly rather than by pasting the text into JSON
  // source, so no text can add members of its own or fail to parse for its quotes.
  if (open == '{' && close == '}' && Json_Parse(text, &parsed) &&
      json_object_get_type(parsed) == json_type_object) {
    wrapper = parsed;
  } else {
    bool array = open == '[' && close == ']' && parsed == nullptr && Json_Parse(text, &parsed) &&
                 json_object_get_type(parsed) == json_type_array;
    if (!array) {
      json_object_put(parsed);
      parsed = json_object_new_string(text);
    }
    wrapper = json_object_new_object();
    json_object_object_add(wrapper, "default", parsed);
  }
  int32_t index = NewMapFromObject(wrapper);
  json_object_put(wrapper);
  return index;
}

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
  json_object* o = nullptr;
  if (!Json_Parse(text, &o) || o == nullptr) return -1;
  int32_t result = -1;
  if (json_object_get_type(o) == json_type_object) {
    DsMutexHold hold;
    if (index < 0) {
      result = NewMapFromObject(o);
    } else if (CDS_Map* map = static_cast<CDS_Map*>(DsMapTable.At(index))) {
      FillMap(o, map);
    }
  }
  json_object_put(o);
  return result;
}
