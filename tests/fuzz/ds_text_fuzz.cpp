// Fuzz target of the data-structure text forms: every reader over an arbitrary text
// (the first byte picks the kind and the legacy layout), and for a text taken, the
// round trip: what is written reads back and writes again to the very same text (a map:
// reads back to the same entries).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_ops.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "data/ds_tables.h"
#include "vm/gc.h"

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

const char* Text(const RValue* v) {
  const char* t = RValue_GetString(v);
  return t ? t : "";
}

int32_t Elements(const RValue* v) {
  return v->arr ? Array_Length(v->arr) : 0;
}

// Two values hold the same content: the same kind and, for numbers, the same bits (so
// NaN matches NaN and -0 stays apart from 0); strings by their text, arrays element by
// element, recursively.
bool SameValue(const RValue* a, const RValue* b) {
  if (a->Kind() != b->Kind()) return false;
  switch (a->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT64:
      return a->v64 == b->v64;
    case KIND_INT32:
      return a->v32 == b->v32;
    case KIND_STRING:
      return std::strcmp(Text(a), Text(b)) == 0;
    case KIND_ARRAY: {
      const int32_t n = Elements(a);
      if (n != Elements(b)) return false;
      for (int32_t i = 0; i < n; ++i)
        if (!SameValue(Array_Entry(a->arr, i), Array_Entry(b->arr, i))) return false;
      return true;
    }
    default:
      return true;  // undefined and the kinds without a payload of their own
  }
}

// A hash of a value's content, equal for values that SameValue matches.
uint64_t ContentHash(const RValue* v) {
  uint64_t h = 1469598103934665603ull ^ v->Kind();
  const auto mix = [&h](uint64_t x) { h = (h ^ x) * 1099511628211ull; };
  switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT64:
      mix(uint64_t(v->v64));
      break;
    case KIND_INT32:
      mix(uint32_t(v->v32));
      break;
    case KIND_STRING:
      for (const char* p = Text(v); *p; ++p) mix(uint8_t(*p));
      break;
    case KIND_ARRAY: {
      const int32_t n = Elements(v);
      mix(uint64_t(n));
      for (int32_t i = 0; i < n; ++i) mix(ContentHash(Array_Entry(v->arr, i)));
      break;
    }
    default:
      break;
  }
  return h;
}

// The two maps hold the same entries, keys and values compared by content: a key that
// is an array, or a NaN, is not found again by a lookup in the other map, so every entry
// is matched with one entry of the other map of equal content, each used once.
bool SameContents(const CDS_Map& a, const CDS_Map& b) {
  if (a.Size() != b.Size()) return false;
  std::unordered_multimap<uint64_t, const DsMapElement*> left;
  for (auto* n = b.FirstNode(); n; n = b.NextNode(n))
    left.emplace(ContentHash(&n->value->key), n->value);
  for (auto* n = a.FirstNode(); n; n = a.NextNode(n)) {
    const DsMapElement* e = n->value;
    auto [from, to] = left.equal_range(ContentHash(&e->key));
    auto match = from;
    while (match != to && !(SameValue(&e->key, &match->second->key) &&
                            SameValue(&e->value, &match->second->value)))
      ++match;
    if (match == to) return false;
    left.erase(match);
  }
  return left.empty();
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
      if (!SameContents(first, second)) abort();
      break;
    }
  }
  Ds_FreeAll();
  // The arrays the values read hold go with a collection, not with their last reference,
  // and no frame step collects here: without one after every input they pile up.
  GC_CollectAll();
  return 0;
}
