// Code objects: every piece of game code the runner can run (an event, a script, a
// creation code, a game-end script) is a CCode made from a code index. In compiled mode
// it is bound by position to the compiled function of the same index; otherwise it
// holds the code entry's byte code for the interpreter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "vm/runner_hooks.h"

class CInstance;
class VXObjectBase;

class VMBuffer {
 public:
  VMBuffer() = default;
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  int32_t size = 0;
  int32_t localCount = 0;
  int32_t argumentWord = 0;
  uint8_t* byteCode = nullptr;  // owned unless it lies inside the game-file image
  void* jumpTable = nullptr;    // caches of the interpreter, freed with the buffer
  void* lineTable = nullptr;
};

class CCode {
 public:
  CCode(int32_t index, int kindFlag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;
  int32_t kind = 0;  // 1, 2 (kind flag 1), 3 a constant value, <= 0 empty
  uint8_t made = 0;
  const char* codeName = nullptr;
  RValue constantValue;  // kind 3
  VMBuffer* byteCode = nullptr;
  VMBuffer* debugBuffer = nullptr;
  const char* codeNameCopy = nullptr;
  const char* name = nullptr;
  int32_t codeIndex = 0;
  // The compiled function bound by position: its entry in the compiled-function table
  // (owned by the loader) and the routine it names.
  const void* compiledEntry = nullptr;
  TCompiledRoutine compiledFunction = nullptr;
  uint8_t detached = 0;
  uint32_t extraWord = 0;
  int32_t localCount = 0;
  int32_t argumentCount = 0;
  uint32_t flags = 0;
  VXObjectBase* staticStruct = nullptr;
  // The interpreter's check of the byte code, made once before it first runs: the code
  // it was made on, 1 sound or 2 refused, and where and why it was refused.
  const uint8_t* verifiedByteCode = nullptr;
  int8_t verifyState = 0;
  // Decided with the check: the byte code the interpreter's loop may enter directly from a
  // script call of its own (checked sound, not empty, starting at its first word), null
  // when every call goes through the full routine.
  const uint8_t* plainEntry = nullptr;
  int32_t verifyOffset = -1;
  std::string verifyMessage;
  // Offsets of the instructions whose instance code from the stack the check could not
  // fix, in order (see VM_StackCodeUnfixed).
  std::vector<int32_t> verifyUnfixed;
  // The try hooks whose offsets the check fixed: call offset, catch and finally offsets,
  // by call (see VM_TryHandlerFixed).
  std::vector<int32_t> verifyTries;
};

// The global list of code objects, newest first.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

// 1 in this build; only read.
extern uint8_t g_CompiledMode;

// What the game-data loader keeps of the CODE chunk and the debug data (filled by the
// asset module when it reads the game file).
struct GameFileCodeState {
  bool hasCodeChunk = false;
  bool version15 = true;
  int32_t entryCount = 0;
  const uint8_t* const* entries = nullptr;  // entry addresses inside the image
  const uint8_t* imageBase = nullptr;
  int32_t imageSize = 0;
  // Debug data: code index -> entry number, entry offsets from the debug base.
  const int32_t* debugIndexTable = nullptr;
  int32_t debugIndexCount = 0;
  const uint32_t* debugEntryOffsets = nullptr;
  int32_t debugEntryCount = 0;
  const uint8_t* debugBase = nullptr;
  const char* const* debugCodeNames = nullptr;
};
extern GameFileCodeState g_GameFileCode;

// The compiled function of code entry `index` (registered by start-up from the loader's
// compiled-code table, whose binding has already checked that the names agree): its
// name, routine and table entry. False when the table has no such entry.
extern bool (*g_CompiledFunctionForCode)(int32_t index, const char** name,
                                         TCompiledRoutine* function, const void** entry);

// The interpreter's entry point (registered by it): runs the code object's byte code.
extern void (*g_VMExecuteScript)(CCode* code, CInstance* self, CInstance* other, RValue* result,
                                 int flags);
// Called as a byte-code buffer is destroyed, before its interpreter tables are freed:
// the interpreter drops them from its shared cache (registered by the interpreter).
extern void (*g_VMBufferFreeIndex)(VMBuffer* buffer);
// The profiler's sections around a byte-code run (registered by the profiler).
extern void (*g_ProfilerPush)(int kind, int index);
extern void (*g_ProfilerPop)();
extern bool g_ProfilerOn;

// The creation-code slots of the rooms' instances, taken in order as the rooms load; the
// table grows cleared, and a slot without code is never written.
struct CreationCodeTable {
  CCode** slots = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern CreationCodeTable g_CreationCodeTable;
int32_t Code_AddCreationCodeSlot(int32_t codeIndex, int kindFlag);
// Takes the next slot for the code of `codeIndex` (-1 for none), and gives its number.
// A slot without code where the table has room is only counted, without a call: a room
// loads two slots an instance, most of them without code.
[[gnu::always_inline]] inline int32_t Code_AddCreationCode(int32_t codeIndex, int kindFlag) {
  CreationCodeTable& t = g_CreationCodeTable;
  if (codeIndex == -1 && t.count < t.capacity) return t.count++;
  return Code_AddCreationCodeSlot(codeIndex, kindFlag);
}
// Makes room for `more` slots past those taken, so that a room's instances are added
// without the table growing among them (nothing is done where it cannot grow so far: each
// add then grows it as it needs).
void Code_ReserveCreationCodes(int64_t more);
CCode* Code_GetCreationCode(int32_t slot);
int32_t Code_GetCreationCodeCount();
void Code_FreeCreationCodes();

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_ExecuteWithErrorReport(CInstance* self, CInstance* other, CCode* code, RValue* result,
                                 int flags);
bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, RValue* result,
                           int flags);

const uint8_t* DebugInfo_GetForCode(int32_t codeIndex);
VXObjectBase* VM_CreateLocalsObject(int32_t slotCount);
