// The game data the debugger asks for and the debug information file beside the game.
#pragma once
#include <cstdint>
#include <vector>

class CCode;
class IBuffer;
struct vxSocket;

// The debug information file as read, and what its chunks give: the instance
// creation-code names of its instance table, the debug records (code index -> entry
// number -> record offset, an offset of 0 for an entry whose record is not whole inside
// the file) and the source text of each code index. Null texts name nothing; texts point
// into the bytes.
struct DebugInfoFile {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  std::vector<const char*> instanceNames;
  std::vector<int32_t> entryNumbers;
  std::vector<uint32_t> entryOffsets;
  std::vector<const char*> sources;
};
extern DebugInfoFile g_DebugInfoFile;
// The source text the debug information file gives the code, null when none.
const char* Debug_SourceOfCode(CCode* code);

// Code addresses travel as the link's id of the byte code (bit 63 set, the id in bits 32
// to 62) plus a byte offset, so that the debugger can add an instruction's offset to the
// address it was sent, as breakpoints do.
uint64_t Debug_CodeAddressOf(const uint8_t* byteCode, uint32_t offset);
// The code word a breakpoint's address names: for one of the link's code addresses its
// byte code plus the offset (null when the id names nothing); any other value as it is.
// Either is to be checked as an instruction of loaded byte code before use.
uint32_t* Debug_CodeWordOfAddress(uint64_t address);

void Debug_SendGameData(vxSocket* connection, IBuffer* reply);
void Debug_SendVXDebug(vxSocket* connection, IBuffer* reply);
void Debug_WriteCodeList(IBuffer* reply);
void Debug_WriteObjects(IBuffer* reply);
void Debug_WriteScripts(IBuffer* reply);
void Debug_WriteFunctions(IBuffer* reply);
void Debug_WriteRooms(IBuffer* reply);
void Debug_WriteTimeLines(IBuffer* reply);
// A text cut to 255 bytes and its zero byte.
void Debug_WriteShortString(IBuffer* reply, const char* text);
// Reads "<game file without extension>.vxdebug" when it exists (RunnerLoadGame).
void Debug_LoadDebugInfo(const char* gameFilePath);
void Debug_FreeDebugInfo();
// Walks the file's chunks (INST, DBGI and SCPT), every length and offset bounded by the
// file's size, into `out`'s lists; false when damaged (what was found before the damage is
// kept).
bool Debug_ParseDebugInfo(const uint8_t* bytes, int32_t size, DebugInfoFile* out);
