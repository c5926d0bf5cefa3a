// Code objects: every piece of game code the runner can run.
#include "vm/code_object.h"

#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "vm/gc_hooks.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

// Turns a code index into a runnable object, bound to a compiled function or else loaded from the
// game file's byte code, and runs it. The loader state and the hooks below must be set before
// objects are made, because the constructor picks the form at once and never revisits it. Each
// object joins a global list and leaves it when destroyed. The creation-code table owns its
// objects and hands out slot numbers that callers keep; execution then dispatches on the object's
// kind.
CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
uint8_t g_CompiledMode = 1;
GameFileCodeState g_GameFileCode;
bool (*g_CompiledFunctionForCode)(int32_t, const char**, TCompiledRoutine*, const void**) = nullptr;
void (*g_VMExecuteScript)(CCode*, CInstance*, CInstance*, RValue*, int) = nullptr;
void (*g_ProfilerPush)(int, int) = nullptr;
void (*g_ProfilerPop)() = nullptr;
bool g_ProfilerOn = false;
CreationCodeTable g_CreationCodeTable;

namespace {

uint32_t ReadU32(const uint8_t* p) {
  // Assembled byte by byte, lowest first, so the address needs no alignment and the host's byte
  // order doesn't matter: 10 02 00 00 in hex reads as 0x210.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// Tells memory that belongs to the loaded image from separately allocated memory. The end is
// exclusive, and with no image nothing is inside.
bool InsideImage(const void* pointer) {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  return g_GameFileCode.imageBase && p >= g_GameFileCode.imageBase &&
         p < g_GameFileCode.imageBase + g_GameFileCode.imageSize;
}

// The name the game file's code entry carries, null when there is none.
const char* CodeEntryName(int32_t index) {
  if (!g_GameFileCode.hasCodeChunk || index >= g_GameFileCode.entryCount) return nullptr;
  uint32_t offset = ReadU32(g_GameFileCode.entries[index]);
  // The entry's first word is the name's offset from the image base, with 0 meaning no name.
  return offset ? reinterpret_cast<const char*>(g_GameFileCode.imageBase + offset) : nullptr;
}

bool BindCompiled(CCode* code) {
  // Set even when binding fails, so codeName is not null when byte code is loaded afterwards
  // without debug names.
  code->codeName = "";
  const char* name = nullptr;
  TCompiledRoutine function = nullptr;
  const void* entry = nullptr;
  if (!g_CompiledFunctionForCode ||
      !g_CompiledFunctionForCode(code->codeIndex, &name, &function, &entry))
    return false;
  code->name = name;
  code->compiledEntry = entry;
  code->compiledFunction = function;
  return true;
}

void LoadByteCode(CCode* code) {
  const uint8_t* entry = g_GameFileCode.entries[code->codeIndex];
  VMBuffer* buffer = new VMBuffer();
  buffer->size = int32_t(ReadU32(entry + 4));
  buffer->localCount = ReadU16(entry + 8);
  uint16_t argumentWord = ReadU16(entry + 10);
  buffer->argumentWord = argumentWord;
  if (g_GameFileCode.version15) {
    int32_t offset = int32_t(ReadU32(entry + 12));
    // The offset is signed and counts from its own field at entry + 12, so the byte code may lie
    // before the entry: with -400 it starts at entry - 388.
    buffer->byteCode = const_cast<uint8_t*>(entry + 12 + offset);
    code->extraWord = ReadU32(entry + 16);
    code->localCount = ReadU16(entry + 8);
    // The low 13 bits are the argument count and the top 3 go into the flags below: 0xA002 gives 2
    // arguments and flag bits 5.
    code->argumentCount = argumentWord & 0x1FFF;
  } else {
    buffer->byteCode = const_cast<uint8_t*>(entry + 8);
  }
  // Combined with OR, since the constructor may already have set the top flag bit from the index.
  code->flags |= uint32_t(argumentWord >> 13);
  code->byteCode = buffer;
  code->name = CodeEntryName(code->codeIndex);
  if (g_GameFileCode.debugCodeNames && code->codeIndex < g_GameFileCode.debugIndexCount)
    code->codeName = g_GameFileCode.debugCodeNames[code->codeIndex];
  const uint8_t* debug = DebugInfo_GetForCode(code->codeIndex);
  if (debug) {
    VMBuffer* debugBuffer = new VMBuffer();
    debugBuffer->byteCode = const_cast<uint8_t*>(debug + 4);
    // The block opens with a count of 32-bit words, and the data follows it: a count of 3 makes 12
    // bytes.
    debugBuffer->size = int32_t(ReadU32(debug) * 4);
    code->debugBuffer = debugBuffer;
  }
}

}  // namespace

void (*g_VMBufferFreeIndex)(VMBuffer*) = nullptr;

VMBuffer::~VMBuffer() {
  if (g_VMBufferFreeIndex) g_VMBufferFreeIndex(this);
  MemoryManager_Free(jumpTable);
  MemoryManager_Free(lineTable);
  // Ownership is decided by address at this moment, so the image base and size must still be in
  // place when buffers are destroyed. Were they cleared earlier, a pointer into the image would be
  // handed to the allocator.
  if (byteCode && !InsideImage(byteCode)) MemoryManager_Free(byteCode);
}

CCode::CCode(int32_t index, int kindFlag) {
  // The top bit of the index is a marker and not part of the number: 0x80000005 becomes code index
  // 5 with the top flag bit set.
  codeIndex = index & 0x7FFFFFFF;
  if (index & int32_t(0x80000000)) flags |= 0x80000000u;
  // An entry the program has no compiled function of that name for runs its byte code.
  if (g_CompiledMode && BindCompiled(this)) {
  } else if (g_GameFileCode.hasCodeChunk && codeIndex < g_GameFileCode.entryCount) {
    LoadByteCode(this);
  } else {
    // Neither form exists for this index. The object is still valid and listed, and executing it
    // does nothing.
    codeName = "";
  }
  kind = kindFlag == 1 ? 2 : 1;
  made = 1;
  // Taken after binding or loading, as either may have changed codeName.
  codeNameCopy = codeName;
  next = g_CodeList;
  g_CodeList = this;
  ++g_CodeListCount;
}

CCode::~CCode() {
  // A detached object is taken not to be in the list, so neither the list nor its count is
  // touched.
  if (!detached) {
    for (CCode** link = &g_CodeList; *link; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        --g_CodeListCount;
        break;
      }
    }
  }
  delete byteCode;
  delete debugBuffer;
}

namespace {

// Grows the creation-code table to hold at least `needed` slots, by half again at a time.
// Filled from start to end as the rooms load (two slots an instance): grown as such a
// block, a large table moves into a mapping of its own that later growth extends in place
// instead of copying it, and is backed by huge pages where the system has them.
bool GrowCreationCodes(int64_t needed) {
  CreationCodeTable& t = g_CreationCodeTable;
  // Worked in 64 bits so that the product can't overflow. A capacity of 100 grows to 150; from 0
  // the result is still 0, and the steps below take the number of code entries, or the needed
  // count if that is larger.
  int64_t capacity = (int64_t(t.capacity) * 3 + 1) / 2;
  if (capacity < needed) capacity = g_GameFileCode.entryCount;
  if (capacity < needed) capacity = needed;
  // The byte size is passed on as 32 bits, so a larger table is refused here before the cast could
  // cut it short.
  if (capacity > INT32_MAX || uint64_t(capacity) * sizeof(CCode*) > UINT32_MAX) return false;
  void* grown = MemoryManager_GrowFilling(t.slots, uint32_t(capacity) * sizeof(CCode*),
                                          "Files\\Code\\Code_Main", 300);
  // Refused, the table keeps what it holds.
  if (!grown) return false;
  t.slots = static_cast<CCode**>(grown);
  t.capacity = int32_t(capacity);
  return true;
}

}  // namespace

void Code_ReserveCreationCodes(int64_t more) {
  // Widened before adding, so a large request can't wrap round to a small number.
  const int64_t needed = int64_t(g_CreationCodeTable.count) + more;
  if (more > 0 && needed > g_CreationCodeTable.capacity) GrowCreationCodes(needed);
}

int32_t Code_AddCreationCodeSlot(int32_t codeIndex, int kindFlag) {
  CreationCodeTable& t = g_CreationCodeTable;
  if (t.count + 1 > t.capacity && !GrowCreationCodes(int64_t(t.count) + 1)) return 0;
  // Left cleared without code, so that the pages of a table of rooms without creation
  // code (the most common) are not written while they load.
  const bool none = codeIndex == -1 || (!g_GameFileCode.hasCodeChunk && !g_CompiledMode);
  if (!none) t.slots[t.count] = new CCode(codeIndex, kindFlag);
  return t.count++;
}

// Null stands both for a slot number out of range and for a slot without code; compare with the
// count to tell them apart.
CCode* Code_GetCreationCode(int32_t slot) {
  const CreationCodeTable& t = g_CreationCodeTable;
  if (slot < 0 || slot >= t.count) return nullptr;
  return t.slots[slot];
}

int32_t Code_GetCreationCodeCount() {
  return g_CreationCodeTable.count;
}

void Code_FreeCreationCodes() {
  CreationCodeTable& t = g_CreationCodeTable;
  // Slots without code hold null, which delete accepts. Each destroyed object also unlinks itself
  // from the global list.
  for (int32_t i = 0; i < t.count; ++i) delete t.slots[i];
  MemoryManager_Free(t.slots);
  // Count and capacity return to zero with the pointer, so the next slot handed out is 0 again and
  // old slot numbers lose their meaning.
  t = CreationCodeTable{};
}

// Returns true on every path, so the result doesn't tell whether code ran. When nothing runs,
// *result keeps what the caller put there.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  if (g_OptionOldExec) return true;
  // Cleared before each run, even for null code, so that a flag left by an earlier run isn't taken
  // for this one's.
  g_ErrorRaisedWhileSuppressed = false;
  if (!code) return true;
  if (code->kind == 1 || code->kind == 2) {
    if (code->compiledFunction) {
      // A compiled function takes precedence over byte code. It gets the result by reference, so
      // result must not be null, and it receives no arguments and none of the flags.
      code->compiledFunction(self, other, *result, 0, nullptr);
    } else if (code->byteCode && code->byteCode->size > 0 && g_VMExecuteScript) {
      if (g_ProfilerOn && g_ProfilerPush) g_ProfilerPush(1, code->codeIndex);
      g_VMExecuteScript(code, self, other, result, flags);
      if (g_ProfilerOn && g_ProfilerPop) g_ProfilerPop();
    }
  } else if (code->kind == 3) {
    *result = code->constantValue;
  }
  return true;
}

bool Code_ExecuteWithErrorReport(CInstance* self, CInstance* other, CCode* code, RValue* result,
                                 int flags) {
  return Code_Execute(self, other, code, result, flags);
}

bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, RValue* result,
                           int flags) {
  return Code_Execute(self, other, code, result, flags);
}

const uint8_t* DebugInfo_GetForCode(int32_t codeIndex) {
  const GameFileCodeState& data = g_GameFileCode;
  // Two lookups follow, each with its own range check: if the index table maps code 7 to entry 3
  // and offset 3 is 0x40, the block is at debugBase + 0x40. An offset of 0 means the code has no
  // debug data.
  if (!data.debugIndexTable || codeIndex < 0 || codeIndex >= data.debugIndexCount) return nullptr;
  int32_t entry = data.debugIndexTable[codeIndex];
  if (entry < 0 || entry >= data.debugEntryCount) return nullptr;
  uint32_t offset = data.debugEntryOffsets[entry];
  return offset ? data.debugBase + offset : nullptr;
}

VXObjectBase* VM_CreateLocalsObject(int32_t slotCount) {
  VXObjectBase* locals = VXObject_Allocate(slotCount, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  if (locals) {
    locals->className = "Locals";
    locals->enclosingScope = nullptr;
  }
  return locals;
}
