// Fuzz target of JSON decoding into maps and lists: json_decode of an arbitrary text,
// and for a map made, the round trip: its JSON text decodes to a map whose text decodes
// and encodes to the very same text.
#include <json-c/json_tokener.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/ds_json.h"
#include "data/ds_tables.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

// The deepest nesting of objects and arrays in a JSON text.
int Depth(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

std::string Encoded(int32_t map) {
  char* text = nullptr;
  DsMap_ToJsonText(map, &text);
  std::string s = text ? text : "";
  KV_FREE(text);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  int32_t map = DsMap_FromJsonDecode(text.c_str());
  if (map >= 0) {
    // The first encoding may still change kind once (an int64 written as a JSON integer
    // reads back as a real): from the second generation on the text stays the same.
    std::string once = Encoded(map);
    // json_decode puts a top-level array into a map of its own, one level deeper than
    // the text it read: a text just inside the parser's nesting limit encodes onto it.
    if (Depth(once) >= JSON_TOKENER_DEFAULT_DEPTH) {
      Ds_FreeAll();
      return 0;
    }
    int32_t again = DsMap_FromJsonText(once.c_str(), -1);
    if (again < 0) abort();
    std::string twice = Encoded(again);
    int32_t third = DsMap_FromJsonText(twice.c_str(), -1);
    if (third < 0 || Encoded(third) != twice) abort();
  }
  Ds_FreeAll();
  return 0;
}
