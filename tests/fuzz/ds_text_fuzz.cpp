// Fuzz target of the data-structure text forms: every reader over an arbitrary text
// (the first byte picks the kind and the legacy layout), and for a text taken, the
// round trip: what is written reads back and writes again to the very same text (a map:
// reads back to the same entries).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/value_ops.h"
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

bool SameValue(const RValue* a, const RValue* b) {
  if (a->Kind() == KIND_NUMBER && b->Kind() == KIND_NUMBER && std::isnan(a->val) &&
      std::isnan(b->val))
    return true;
  return RValue_Compare(a, b, 0.0, false) == COMPARE_EQUAL;
}

// Every entry of one map is in the other under an equal key with an equal value.
bool SameContents(const CDS_Map& a, const CDS_Map& b) {
  if (a.Size() != b.Size()) return false;
  for (auto* n = a.FirstNode(); n; n = a.NextNode(n)) {
    const DsMapElement* other = b.FindNode(&n->value->key);
    if (!other || !SameValue(&n->value->value, &other->value)) return false;
  }
  return true;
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
      // A map's written text follows its table's history (the order of entries, a key
      // repeated in the text held once), so the round trip is compared by content: what
      // was read, written and read again holds the same entries.
      CDS_Map first;
      if (!first.ReadFromString(text.c_str())) break;
      char* out = nullptr;
      first.WriteToString(&out);
      const std::string once = Taken(out);
      CDS_Map second;
      if (!second.ReadFromString(once.c_str())) abort();
      if (!SameContents(first, second) || !SameContents(second, first)) abort();
      break;
    }
  }
  Ds_FreeAll();
  return 0;
}
