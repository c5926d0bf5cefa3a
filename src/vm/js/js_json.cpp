// The JSON object: parse through json-c's tokener, stringify through the runner's
// conversion of values into json-c trees.
#include "vm/js/js_json.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "vm/gc_hooks.h"
#include "vm/js/js_array.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object.h"
#include "vm/js/js_object_ctor_helpers.h"
#include "vm/js/js_support.h"
#include "vm/script_ref.h"

using namespace js_std;

namespace {

// A json-c scalar as the runner's JSON reader makes it: null a null pointer, booleans
// 1 or 0, numbers doubles, and strings in the marked form "@i64@<hex>$i64$" 64-bit
// integers.
void ScalarToValue(json_object* json, RValue* out) {
  // The old content goes first because the cases below write the fields of out directly. A null
  // json pointer lands in json_type_null, since json-c represents JSON null as a null json_object.
  RValue_Free(out);
  switch (json_object_get_type(json)) {
    case json_type_null:
      out->ptr = nullptr;
      out->kind = KIND_PTR;
      break;
    case json_type_boolean:
      *out = RValue(json_object_get_boolean(json) ? 1.0 : 0.0);
      break;
    case json_type_double:
      *out = RValue(json_object_get_double(json));
      break;
    case json_type_int:
      *out = RValue(static_cast<double>(json_object_get_int64(json)));
      break;
    case json_type_string: {
      const char* s = json_object_get_string(json);
      const size_t n = strlen(s);
      unsigned long long bits = 0;
      // Eleven is the shortest marked form: five characters in front, five behind and one hex
      // digit between them. The scan stops at the dollar sign, so "@i64@ff$i64$" gives 255, and
      // sixteen f digits give -1 through the cast to int64_t.
      if (n >= 11 && strncmp(s, "@i64@", 5) == 0 && strcmp(s + n - 5, "$i64$") == 0 &&
          sscanf(s, "@i64@%llx", &bits) == 1) {
        out->v64 = static_cast<int64_t>(bits);
        out->kind = KIND_INT64;
      } else {
        RValue_SetString(out, s);
      }
      break;
    }
    default:
      break;
  }
}

void ObjectToValue(json_object* json, RValue* out) {
  VXObjectBase* o = JS_NewStandardObject();
  // The object is handed to out and rooted while still empty, because converting the members
  // allocates further objects that are then attached to it.
  SetObjectValue(out, o);
  RootGuard root(o);
  json_object_object_foreach(json, name, item) {
    RValue value;
    JS_JsonToValue(item, &value);
    o->AddValue(name, value, JS_ATTR_ALL);
  }
}

void ArrayToValue(json_object* json, RValue* out) {
  const int n = static_cast<int>(json_object_array_length(json));
  JS_CreateArrayObject(*out, nullptr, nullptr, n, nullptr);
  // Elements are written to the backing store at their json-c index, so order and gaps match the
  // input; a JSON null arrives as a null pointer and still fills its slot.
  VXObjectBase* store = JS_ArrayStore(out->obj);
  RootGuard root(out->obj);
  for (int i = 0; i < n; ++i) {
    RValue value;
    JS_JsonToValue(json_object_array_get_idx(json, static_cast<size_t>(i)), &value);
    JS_ArrayStore_Set(store, static_cast<uint32_t>(i), &value);
  }
}

void JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue text;
  const int r = F_JS_ToString(&text, Arg(argc, args, 0));
  if (r == JS_FAILED)
    return JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
  // An error is already on its way here, so the routine leaves without raising a second one.
  if (r == JS_UNWINDING) return;
  const char* s = RValue_GetStringOrEmpty(&text);
  const int length = static_cast<int>(strlen(s));
  json_tokener* tokener = json_tokener_new();
  json_object* tree = json_tokener_parse_ex(tokener, s, length);
  const json_tokener_error error = json_tokener_get_error(tokener);
  const int offset = static_cast<int>(json_tokener_get_parse_end(tokener));
  json_tokener_free(tokener);
  // A successful parse may still stop before the end of the text. For "{} x" the tokener skips the
  // space and stops at 3, short of the length 4, so the error names pos 3.
  if (error == json_tokener_success && offset < length) {
    json_object_put(tree);
    char message[128];
    snprintf(message, sizeof message,
             "JSON.parse - unexpected non-whitespace character at pos %d of input", offset);
    return JS_ThrowSyntaxError(message);
  }
  if (error != json_tokener_success) {
    // After a parse error the tree is null, which json_object_put accepts.
    json_object_put(tree);
    return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
  }
  // The strings that ScalarToValue reads belong to the tree, so the tree is released only once the
  // conversion has finished.
  JS_JsonToValue(tree, &result);
  json_object_put(tree);
}

// The conversion of a value for stringify: through the data module's writer when it is
// there; structs through the layer's own struct conversion otherwise.
json_object* ValueToJson(const RValue* v) {
  if (JS_JsonFromValueHook) return JS_JsonFromValueHook(v);
  switch (v->Kind()) {
    case KIND_OBJECT:
      return v->obj ? JS_StructToJson(v->obj) : nullptr;
    case KIND_STRING:
      return json_object_new_string(RValue_GetStringOrEmpty(v));
    case KIND_BOOL:
      return json_object_new_boolean(v->val != 0);
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
      return json_object_new_double(NumberOf(v));
    default:
      // A null tree is json-c's form of JSON null, so kinds without a case here are written as
      // "null".
      return nullptr;
  }
}

void Stringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  json_object* tree = ValueToJson(Arg(argc, args, 0));
  // The text is owned by the tree; it has to be stored in result before the tree is put.
  SetString(&result, json_object_to_json_string(tree));
  json_object_put(tree);
}

}  // namespace

// Containers call back into this function for each child, so the recursion goes as deep as the
// tree is nested.
void JS_JsonToValue(json_object* json, RValue* out) {
  switch (json_object_get_type(json)) {
    case json_type_object:
      return ObjectToValue(json, out);
    case json_type_array:
      return ArrayToValue(json, out);
    default:
      return ScalarToValue(json, out);
  }
}

void JS_InitJsonObject() {
  VXObjectBase* json = JS_NewStandardObject();
  GC_AddRootObject(json);
  json->className = "JSON";
  JS_AddMethod(json, "parse", JsonParse, 0);
  JS_AddMethod(json, "stringify", Stringify, 0);
  // The object is rooted on its own above, so it stays alive even when there is no global object
  // to hold it.
  if (GlobalObject) GlobalObject->AddObject("JSON", json, 0);
}
