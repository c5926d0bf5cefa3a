// JSON text of maps and lists (the data-structure flavour: nested marks become JSON
// objects and arrays, and JSON objects and arrays become new marked maps and lists).
#pragma once
#include <cstdint>

// For a live map: replaces *out (freed first) by a new memory-manager copy of the
// map's JSON text; otherwise leaves it alone. Holds DsMutex.
void DsMap_ToJsonText(int32_t map, char** out);
// Parses the text (-1 on a parse error or when the top level is not an object). A
// negative map index makes a new map and returns its index; otherwise the members are
// added to that map and the result is -1.
int32_t DsMap_FromJsonText(const char* text, int32_t map);
