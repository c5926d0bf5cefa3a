// The JSON built-ins: maps and lists (json_encode, json_decode) and plain values
// (json_stringify, json_parse).
#include <json-c/json.h>

#include <cstdio>

#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/ds_json.h"
#include "data/file_builtins.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Converts between script values and JSON text through the ds_json helpers. Encode and decode work
// with a map's number, while stringify and parse work with the value itself. Text blocks received
// from the helpers are freed here once the result is set.
void F_json_encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  char* text = nullptr;
  DsMap_ToJsonText(VXGetInt32(args, 0), &text);
  RValue_SetString(&result, text ? text : "");
  KV_FREE(text);
}

void F_json_decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int32_t map;
  if (args[0].Kind() == KIND_STRING) {
    map = DsMap_FromJsonDecode(RValue_GetStringOrEmpty(&args[0]));
  } else {
    char text[512];
    // A number is decoded as its own text with two decimals, so 5 becomes "5.00".
    snprintf(text, sizeof(text), "%.2f", VXGetReal(args, 0));
    map = DsMap_FromJsonDecode(text);
  }
  RValue_Free(&result);
  result = RValue(double(map));
}

void F_json_stringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) VM_ThrowError("json_stringify expects a parameter");
  char* text = Json_TextOfValue(&args[0]);
  RValue_SetString(&result, text);
  KV_FREE(text);
}

void F_json_parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || args[0].Kind() != KIND_STRING)
    VM_ThrowError("json_parse : expects a string argument");
  json_object* tree = nullptr;
  if (!Json_Parse(RValue_GetStringOrEmpty(&args[0]), &tree)) VM_ThrowError("JSON parse error");
  Value_FromJson(tree, &result);
  // The tree is released only after Value_FromJson has read it.
  json_object_put(tree);
}

}  // namespace

void Json_RegisterBuiltins() {
  Function_Add("json_encode", F_json_encode, 1);
  Function_Add("json_decode", F_json_decode, 1);
  // Registered with -1 rather than a count; the handler itself checks that an argument was given.
  Function_Add("json_stringify", F_json_stringify, -1);
  Function_Add("json_parse", F_json_parse, 1);
}
