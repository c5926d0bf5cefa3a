// JSON text of script values in two flavours: maps and lists (nested marks become JSON
// objects and arrays, and JSON objects and arrays become new marked maps and lists), and
// plain values (structs and arrays). Reals are written by the runtime's own writer.
#pragma once
#include <cstdint>

struct RValue;
struct json_object;

// For a live map: replaces *out (freed first) by a new memory-manager copy of the
// map's JSON text; otherwise leaves it alone. Holds DsMutex.
void DsMap_ToJsonText(int32_t map, char** out);
// Parses the text (-1 on a parse error or when the top level is not an object). A
// negative map index makes a new map and returns its index; otherwise the members are
// added to that map and the result is -1.
int32_t DsMap_FromJsonText(const char* text, int32_t map);

// The JSON tree of any value (null for what JSON cannot hold); the caller releases it.
json_object* Json_FromValue(const RValue* value);
// A new memory-manager copy of the JSON text of a value.
char* Json_TextOfValue(const RValue* value);
// The deepest nesting of maps, lists, arrays and structs the writer writes (a container
// deeper than this is written as null) and the parser reads back, so that every text the
// runtime writes decodes again.
inline constexpr int kJsonMaxDepth = 512;
// Parses a whole text with the runtime's parser settings. False on a parse error; on
// success *out is the tree (null for the JSON null), which the caller releases.
bool Json_Parse(const char* text, json_object** out);
// The value of a JSON tree: objects become structs, arrays arrays.
void Value_FromJson(json_object* json, RValue* out);
// json_decode: a new map index, or -1.
int32_t DsMap_FromJsonDecode(const char* text);
