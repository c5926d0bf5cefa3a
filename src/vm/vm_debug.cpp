// The debugging side of the interpreter: the breakpoint table, line tables built from
// the source text (with "#line" markers), source-line lookup and debug_get_callstack.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/interp_internal.h"
#include "vm/script_stack.h"

// Keeps the table of code words replaced by a break word, maps code offsets back to source lines,
// and writes the script call stack into an array. Adding or removing a breakpoint disarms the
// table, edits it and arms it again if it was armed, so the saved word is read from the real
// instruction. For a line number, a code offset is matched to a debug entry, whose position is
// then searched in a table of line starts built once per source pointer. The call stack part only
// walks the script frame list and shares no state with the rest.
VMBreakpoint g_VMBreakpoints[kVMBreakpointCount];

namespace {

// Whether the break words are in the code. Records change only while they are not, so
// a saved word is always the game's own instruction and no break word is left behind.
bool g_breakpointsArmed = false;

void ReleaseCondition(const void* block) {
  delete[] static_cast<const uint8_t*>(block);
}

// Runs `change` with the table disarmed and puts the break words back if they were in.
template <typename F>
void ChangeDisarmed(F change) {
  // Read before disarming, because Debug_DisarmBreakpoints clears the flag.
  const bool wasArmed = g_breakpointsArmed;
  if (wasArmed) Debug_DisarmBreakpoints();
  change();
  if (wasArmed) Debug_ArmBreakpointTable();
}

}  // namespace

// Takes ownership of conditionData, which must come from new uint8_t[]. If the address is null,
// already listed, or no entry is free, the data is released here and the table stays as it was.
// The search stops one short of the last entry, as it does in the remove and find functions.
void Debug_AddBreakpoint(uint32_t* address, int32_t conditionSize, const void* conditionData) {
  bool kept = false;
  ChangeDisarmed([&] {
    if (!address) return;
    for (int i = 0; i < kVMBreakpointCount - 1; ++i)
      if (g_VMBreakpoints[i].address == address) return;
    for (int i = 0; i < kVMBreakpointCount - 1; ++i) {
      VMBreakpoint& b = g_VMBreakpoints[i];
      if (b.address) continue;
      b.address = address;
      b.conditionSize = conditionData ? conditionSize : 0;
      b.conditionData = conditionData;
      // Holds the instruction itself, as the table is disarmed while this runs. Arming later does
      // not read the word again.
      b.savedWord = *address;
      kept = true;
      return;
    }
  });
  if (!kept) ReleaseCondition(conditionData);
}

// The disarm has already put the instruction back, so the record can simply be emptied. An address
// without a record changes nothing.
void Debug_RemoveBreakpoint(uint32_t* address) {
  ChangeDisarmed([&] {
    for (int i = 0; i < kVMBreakpointCount - 1; ++i) {
      VMBreakpoint& b = g_VMBreakpoints[i];
      if (b.address != address) continue;
      ReleaseCondition(b.conditionData);
      b = VMBreakpoint{0, nullptr, 0, nullptr};
      return;
    }
  });
}

void Debug_ClearBreakpoints() {
  // Must come before the records are emptied: they hold the only addresses and words from which
  // the code can be restored.
  if (g_breakpointsArmed) Debug_DisarmBreakpoints();
  for (VMBreakpoint& b : g_VMBreakpoints) {
    ReleaseCondition(b.conditionData);
    b = VMBreakpoint{0, nullptr, 0, nullptr};
  }
}

void Debug_InitBreakpoints() {
  Debug_ClearBreakpoints();
  g_VMDebugInstructionCount = 0;
}

void Debug_DisarmBreakpoints() {
  for (int i = kVMBreakpointCount - 1; i >= 0; --i)
    if (g_VMBreakpoints[i].address) *g_VMBreakpoints[i].address = g_VMBreakpoints[i].savedWord;
  g_breakpointsArmed = false;
  // The interpreter runs from tables prepared earlier, so it has to be told whenever code words
  // are rewritten.
  VM_CodeMayHaveChanged();
}

void Debug_ArmBreakpointTable() {
  for (VMBreakpoint& b : g_VMBreakpoints)
    if (b.address) *b.address = VM_BREAKPOINT_WORD;
  g_breakpointsArmed = true;
  VM_CodeMayHaveChanged();
}

// True only if the address is the first word of an instruction in some listed code object, not the
// middle of one or its operand.
bool Debug_IsCodeWord(const uint32_t* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (CCode* c = g_CodeList; c; c = c->next) {
    const VMBuffer* b = c->byteCode;
    if (!b || !b->byteCode || b->size < 4) continue;
    const auto start = reinterpret_cast<uintptr_t>(b->byteCode);
    // Subtracting 4 cannot wrap, since smaller buffers were skipped. With size 12, offset 8 is the
    // last one accepted.
    if (at < start || at - start > uintptr_t(b->size) - 4) continue;
    const uintptr_t offset = at - start;
    if (offset % 4 != 0) continue;
    // Walk the instructions so an inline operand is never taken for a code word.
    int32_t pc = 0;
    while (pc >= 0 && pc + 4 <= b->size) {
      if (uintptr_t(pc) == offset) return true;
      // The walk stepped over the offset, so it lies inside an operand of this code.
      if (uintptr_t(pc) > offset) break;
      uint32_t word;
      memcpy(&word, b->byteCode + pc, 4);
      // While armed, the buffer shows the break word here, and its operand size could differ from
      // the real instruction's. The saved word keeps the walk in step.
      if (const VMBreakpoint* bp =
              Debug_FindBreakpoint(reinterpret_cast<uint32_t*>(b->byteCode + pc)))
        word = g_breakpointsArmed ? bp->savedWord : word;
      pc += 4 + VM_InlineOperandSize(word);
    }
  }
  return false;
}

const VMBreakpoint* Debug_FindBreakpoint(const uint32_t* address) {
  // Empty entries have a null address, so a null search would otherwise return one of them.
  if (!address) return nullptr;
  for (int i = 0; i < kVMBreakpointCount - 1; ++i)
    if (g_VMBreakpoints[i].address == address) return &g_VMBreakpoints[i];
  return nullptr;
}

// ---- Line tables ------------------------------------------------------------------------

const VMDebugLineEntry* VMDebugInfo_FindLineEntry(const VMBuffer* debugBuffer, int32_t offset) {
  if (!debugBuffer || !debugBuffer->byteCode || debugBuffer->size < 8) return nullptr;
  const auto* entries = reinterpret_cast<const VMDebugLineEntry*>(debugBuffer->byteCode);
  const int32_t count = debugBuffer->size / 8;
  const VMDebugLineEntry* found = nullptr;
  // Relies on entries sorted by rising offset and keeps the last one not beyond the target. With
  // offsets 0, 8 and 20, offset 12 finds the entry at 8; an offset before the first entry gives
  // null.
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].offset > offset) break;
    found = &entries[i];
  }
  return found;
}

namespace {

// One source line: the byte offset where it starts, its number, and its own copy of the file name,
// or null before any marker.
struct LineEntry {
  int32_t start;
  int32_t line;
  char* file;
};
struct LineTable {
  LineEntry* entries;
  int32_t count;  // entries, the two bounds included
};

// Tables are found by the pointer, not the text, so the text behind a cached pointer must stay
// unchanged. The hash drops the low 8 bits; Equal settles the collisions.
struct SourceKey {
  static uint32_t Hash(const char* p) {
    return uint32_t((reinterpret_cast<uintptr_t>(p) >> 8) + 1);
  }
  static bool Equal(const char* a, const char* b) { return a == b; }
};

using LineCacheMap = CHashMap<const char*, LineTable*, SourceKey>;

// Made on first use and freed by VMDebugInfo_FreeLineTables, never by a static
// destructor (the memory manager may be gone by then).
LineCacheMap* g_lineCache = nullptr;

LineCacheMap& LineCache() {
  if (!g_lineCache) g_lineCache = new LineCacheMap(128);
  return *g_lineCache;
}

void FreeLineTable(LineTable* table) {
  for (int32_t i = 0; i < table->count; ++i)
    if (table->entries[i].file) MemoryManager_Free(table->entries[i].file);
  delete[] table->entries;
  delete table;
}

// A "#line <file> <number>" marker at the start of a line names the file and number of
// that line.
bool ReadLineMarker(const char* at, char** file, int32_t* number) {
  if (strncmp(at, "#line ", 6) != 0) return false;
  const char* p = at + 6;
  while (*p == ' ') ++p;
  const char* nameStart = p;
  while (*p && *p != ' ' && *p != '\n' && *p != '\r') ++p;
  if (p == nameStart || *p != ' ') return false;
  const std::string name(nameStart, p);
  while (*p == ' ') ++p;
  char* end = nullptr;
  const long n = strtol(p, &end, 10);
  // Nothing has been allocated up to here, so a false return leaves the outputs untouched and
  // nothing to free.
  if (end == p) return false;
  *file =
      static_cast<char*>(MemoryManager_Alloc(uint32_t(name.size() + 1), __FILE__, __LINE__, false));
  memcpy(*file, name.c_str(), name.size() + 1);
  *number = int32_t(n);
  return true;
}

LineTable* BuildLineTable(const char* source) {
  const int32_t length = int32_t(strlen(source));
  int32_t breaks = 0;
  for (int32_t i = 0; i < length; ++i)
    if (source[i] == '\n') ++breaks;
  auto* table = new LineTable;
  table->entries = new LineEntry[size_t(breaks) + 2];
  table->entries[0] = LineEntry{0, 1, nullptr};
  char* currentFile = nullptr;
  int32_t line = 1;
  int32_t n = 1;
  for (int32_t i = 0; i < length; ++i) {
    if (source[i] != '\n') continue;
    const int32_t start = i + 1;
    char* file = nullptr;
    int32_t number = 0;
    if (start < length && ReadLineMarker(source + start, &file, &number)) {
      // Borrowed from this line's entry, which owns the string.
      currentFile = file;
      line = number;
    } else {
      // After a marker numbered 10, the next line is 11.
      ++line;
      if (currentFile) {
        // Each entry gets its own copy because FreeLineTable frees the name of every entry.
        const size_t len = strlen(currentFile);
        file =
            static_cast<char*>(MemoryManager_Alloc(uint32_t(len + 1), __FILE__, __LINE__, false));
        memcpy(file, currentFile, len + 1);
      }
    }
    table->entries[n++] = LineEntry{start, line, file};
  }
  table->entries[n++] = LineEntry{length, line + 1, nullptr};
  table->count = n;
  return table;
}

LineTable* TableFor(const char* source) {
  if (LineTable** found = LineCache().Find(source)) return *found;
  LineTable* table = BuildLineTable(source);
  LineCache().Insert(source, table);
  return table;
}

}  // namespace

void VMDebugInfo_FreeLineTables() {
  if (!g_lineCache) return;
  int32_t position = 0;
  while (auto* e = g_lineCache->GetNext(&position, nullptr)) FreeLineTable(e->value);
  delete g_lineCache;
  g_lineCache = nullptr;
}

// Returns -1 for missing input or a position outside the source. When the line has a file name,
// the caller receives a copy from the memory manager; otherwise *fileName is left as it was.
int VMDebugInfo_GetSourceLine(const VMDebugLineEntry* entry, const char* source, char** fileName) {
  if (!entry || !source) return -1;
  LineTable* t = TableFor(source);
  const int32_t pos = entry->position;
  if (pos < 0 || pos >= t->entries[t->count - 1].start) return -1;
  // The end bound is left out of the search; it only served the range check above.
  int32_t lo = 0, hi = t->count - 2;
  while (lo < hi) {
    const int32_t mid = (lo + hi + 1) / 2;
    if (t->entries[mid].start <= pos)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (fileName && t->entries[lo].file) {
    const size_t len = strlen(t->entries[lo].file);
    *fileName =
        static_cast<char*>(MemoryManager_Alloc(uint32_t(len + 1), __FILE__, __LINE__, false));
    memcpy(*fileName, t->entries[lo].file, len + 1);
  }
  return t->entries[lo].line;
}

// The text sits in a static buffer that the next call overwrites, so it must be copied to be kept
// and must not be freed.
const char* VMDebugInfo_GetSourceLineText(const VMDebugLineEntry* entry, const char* source) {
  static char buffer[256];
  if (!entry || !source) return "<unknown source line>";
  // Positions count code points; walk them as UTF-8.
  int32_t codePoints = 0;
  for (const char* c = source; *c; ++c)
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++codePoints;
  int32_t pos = entry->position;
  // A position past the end shows the last line. An empty source gives -1, so the walk does not
  // start and the text is empty.
  if (pos > codePoints - 1) pos = codePoints - 1;
  const char* p = source;
  const char* lineStart = source;
  for (int32_t i = 0; i < pos && *p; ++i) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // The lead byte gives the length: 0x41 is 1 byte, 0xC3 is 2, 0xE2 is 3, and the rest count as
    // 4.
    const int step = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (*p == '\n') lineStart = p + 1;
    // Checks for the terminator at each byte, so a sequence cut short cannot carry the walk past
    // the end.
    for (int k = 0; k < step && *p; ++k) ++p;
  }
  size_t n = 0;
  for (const char* q = lineStart; *q && *q != '\n' && n < 255; ++q) buffer[n++] = *q;
  buffer[n] = 0;
  return buffer;
}

// ---- debug_get_callstack ----------------------------------------------------------------

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const int32_t depth = argc > 0 ? RValue_ToInt32(&args[0]) : 100;
  int32_t count = 0;
  for (ScriptStackFrame* f = g_ScriptStackHead; f; f = f->previous) ++count;
  // A negative depth counts as 0, and a depth above the frame count is cut to it.
  const int32_t n = depth < 0 ? 0 : (count < depth ? count : depth);
  RValue_Free(&result);
  result.kind = KIND_UNDEFINED;
  RValue_MakeArray(&result);
  // One entry more than the frames listed; the loop below does not write it.
  Array_Resize(result.arr, n + 1);
  ScriptStackFrame* f = g_ScriptStackHead;
  for (int32_t i = 0; i < n && f; ++i, f = f->previous) {
    RValue* e = Array_Entry(result.arr, i);
    const std::string text =
        f->line < 0 ? std::string(f->name ? f->name : "")
                    : std::string(f->name ? f->name : "") + ":" + std::to_string(f->line + 1);
    RValue_SetString(e, text.c_str());
  }
}
