// What the loader keeps of the string, code, variable and function chunks. The code
// itself is compiled into the program; these lists name it, and the byte code inside
// the CODE chunk is only rewritten in place for old formats, never run here.
#pragma once
#include <cstdint>
#include <vector>

struct GameImage;

// STRG: count, then offsets of {u32 length, characters, NUL}.
struct GameString {
  const char* text;
  uint32_t length;
};
struct GameStrings {
  uint32_t count = 0;
  const uint8_t* offsets = nullptr;
  std::vector<GameString> entries;
};
extern GameStrings g_GameStrings;
// The text of string number `index`, or null outside the list.
const char* GameFile_String(int index);

// CODE: one record per code entry, in code-index order.
struct CodeEntry {
  const uint8_t* entry;  // the entry inside the image
  const char* name;
  uint32_t length;        // byte-code length in bytes
  uint8_t* code;          // the byte code inside the image
  uint16_t localCount;    // format 15 and later, else 0
  uint16_t argumentWord;  // argument count in the low 13 bits, flags in the top 3
  uint32_t sharedStart;   // format 15 and later: start inside byte code shared with others
};
extern std::vector<CodeEntry> g_CodeEntries;
// The CODE chunk's data: the only place the use chains may rewrite.
struct ByteRange;
extern ByteRange g_CodeChunk;

// VARI.
struct VariableEntry {
  const char* name;
  int32_t scope;
  int32_t index;
  uint32_t uses;
  uint32_t firstUse;
  int32_t id;  // the id the registry gave it
};
struct GameVariables {
  int32_t globalCount = 0, instanceCount = 0, localCount = 0;
  const uint8_t* chunk = nullptr;
  uint32_t chunkWords = 0;
  std::vector<VariableEntry> entries;
};
extern GameVariables g_GameVariables;

// FUNC.
struct FunctionEntry {
  const char* name;
  uint32_t uses;
  uint32_t firstUse;
  int32_t index;  // the function index it resolved to
};
extern std::vector<FunctionEntry> g_GameFunctions;

// The code-locals list after the FUNC entries (format 15 and later).
struct CodeLocalsRecord {
  const char* codeName;
  int32_t localCount;
  std::vector<int32_t> localIndices;
  std::vector<const char*> localNames;
};
extern std::vector<CodeLocalsRecord> g_CodeLocals;

// Clears every list above.
void CodeTables_Reset();

// Reads the code entry list of a CODE chunk into g_CodeEntries. False on damage.
bool Code_ReadEntries(uint8_t* data, uint32_t length, const GameImage& image);
// The readers of the walk and of the first pass.
bool CODE_Load(uint8_t* data, uint32_t length, const GameImage& image);
bool FUNC_Load(uint8_t* data, uint32_t length, const GameImage& image);
bool VARI_Load(uint8_t* data, uint32_t length, const GameImage& image);
bool STRG_Load(uint8_t* data, uint32_t length, const GameImage& image);

// Byte-code helpers shared with the interpreter's tools.
// Operand bytes that follow an instruction word.
int VM_OperandSize(uint32_t instruction);
// The instruction word of an old-format program in the newer opcode numbering.
uint32_t VM_UpgradeOldInstruction(uint32_t instruction);
