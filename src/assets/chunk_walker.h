// The walk over the chunks of a game data file and its dispatch table. The readers of
// later subsystems register themselves here; the walk hands each chunk to the reader of
// the subsystem that owns its data.
//
// Start-up order: GameData_SetCompiledCode (the program's tables), GameData_ReadGameFile
// (the whole file into memory), Code_Load (first pass: header, strings, code list,
// variables; registers the built-ins through InitKVLFunctions), and later LoadGameData
// (the full walk). Both passes answer false for a damaged file.
#pragma once
#include <cstdint>

struct GameImage;

// A chunk reader: the chunk data, its length and the whole image (whose length bounds
// every offset the reader follows). The walk does not use the answer; a reader that
// finds the chunk damaged says so through GameData_ReportDamage.
using ChunkReader = bool (*)(uint8_t* data, uint32_t length, const GameImage& image);

struct ChunkHeader {
  uint32_t tag;
  uint32_t length;
};

// Registers the reader of a chunk whose data belongs to another subsystem (OPTN, LANG,
// EXTN, SOND, AUDO, AGRP, SPRT, BGND, PATH, SCPT, SHDR, FONT, TMLN, OBJT, ACRV, SEQN,
// TAGS, ROOM, EMBI, TGIN). False for a tag that has no such slot. Null unregisters.
bool GameData_RegisterChunkReader(uint32_t tag, ChunkReader reader);

// The full walk. False when the image is null, damaged, or holds a chunk with an
// unrecognised tag.
bool GameData_WalkChunks(uint8_t* image, uint32_t length);
// Walks the image read by GameData_ReadGameFile.
bool LoadGameData();

// Reports damage in the chunk being read: logs the message with the chunk's tag and
// makes the pass that reads it fail. The first fault of a pass is kept (see below) with
// the file offset of the chunk's data.
void GameData_ReportDamage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a fault at a known place of the image (`where` points into it: the field
// found wrong), whose file offset is kept instead of the chunk's.
void GameData_ReportDamageAt(const void* where, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Reports what is wrong with the file as a whole (no chunk holds the fault, such as a
// missing chunk): kept as the first fault as it is, and the pass fails.
void GameData_ReportFileFault(const char* message);

// The first fault found since the last GameData_BeginPass, as one line naming the chunk,
// the file offset and what was wrong ("chunk GEN8, offset 140: ..."); empty when the
// passes found none.
const char* GameData_FirstFault();
// Tag text of the chunk being read, for messages.
const char* GameData_CurrentChunk();

// Steps to the next chunk header of a pass over the image. Answers false at the end;
// `damaged` is set when the chunk list is cut short or a chunk runs past the file.
bool GameData_NextChunk(const GameImage& image, uint32_t* position, ChunkHeader* header,
                        uint8_t** data, bool* damaged);
// The size test of both passes: the word at offset 4 equals the length less 8. When it
// does not, the fault is kept (as a container's bad size word, or, for a file that does
// not begin with FORM either, as a file that is no game data file).
bool GameData_CheckSizeWord(const uint8_t* image, uint32_t length);
// What the container's first bytes decide about a file of `length` bytes, of which `head`
// holds the first min(length, 16): the size test, and the first chunk's header (a tag of
// printable characters, that the walk knows when the chunk is not empty, and a length inside
// the file). False with the fault kept; the file cannot load, whatever the rest holds.
bool GameData_CheckHead(const uint8_t* head, uint32_t length);

// The bytes of a file not yet in memory, read where they are asked for.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  // The bytes at `offset` (inside the file), at least `count` of them, with how many follow
  // there in `available`; null when they cannot be read.
  virtual const uint8_t* At(uint32_t offset, uint32_t count, uint32_t* available) = 0;
};
// What the chunk headers decide about a file of `length` bytes whose head passed
// GameData_CheckHead, before the file is read whole: each header is read from the file (its
// tag, and a length that keeps the chunk inside the file), and a file the passes would refuse
// for its headers alone (a header cut short, a chunk past the end, no header chunk, a chunk
// of a tag the walk does not know) is refused: false with the fault kept. False with
// `unreadable` set, and no fault, when the file could not be read for its headers.
bool GameData_CheckChunkHeaders(FileBytes& file, uint32_t length, bool* unreadable);

// What the walk keeps for other readers.
struct WalkState {
  bool result;
  uint32_t globalInitCount;  // GLOB
  const uint8_t* globalInitCodes;
  uint32_t gameEndCount;  // KVEN
  const uint8_t* gameEndCodes;
  uint8_t* texturePages;  // TPAG chunk data (count, item offsets)
  uint32_t texturePagesLength;
};
extern WalkState g_Walk;

// Marks the current pass as failed (used by the passes themselves).
void GameData_FailPass();
// Starts a pass: clears the failure mark. Answers the mark at the end of a pass.
void GameData_BeginPass();
bool GameData_PassFailed();
void GameData_SetCurrentChunk(uint32_t tag);
