// Fuzz target of the INI reader and writer: an arbitrary text is parsed, and the text
// written back parses to the same sections, keys and values, so it writes again to the
// very same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "data/ini_file.h"

namespace {

std::string Flushed(IniFile& ini) {
  char* text = ini.Flush();
  std::string s = text ? text : "";
  KV_FREE(text);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  IniFile first;
  first.LoadFromString(text.c_str());
  std::string once = Flushed(first);
  IniFile second;
  second.LoadFromString(once.c_str());
  if (Flushed(second) != once) abort();
  // Every lookup of the first object finds the same value (or the same nothing, for a
  // key of an older section that a later one of the same name hides) in the second.
  for (IniSection* s = first.sections; s != nullptr; s = s->next) {
    for (IniKey* k = s->keys; k != nullptr; k = k->next) {
      const char* a = first.ReadString(s->name, k->key, nullptr);
      const char* b = second.ReadString(s->name, k->key, nullptr);
      if ((a == nullptr) != (b == nullptr) || (a != nullptr && strcmp(a, b) != 0)) abort();
    }
  }
  return 0;
}
