// The text form of the data structures, written and read.
#include "data/ds_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/stream.h"
#include "core/value_array.h"
#include "core/value_serialise.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queues.h"
#include "vm/array_object.h"

namespace {

// Counts read from a text are bounded by what the text can still hold (with room for
// a short text to fill zeros), so a damaged count cannot ask for unbounded storage.
int32_t CountLimit(const CStream* s) {
  int64_t remaining = s->m_size - s->m_position;
  if (remaining < 0) remaining = 0;
  return int32_t(std::min<int64_t>(remaining / 4 + 4096, INT32_MAX));
}

bool CountOk(int32_t n, const CStream* s) {
  return n >= 0 && n <= CountLimit(s);
}

void ReadStringInto(RValue* out, CStream* s) {
  char* text = nullptr;
  s->ReadString(&text);
  RValue_SetString(out, text ? text : "");
  MemoryManager_Free(text);
}

void ReadElements(RValue* array, CStream* s, int32_t n, int32_t mode) {
  if (!CountOk(n, s)) n = 0;
  RValue_MakeArray(array);
  if (n == 0) return;
  Array_Resize(array->arr, n);
  for (int32_t i = 0; i < n; ++i) {
    RValue v;
    DsStream_ReadValue(&v, s, mode);
    Ds_Store(Array_Entry(array->arr, i), &v);
  }
}

// An array of `rows` row arrays, each an int32 count and its values.
void ReadRows(RValue* array, CStream* s, int32_t rows, int32_t mode) {
  if (!CountOk(rows, s)) rows = 0;
  RValue_MakeArray(array);
  if (rows == 0) return;
  Array_Resize(array->arr, rows);
  for (int32_t r = 0; r < rows; ++r) {
    RValue row;
    ReadElements(&row, s, s->ReadInteger(), mode);
    Ds_Store(Array_Entry(array->arr, r), &row);
  }
}

int32_t ModeOf(int32_t version, bool legacy) {
  if (legacy) return DS_READ_LEGACY;
  return version == 1 ? DS_READ_V1 : version == 2 ? DS_READ_V2 : DS_READ_V3;
}

// Decodes the text and reads its header; the version (1 to 3) for a header of the
// kind, else 0.
int32_t OpenText(CStream* s, const char* text, int32_t kind) {
  s->ReadHexString(text);
  s->Seek(0, 0);
  // In 64 bits: a header near the bottom of the 32-bit range must not wrap into one
  // of the kind's three.
  int64_t version = int64_t(s->ReadInteger()) - int64_t(kind) * 100;
  return (version >= 1 && version <= 3) ? int32_t(version) : 0;
}

// Skips a string as ReadString consumes it.
void SkipString(CStream* s) {
  int32_t length = s->ReadInteger();
  if (length <= 0) return;
  int64_t remaining =
      s->m_position >= 0 && s->m_position < s->m_size ? s->m_size - s->m_position : 0;
  s->m_position += std::min<int64_t>(length, remaining);
}

// Walks `count` values of the mode from the position without building them, and tells
// whether their arrays nest no deeper than the stored-value readers take. The walk
// keeps its own list of open arrays, so a text nested arbitrarily deep costs no stack;
// only a text that passes is then read by the (recursive) value reader. The position
// is restored.
bool NestingFits(CStream* s, int32_t mode, int64_t count) {
  struct Open {
    int64_t left;  // values (or rows) still to walk
    bool rows;     // each step reads a row count and opens the row
  };
  const int64_t start = s->m_position;
  std::vector<Open> open;
  open.push_back({count, false});
  bool fits = true;
  while (!open.empty()) {
    Open& top = open.back();
    if (top.left <= 0) {
      open.pop_back();
      continue;
    }
    --top.left;
    int32_t n = -1;
    bool rows = false;
    if (top.rows) {
      n = s->ReadInteger();
    } else if (mode == DS_READ_LEGACY) {
      s->ReadInteger();
      s->ReadReal();
      SkipString(s);
    } else {
      int32_t kind = s->ReadInteger();
      switch (kind) {
        case KIND_NUMBER:
          s->ReadReal();
          break;
        case KIND_STRING:
          SkipString(s);
          break;
        case KIND_ARRAY:
          n = s->ReadInteger();
          if (mode == DS_READ_V1) {
            rows = true;
          } else if (mode == DS_READ_V2) {
            if (n == 1)
              n = s->ReadInteger();
            else
              rows = true;
          }
          break;
        case KIND_BOOL:
          if (mode != DS_READ_V1) s->ReadReal();
          break;
        case KIND_PTR:
        case KIND_INT64:
          if (mode != DS_READ_V1) s->ReadInt64();
          break;
        case KIND_INT32:
          if (mode != DS_READ_V1) s->ReadInteger();
          break;
        default:
          break;
      }
    }
    if (n < 0 && !top.rows && !rows) continue;
    if (!CountOk(n, s)) n = 0;
    if (int64_t(open.size()) > kSerialisedDepthLimit) {
      fits = false;
      break;
    }
    open.push_back({n, rows});
  }
  s->m_position = start;
  return fits;
}

// The hexadecimal text of the bytes written so far (the stream's block may be larger).
void Finish(CStream* s, char** out) {
  static const char kDigits[] = "0123456789ABCDEF";
  int64_t n = s->GetPosition();
  char* text =
      static_cast<char*>(MemoryManager_Alloc(uint32_t(n * 2 + 1), __FILE__, __LINE__, false));
  for (int64_t i = 0; i < n; ++i) {
    text[2 * i] = kDigits[s->m_data[i] >> 4];
    text[2 * i + 1] = kDigits[s->m_data[i] & 15];
  }
  text[n * 2] = '\0';
  *out = text;
  s->Free();
}

}  // namespace

void DsStream_WriteValue(CStream* s, const RValue* v) {
  uint32_t kind = v->kind & KIND_MASK;
  s->WriteInteger(int32_t(kind));
  switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
      s->WriteReal(v->val);
      break;
    case KIND_STRING:
      s->WriteString(RValue_GetString(v));
      break;
    case KIND_ARRAY: {
      int32_t n = v->arr ? v->arr->length : 0;
      s->WriteInteger(n);
      for (int32_t i = 0; i < n; ++i) DsStream_WriteValue(s, &v->arr->items[i]);
      break;
    }
    case KIND_PTR:
      s->WriteInt64(int64_t(intptr_t(v->ptr)));
      break;
    case KIND_UNDEFINED:
    case KIND_NULL:
      break;
    case KIND_INT32:
      s->WriteInteger(v->v32);
      break;
    case KIND_INT64:
      s->WriteInt64(v->v64);
      break;
    default:
      DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", int32_t(v->kind));
      break;
  }
}

void DsStream_ReadValue(RValue* out, CStream* s, int32_t mode) {
  Ds_Release(out);
  int32_t kind = s->ReadInteger();
  if (mode == DS_READ_LEGACY) {
    s->ReadReal();
    ReadStringInto(out, s);
    return;
  }
  if (mode == DS_READ_V1) {
    switch (kind) {
      case KIND_NUMBER:
        *out = RValue(s->ReadReal());
        return;
      case KIND_STRING:
        ReadStringInto(out, s);
        return;
      case KIND_ARRAY:
        ReadRows(out, s, s->ReadInteger(), mode);
        return;
      case KIND_UNDEFINED:
      case KIND_INT32:
      case KIND_INT64:
      case KIND_NULL:
      case KIND_BOOL:
        // Older texts carry no payload for these kinds.
        out->kind = uint32_t(kind);
        out->v64 = 0;
        return;
      default:
        // Kinds that would need an object behind them come back undefined.
        return;
    }
  }
  switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
      out->val = s->ReadReal();
      out->kind = uint32_t(kind);
      return;
    case KIND_STRING:
      ReadStringInto(out, s);
      return;
    case KIND_ARRAY: {
      int32_t n = s->ReadInteger();
      if (mode == DS_READ_V2) {
        if (n == 1) {
          ReadElements(out, s, s->ReadInteger(), mode);
        } else {
          ReadRows(out, s, n, mode);
        }
      } else {
        ReadElements(out, s, n, mode);
      }
      return;
    }
    case KIND_PTR:
      // A pointer means something only in the run that wrote it; read back from a
      // text that may come from anywhere, its bits would point anywhere.
      s->ReadInt64();
      return;
    case KIND_UNDEFINED:
      return;
    case KIND_NULL:
      // Carries no payload: the kind alone, as the older versions give it.
      out->kind = KIND_NULL;
      out->v64 = 0;
      return;
    case KIND_INT32:
      out->v32 = s->ReadInteger();
      out->kind = KIND_INT32;
      return;
    case KIND_INT64:
      out->v64 = s->ReadInt64();
      out->kind = KIND_INT64;
      return;
    default:
      DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", kind);
      return;
  }
}

// ---- writers --------------------------------------------------------------------

void CDS_Stack::WriteToString(char** out) const {
  CStream s(0);
  s.WriteInteger(103);
  s.WriteInteger(count);
  for (int32_t i = 0; i < count; ++i) DsStream_WriteValue(&s, &values[i]);
  Finish(&s, out);
}

void CDS_Queue::WriteToString(char** out) const {
  CStream s(0);
  s.WriteInteger(203);
  s.WriteInteger(tail);
  s.WriteInteger(head);
  s.WriteInteger(capacity);
  for (int32_t i = 0; i < capacity; ++i) DsStream_WriteValue(&s, &values[i]);
  Finish(&s, out);
}

void CDS_List::WriteToString(char** out) const {
  CStream s(0);
  s.WriteInteger(303);
  s.WriteInteger(count);
  for (int32_t i = 0; i < count; ++i) DsStream_WriteValue(&s, &values[i]);
  Finish(&s, out);
}

void CDS_Map::WriteToString(char** out) const {
  CStream s(0);
  s.WriteInteger(403);
  s.WriteInteger(Size());
  for (Node* n = FirstNode(); n != nullptr; n = NextNode(n)) {
    if (n->value == nullptr) break;
    DsStream_WriteValue(&s, &n->value->key);
    DsStream_WriteValue(&s, &n->value->value);
  }
  Finish(&s, out);
}

void CDS_Priority::WriteToString(char** out) const {
  CStream s(0);
  s.WriteInteger(503);
  s.WriteInteger(count);
  for (int32_t i = 0; i < count; ++i) DsStream_WriteValue(&s, &priorities[i]);
  for (int32_t i = 0; i < count; ++i) DsStream_WriteValue(&s, &values[i]);
  Finish(&s, out);
}

void CDS_Grid::WriteToString(char** out) const {
  CStream s(0);
  s.WriteInteger(603);
  s.WriteInteger(width);
  s.WriteInteger(height);
  if (cells != nullptr) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) DsStream_WriteValue(&s, Cell(x, y));
    }
  }
  Finish(&s, out);
}

// ---- readers --------------------------------------------------------------------

namespace {
// Reads n values into storage entries 0..n-1 through the copy store.
void ReadInto(RValue* storage, int32_t n, CStream* s, int32_t mode, DS_GCProxy*& proxy,
              int32_t dsType, void* owner) {
  for (int32_t i = 0; i < n; ++i) {
    RValue v;
    DsStream_ReadValue(&v, s, mode);
    DsProxy_EnsureFor(proxy, dsType, owner, &v);
    DsRootScope root(proxy);
    Ds_Store(&storage[i], &v);
  }
}
}  // namespace

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  int32_t version = OpenText(&s, text, 1);
  int32_t n = s.ReadInteger();
  if (version == 0 || !CountOk(n, &s)) return false;
  if (!NestingFits(&s, ModeOf(version, legacy), n)) return false;
  Clear();
  values = Ds_ReallocValues(values, 0, n);
  capacity = n;
  ReadInto(values, n, &s, ModeOf(version, legacy), proxy, DS_KIND_STACK, this);
  count = n;
  return true;
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  int32_t version = OpenText(&s, text, 2);
  int32_t t = s.ReadInteger();
  int32_t h = s.ReadInteger();
  int32_t c = s.ReadInteger();
  // A queue text must describe positions inside its own storage.
  if (version == 0 || !CountOk(c, &s) || h < 0 || h > t || t > c) return false;
  if (!NestingFits(&s, ModeOf(version, legacy), c)) return false;
  Clear();
  values = Ds_ReallocValues(values, 0, c);
  ReadInto(values, c, &s, ModeOf(version, legacy), proxy, DS_KIND_QUEUE, this);
  tail = t;
  head = h;
  capacity = c;
  return true;
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  int32_t version = OpenText(&s, text, 3);
  int32_t n = s.ReadInteger();
  if (version == 0 || !CountOk(n, &s)) return false;
  if (!NestingFits(&s, ModeOf(version, legacy), n)) return false;
  Clear();
  if (n > capacity) {
    values = Ds_ReallocValues(values, capacity, n);
    capacity = n;
  }
  ReadInto(values, n, &s, ModeOf(version, legacy), proxy, DS_KIND_LIST, this);
  count = n;
  return true;
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  int32_t version = OpenText(&s, text, 5);
  int32_t n = s.ReadInteger();
  if (version == 0 || !CountOk(n, &s)) return false;
  if (!NestingFits(&s, ModeOf(version, legacy), int64_t(n) * 2)) return false;
  Clear();
  int32_t mode = ModeOf(version, legacy);
  priorities = Ds_ReallocValues(priorities, 0, n);
  priorityCapacity = n;
  values = Ds_ReallocValues(values, 0, n);
  valueCapacity = n;
  ReadInto(priorities, n, &s, mode, proxy, DS_KIND_PRIORITY, this);
  ReadInto(values, n, &s, mode, proxy, DS_KIND_PRIORITY, this);
  count = n;
  return true;
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  int32_t version = OpenText(&s, text, 6);
  int32_t w = s.ReadInteger();
  int32_t h = s.ReadInteger();
  if (version == 0) return false;
  int64_t n = (w > 0 && h > 0) ? int64_t(w) * h : 0;
  if (n > CountLimit(&s)) return false;
  if (!NestingFits(&s, ModeOf(version, legacy), n)) return false;
  SetSizeAndClear(w, h);
  int32_t mode = ModeOf(version, legacy);
  if (cells == nullptr) return true;
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t y = 0; y < height; ++y) {
      RValue v;
      DsStream_ReadValue(&v, &s, mode);
      SetCell(x, y, &v);
    }
  }
  return true;
}

// ---- maps -----------------------------------------------------------------------

namespace {

int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool TokenEnd(char c) {
  return c == '\0' || c == ',' || c == ':';
}

// Reads a token at p into v (a string of its hex bytes, or a double given most
// significant byte first); returns the position of the character after it.
const char* ReadToken(const char* p, bool isString, RValue* v) {
  const char* start = p;
  while (!TokenEnd(*p)) ++p;
  size_t digits = size_t(p - start);
  if (isString) {
    size_t n = digits / 2;
    char* bytes = static_cast<char*>(KV_ALLOC_ZERO(n + 1));
    for (size_t i = 0; i < n; ++i)
      bytes[i] = char(HexNibble(start[2 * i]) * 16 + HexNibble(start[2 * i + 1]));
    RValue_SetString(v, bytes);
    KV_FREE(bytes);
  } else {
    uint64_t bits = 0;
    for (size_t i = 0; i < 16; ++i)
      bits = (bits << 4) | uint64_t(i < digits ? HexNibble(start[i]) : 0);
    double d;
    memcpy(&d, &bits, 8);
    Ds_Release(v);
    *v = RValue(d);
  }
  return p;
}

void ReadColonText(CDS_Map* map, const char* p) {
  while (*p != '\0') {
    int flags = *p - '0';
    ++p;
    if (*p != ':') return;
    ++p;
    RValue key, value;
    p = ReadToken(p, (flags & 1) != 0, &key);
    if (*p == '\0') return;
    ++p;  // the separator
    p = ReadToken(p, (flags & 2) != 0, &value);
    // A key the text repeats keeps its first value, as in the hex text: appending it
    // again would leave the map holding one key twice, counted twice and found once.
    map->Add(&key, &value);
    if (*p == '\0' || p[1] == '\0') return;
    ++p;  // the ',' between entries
  }
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text) {
  Clear();
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
  if (text[1] == ':') {
    ReadColonText(this, text);
    return true;
  }
  CStream s(0);
  int32_t version = OpenText(&s, text, 4);
  int32_t n = s.ReadInteger();
  if (version == 0 || !CountOk(n, &s)) return false;
  if (!NestingFits(&s, ModeOf(version, false), int64_t(n) * 2)) return false;
  int32_t mode = ModeOf(version, false);
  for (int32_t i = 0; i < n; ++i) {
    RValue key, value;
    DsStream_ReadValue(&key, &s, mode);
    DsStream_ReadValue(&value, &s, mode);
    Add(&key, &value);
  }
  return true;
}
