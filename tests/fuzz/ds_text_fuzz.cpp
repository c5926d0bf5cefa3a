// Fuzz target of the data-structure text forms: every reader over an arbitrary text
// (the first byte picks the kind and the legacy layout), and for a text taken, the
// round trip: what is written reads back and writes again to the very same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "data/ds_tables.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

std::string Taken(char* text) {
  std::string s = text ? text : "";
  MemoryManager_Free(text);
  return s;
}

// Reads the text into a fresh structure of the kind; the written text, or "" when the
// reader refused it.
template <typename T>
std::string Through(const std::string& text, bool legacy, T* fresh) {
  if (!fresh->ReadFromString(text.c_str(), legacy)) return "";
  char* out = nullptr;
  fresh->WriteToString(&out);
  return Taken(out);
}

std::string ThroughMap(const std::string& text) {
  CDS_Map map;
  if (!map.ReadFromString(text.c_str())) return "";
  char* out = nullptr;
  map.WriteToString(&out);
  return Taken(out);
}

template <typename T, typename Make>
void RoundTrip(const std::string& text, bool legacy, Make make) {
  T* first = make();
  std::string once = Through(text, legacy, first);
  delete first;
  if (once.empty()) return;
  T* second = make();
  std::string twice = Through(once, false, second);
  delete second;
  if (twice != once) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  if (size < 1) return 0;
  const int pick = data[0] % 6;
  const bool legacy = (data[0] / 6) % 2 == 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // the readers take zero-terminated text
  switch (pick) {
    case 0:
      RoundTrip<CDS_Stack>(text, legacy, [] { return new CDS_Stack(); });
      break;
    case 1:
      RoundTrip<CDS_Queue>(text, legacy, [] { return new CDS_Queue(); });
      break;
    case 2:
      RoundTrip<CDS_List>(text, legacy, [] { return new CDS_List(); });
      break;
    case 3:
      RoundTrip<CDS_Priority>(text, legacy, [] { return new CDS_Priority(); });
      break;
    case 4:
      RoundTrip<CDS_Grid>(text, legacy, [] { return new CDS_Grid(0, 0); });
      break;
    default: {
      std::string once = ThroughMap(text);
      if (once.empty()) break;
      // A text may repeat a key, which the written form then holds once, and the order of
      // the written entries follows the table's history (its size grew with every entry
      // read, repeated ones included): compare from the second generation on, where the
      // text is a fixed point.
      once = ThroughMap(once);
      std::string twice = ThroughMap(once);
      if (twice != once) abort();
      break;
    }
  }
  Ds_FreeAll();
  return 0;
}
