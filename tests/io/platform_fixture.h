// Shared pieces of the platform family's tests: the console lines a body writes, a
// scratch save area and bundle, and reading entries of a ds_map.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/save_area.h"
#include "io/platform_family.h"
#include "support/test_support.h"
#include "vm/function_registry.h"

namespace kvtest {

// Collects what is written to the debug and output consoles while it lives.
class ConsoleLines {
 public:
  ConsoleLines() : debug_(DebugConsole), output_(OutputConsole) {
    DebugConsole = &sink_;
    OutputConsole = &sink_;
  }
  ~ConsoleLines() {
    DebugConsole = debug_;
    OutputConsole = output_;
  }
  ConsoleLines(const ConsoleLines&) = delete;
  ConsoleLines& operator=(const ConsoleLines&) = delete;
  const std::string& text() const { return sink_.text; }
  void Clear() { sink_.text.clear(); }

 private:
  struct Sink : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override {
      char buffer[4096];
      va_list ap;
      va_start(ap, format);
      std::vsnprintf(buffer, sizeof(buffer), format, ap);
      va_end(ap);
      text += buffer;
    }
  };
  Sink sink_;
  tagIConsole* debug_;
  tagIConsole* output_;
};

// A save area and a bundle directory of their own, forgotten again afterwards.
class ScratchAreas {
 public:
  ScratchAreas() {
    SaveArea_SetSaveDirectory(save_.path().c_str());
    SaveArea_SetBundleDirectory(bundle_.path().c_str());
  }
  ~ScratchAreas() { SaveArea_Reset(); }
  ScratchAreas(const ScratchAreas&) = delete;
  ScratchAreas& operator=(const ScratchAreas&) = delete;
  std::string SaveFile(const std::string& name) const { return save_.File(name); }
  std::string BundleFile(const std::string& name) const { return bundle_.File(name); }

 private:
  TempDir save_;
  TempDir bundle_;
};

// Registers the three registrars of the family that are missing from the table (other
// tests empty it).
inline void EnsurePlatformFamily() {
  int index = -1;
  if (!Code_Function_Find("push_local_notification", &index)) InitPushFunctions();
  if (!Code_Function_Find("os_is_paused", &index)) Platform_RegisterFunctions();
  if (!Code_Function_Find("win8_search_disable", &index)) LiveTile_RegisterFunctions();
}

// The pieces of the text between separators (a last piece without one is dropped).
inline std::vector<std::string> SplitEnded(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return pieces;
}

// The bytes as lower-case hexadecimal digits.
inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h += kDigits[c >> 4];
    h += kDigits[c & 15];
  }
  return h;
}

// The value stored under the key of the map; null when the map or the key is missing.
inline const RValue* MapEntry(int32_t map, const char* key) {
  DsMutexHold hold;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return nullptr;
  RValue k(key);
  DsMapElement* e = m->FindNode(&k);
  return e ? &e->value : nullptr;
}

}  // namespace kvtest
