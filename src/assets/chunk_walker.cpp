// The walk over a game data file's chunks: the reader table, the passes and the fault report.
#include "assets/chunk_walker.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "assets/chunk_tags.h"
#include "assets/code_tables.h"
#include "assets/compiled_code.h"
#include "assets/game_data_hooks.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/textures.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/printable_text.h"
#include "core/runtime_flags.h"

WalkState g_Walk;

namespace {

bool g_passFailed = false;
// The tag of the chunk being read, as the lines that name it write it, and the tag it was
// made from (a file of many chunks of one tag makes it once).
std::string g_currentChunk;
uint32_t g_currentChunkTag = 0;
// File offset of the current chunk's data, and the image being walked.
uint32_t g_currentChunkOffset = 0;
const uint8_t* g_walkImage = nullptr;
uint32_t g_walkLength = 0;
std::string g_firstFault;

// "chunk GEN8, offset 140: ..." (a fault with no chunk of its own names the container).
std::string FaultLine(const char* chunk, uint32_t offset, const char* message) {
  char line[640];
  snprintf(line, sizeof line, "chunk %s, offset %u: %s", chunk && *chunk ? chunk : "FORM", offset,
           message);
  return line;
}

// The first fault of the passes is kept for the refusal, which says it once; the later ones
// are only logged, unless `logLater` is off (a fault that has its own log line). The names
// and tags a line quotes are the file's bytes: they are written as printable text.
void NoteFault(const std::string& line, bool logLater = true) {
  if (g_firstFault.empty())
    g_firstFault = PrintableText(line);
  else if (logLater)
    OutputConsole->Output("Game file damaged: %s\n", PrintableText(line).c_str());
}

void Walk(const GameImage& image) {
  g_walkImage = image.data;
  g_walkLength = image.length;
}

// Reports a fault the walk itself finds (no chunk reader runs); with a null chunk, a fault
// of the file as a whole.
void WalkFault(const char* chunk, uint32_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void WalkFault(const char* chunk, uint32_t offset, const char* format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof(message), format, ap);
  va_end(ap);
  NoteFault(chunk ? FaultLine(chunk, offset, message) : std::string(message));
}

enum class Action {
  kExternal,  // read by another subsystem's registered reader
  kReader,    // read by this module
  kKeepList,  // GLOB, KVEN: a count and the code indices after it
  kNine,
  kNothing,
};

struct ChunkAction {
  uint32_t tag;
  Action action;
  ChunkReader reader;
};

bool HeaderOld(uint8_t* data, uint32_t length, const GameImage& image) {
  g_GameHeader.formatNumber = 700;
  return GameHeader_Read(data, length, image);
}

ChunkAction g_actions[] = {
    {ChunkTag("GEN8"), Action::kReader, GameHeader_Read},
    {ChunkTag("GEN7"), Action::kReader, HeaderOld},
    {ChunkTag("GENL"), Action::kReader, HeaderOld},
    {ChunkTag("OPTN"), Action::kExternal, nullptr},
    {ChunkTag("LANG"), Action::kExternal, nullptr},
    {ChunkTag("EXTN"), Action::kExternal, nullptr},
    {ChunkTag("SOND"), Action::kExternal, nullptr},
    {ChunkTag("AUDO"), Action::kExternal, nullptr},
    {ChunkTag("AGRP"), Action::kExternal, nullptr},
    {ChunkTag("SPRT"), Action::kExternal, nullptr},
    {ChunkTag("BGND"), Action::kExternal, nullptr},
    {ChunkTag("PATH"), Action::kExternal, nullptr},
    {ChunkTag("SCPT"), Action::kExternal, nullptr},
    {ChunkTag("SHDR"), Action::kExternal, nullptr},
    {ChunkTag("FONT"), Action::kExternal, nullptr},
    {ChunkTag("TMLN"), Action::kExternal, nullptr},
    {ChunkTag("OBJT"), Action::kExternal, nullptr},
    {ChunkTag("ACRV"), Action::kExternal, nullptr},
    {ChunkTag("SEQN"), Action::kExternal, nullptr},
    {ChunkTag("TAGS"), Action::kExternal, nullptr},
    {ChunkTag("ROOM"), Action::kExternal, nullptr},
    {ChunkTag("EMBI"), Action::kExternal, nullptr},
    {ChunkTag("TGIN"), Action::kExternal, nullptr},
    {ChunkTag("TXTR"), Action::kReader, TXTR_Load},
    {ChunkTag("CODE"), Action::kReader, CODE_Load},
    {ChunkTag("FUNC"), Action::kReader, FUNC_Load},
    {ChunkTag("GLOB"), Action::kKeepList, nullptr},
    {ChunkTag("KVEN"), Action::kKeepList, nullptr},
    {ChunkTag("TPAG"), Action::kReader, TPAG_Load},
    {ChunkTag("NINE"), Action::kNine, nullptr},
    {ChunkTag("DAFL"), Action::kNothing, nullptr},
    {ChunkTag("STRG"), Action::kNothing, nullptr},
    {ChunkTag("VARI"), Action::kNothing, nullptr},
    {ChunkTag("RASP"), Action::kNothing, nullptr},
    {ChunkTag("HELP"), Action::kNothing, nullptr},
    {ChunkTag("STAT"), Action::kNothing, nullptr},
    {ChunkTag("PSPS"), Action::kNothing, nullptr},
};

ChunkAction* FindAction(uint32_t tag) {
  for (auto& a : g_actions)
    if (a.tag == tag) return &a;
  return nullptr;
}

// GLOB and KVEN: a count and that many code indices.
void KeepList(uint32_t tag, uint8_t* data, uint32_t length) {
  ByteRange chunk{data, length};
  if (!chunk.Has(0, 4) || !chunk.Has(4, uint64_t(chunk.U32(0)) * 4)) {
    GameData_ReportDamage("its count is larger than the chunk");
    return;
  }
  if (tag == ChunkTag("GLOB")) {
    g_Walk.globalInitCount = chunk.U32(0);
    g_Walk.globalInitCodes = data + 4;
  } else {
    g_Walk.gameEndCount = chunk.U32(0);
    g_Walk.gameEndCodes = data + 4;
  }
}

void Dispatch(const ChunkHeader& h, uint8_t* data, const GameImage& image) {
  ChunkAction* a = FindAction(h.tag);
  if (!a) {
    DebugConsole->Output("unknown Chunk %s:%d\n", g_currentChunk.c_str(), int32_t(h.tag));
    NoteFault(FaultLine(g_currentChunk.c_str(), g_currentChunkOffset - 8,
                        "the chunk's tag is not one the runner knows"),
              false);
    g_Walk.result = false;
    return;
  }
  switch (a->action) {
    case Action::kExternal:
      if (h.tag == ChunkTag("AGRP") &&
          !(g_GameDataHooks.AudioSystemEnabled && g_GameDataHooks.AudioSystemEnabled()))
        return;
      if (!a->reader) {
        DebugConsole->Output("No reader for chunk %s yet, skipped\n", g_currentChunk.c_str());
        return;
      }
      a->reader(data, h.length, image);
      if (h.tag == ChunkTag("EMBI") && g_GameDataHooks.Particle_InitShapeTextures)
        g_GameDataHooks.Particle_InitShapeTextures();
      return;
    case Action::kReader:
      a->reader(data, h.length, image);
      return;
    case Action::kKeepList:
      KeepList(h.tag, data, h.length);
      return;
    case Action::kNine:
      DebugConsole->Output("Nine-slice resource type not handled yet\n");
      return;
    case Action::kNothing:
      return;
  }
}

}  // namespace

namespace {

void ReportDamage(uint32_t offset, const char* format, va_list ap) {
  char message[512];
  vsnprintf(message, sizeof(message), format, ap);
  NoteFault(FaultLine(g_currentChunk.c_str(), offset, message));
  g_passFailed = true;
}

}  // namespace

void GameData_ReportDamage(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  ReportDamage(g_currentChunkOffset, format, ap);
  va_end(ap);
}

void GameData_ReportDamageAt(const void* where, const char* format, ...) {
  auto* p = static_cast<const uint8_t*>(where);
  uint32_t offset = g_currentChunkOffset;
  if (g_walkImage && p >= g_walkImage && p <= g_walkImage + g_walkLength)
    offset = uint32_t(p - g_walkImage);
  va_list ap;
  va_start(ap, format);
  ReportDamage(offset, format, ap);
  va_end(ap);
}

void GameData_ReportFileFault(const char* message) {
  NoteFault(message);
  g_passFailed = true;
}

const char* GameData_FirstFault() {
  return g_firstFault.c_str();
}

const char* GameData_CurrentChunk() {
  return g_currentChunk.c_str();
}
void GameData_FailPass() {
  g_passFailed = true;
}
void GameData_BeginPass() {
  g_passFailed = false;
  g_currentChunk.clear();
  g_currentChunkOffset = 0;
  g_firstFault.clear();
}
bool GameData_PassFailed() {
  return g_passFailed;
}
void GameData_SetCurrentChunk(uint32_t tag) {
  if (tag == g_currentChunkTag && !g_currentChunk.empty()) return;
  // All four bytes, a NUL among them too.
  g_currentChunk = PrintableText(ChunkTagText(tag).text, 4);
  g_currentChunkTag = tag;
}

bool GameData_RegisterChunkReader(uint32_t tag, ChunkReader reader) {
  ChunkAction* a = FindAction(tag);
  if (!a || a->action != Action::kExternal) return false;
  a->reader = reader;
  return true;
}

namespace {

bool BeginsWithForm(const uint8_t* image, uint32_t length) {
  if (length < 4) return false;
  const uint32_t magic = LoadU32(image);
  return magic == ChunkTag("FORM") || magic == ChunkTag("MROF");
}

// A file that does not even begin like a container: said as what it is, not as a container
// with a bad field.
void NotAGameFile(const uint8_t* image, uint32_t length) {
  if (length < 4) {
    WalkFault(nullptr, 0, "it is not a game data file: it is %u byte%s long", length,
              length == 1 ? "" : "s");
    return;
  }
  WalkFault(nullptr, 0,
            "it is not a game data file: it begins with the bytes %02x %02x %02x %02x, not FORM",
            image[0], image[1], image[2], image[3]);
}

}  // namespace

bool GameData_CheckSizeWord(const uint8_t* image, uint32_t length) {
  const bool form = BeginsWithForm(image, length);
  if (length < 8) {
    if (form)
      WalkFault("FORM", 0, "%u bytes is too short for a FORM header", length);
    else
      NotAGameFile(image, length);
    return false;
  }
  const uint32_t size = LoadU32(image + 4);
  if (size == length - 8) return true;
  // Another tag is accepted when the size word fits; when it does not either, the file is
  // something else altogether.
  if (form)
    WalkFault("FORM", 4, "its size word says %u bytes follow the FORM header, but %u do", size,
              length - 8);
  else
    NotAGameFile(image, length);
  return false;
}

namespace {

// The faults of a chunk header, kept apart from the stepping that every chunk goes through.
[[gnu::cold, gnu::noinline]] void ChunkHeaderCutShort(const uint8_t* bytes, uint32_t pos,
                                                      uint32_t length) {
  g_currentChunk.clear();
  if (length - pos >= 4) GameData_SetCurrentChunk(LoadU32(bytes));
  WalkFault(g_currentChunk.empty() ? "FORM" : g_currentChunk.c_str(), pos,
            "the chunk header at offset %u is cut short", pos);
}
[[gnu::cold, gnu::noinline]] void ChunkPastTheEnd(const ChunkHeader& header, uint32_t pos,
                                                  uint32_t length) {
  GameData_SetCurrentChunk(header.tag);
  WalkFault(g_currentChunk.c_str(), pos + 4,
            "its length %u runs past the end of the file (%u bytes)", header.length, length);
}

// The chunk header at `pos` of a file of `length` bytes, from `bytes` (the file's bytes from
// `pos` on, min(8, length - pos) of them; none at the end). False at the end of the file, and
// with `damaged` set and the fault kept when the header is cut short or its chunk runs past
// the end.
inline bool StepChunk(const uint8_t* bytes, uint32_t pos, uint32_t length, ChunkHeader* header,
                      bool* damaged) {
  *damaged = false;
  if (pos >= length) return false;
  if (length - pos < 8) {
    ChunkHeaderCutShort(bytes, pos, length);
    *damaged = true;
    return false;
  }
  header->tag = LoadU32(bytes);
  header->length = LoadU32(bytes + 4);
  if (uint64_t(pos) + 8 + header->length > length) {
    ChunkPastTheEnd(*header, pos, length);
    *damaged = true;
    return false;
  }
  return true;
}

// Leaves no chunk current: later reports must not take their chunk or offsets from a check
// that read only headers.
void ForgetCurrentChunk() {
  g_walkImage = nullptr;
  g_walkLength = 0;
  g_currentChunk.clear();
  g_currentChunkOffset = 0;
}

bool IsHeaderTag(uint32_t tag) {
  return tag == ChunkTag("GEN8") || tag == ChunkTag("GEN7") || tag == ChunkTag("GENL");
}

// The walk refuses a chunk it does not know (an empty one is not looked up).
void UnknownChunk(uint32_t tag, uint32_t headerOffset) {
  GameData_SetCurrentChunk(tag);
  WalkFault(g_currentChunk.c_str(), headerOffset, "the chunk's tag is not one the runner knows");
}

}  // namespace

bool GameData_CheckHead(const uint8_t* head, uint32_t length) {
  if (!GameData_CheckSizeWord(head, length)) return false;
  if (length == 8) return true;  // no chunk: the first pass finds no header
  if (length >= 16) {
    for (int i = 8; i < 12; ++i) {
      if (head[i] < 0x20 || head[i] > 0x7e) {
        WalkFault(nullptr, 0,
                  "no GEN8 header chunk: the first chunk header, at offset 8, has no tag");
        return false;
      }
    }
  }
  // The first chunk's header: cut short, or a length past the end of the file. Only its eight
  // bytes are read, so `head` needs to hold no more.
  ChunkHeader h{};
  bool damaged = false;
  const bool stepped = StepChunk(head + 8, 8, length, &h, &damaged);
  ForgetCurrentChunk();
  if (!stepped) return false;
  // When the first chunk is one the walk refuses, the rest of the file does not change that.
  if (h.length != 0 && !FindAction(h.tag)) {
    UnknownChunk(h.tag, 8);
    ForgetCurrentChunk();
    return false;
  }
  return true;
}

bool GameData_CheckChunkHeaders(FileBytes& file, uint32_t length, bool* unreadable) {
  *unreadable = false;
  bool header = false, unknown = false, damaged = false;
  uint32_t unknownTag = 0, unknownAt = 0;
  ChunkHeader h{};
  uint32_t pos = 8;
  // The bytes of the header at a position: 8, or what is left of the file there.
  const auto headerBytes = [length](uint32_t at) { return length - at < 8 ? length - at : 8; };
  while (pos < length) {
    uint32_t available = 0;
    const uint8_t* bytes = file.At(pos, headerBytes(pos), &available);
    if (!bytes) {
      *unreadable = true;
      ForgetCurrentChunk();
      return false;
    }
    // Every header that lies in the bytes read, before asking for more.
    const uint32_t start = pos;
    bool stepped = true;
    while (pos < length && (pos - start) + headerBytes(pos) <= available) {
      stepped = StepChunk(bytes + (pos - start), pos, length, &h, &damaged);
      if (!stepped) break;
      if (h.length != 0) {
        if (IsHeaderTag(h.tag)) {
          header = true;
        } else if (!unknown && !FindAction(h.tag)) {
          unknown = true;
          unknownTag = h.tag;
          unknownAt = pos;
        }
      }
      pos += 8 + h.length;
    }
    if (!stepped) break;
  }
  ForgetCurrentChunk();
  // In the order the passes would find them: the first pass steps over every chunk and
  // looks for the header, the walk then refuses the tags it does not know.
  if (damaged) return false;
  if (!header) {
    GameData_ReportFileFault("no GEN8 header chunk");
    return false;
  }
  if (unknown) {
    UnknownChunk(unknownTag, unknownAt);
    ForgetCurrentChunk();
    return false;
  }
  return true;
}

bool GameData_NextChunk(const GameImage& image, uint32_t* position, ChunkHeader* header,
                        uint8_t** data, bool* damaged) {
  Walk(image);
  const uint32_t pos = *position;
  if (!StepChunk(pos < image.length ? image.data + pos : nullptr, pos, image.length, header,
                 damaged))
    return false;
  GameData_SetCurrentChunk(header->tag);
  g_currentChunkOffset = pos + 8;
  *data = image.data + pos + 8;
  *position = pos + 8 + header->length;
  return true;
}

bool GameData_WalkChunks(uint8_t* image, uint32_t length) {
  TraceConsole->Output("initialise everything!\n");
  GameData_BeginPass();
  g_Walk = WalkState{};
  g_Walk.result = true;
  Textures_Reset();
  for (auto* init : g_GameDataHooks.InitAssetTable)
    if (init) init();
  if (g_NewerRuntime && g_GameDataHooks.ResetCameras) g_GameDataHooks.ResetCameras();

  GameData_RegisterCompiledVariables();
  if (g_GameDataHooks.BeginWalkObjects) {
    const int globals = g_GameVariables.globalCount;
    const int instances = g_GameVariables.instanceCount;
    g_GameDataHooks.BeginWalkObjects(globals, instances);
  }
  if (!image) return false;

  if (GameData_CheckSizeWord(image, length)) {
    GameImage file;
    file.data = image;
    file.length = length;
    uint32_t pos = 8;
    ChunkHeader h;
    uint8_t* data;
    bool damaged = false;
    while (GameData_NextChunk(file, &pos, &h, &data, &damaged)) {
      TraceConsole->Output("Process Chunk: %s   %d\n", g_currentChunk.c_str(), int(h.length));
      if (h.length != 0) Dispatch(h, data, file);
    }
    if (damaged)
      g_passFailed = true;
    else
      GameHeader_CheckRoomOrder(image, length);
    g_currentChunk.clear();
  } else {
    g_passFailed = true;
  }

  if (g_GameHeader.jsMode && g_GameDataHooks.JS_CreateResourceObject)
    g_GameDataHooks.JS_CreateResourceObject();
  if (!g_passFailed && !GameData_BindCompiledCode()) g_passFailed = true;
  Call(g_GameDataHooks.EndWalkObjects);
  if (g_passFailed) g_Walk.result = false;
  return g_Walk.result;
}

bool LoadGameData() {
  TraceConsole->Output("LoadGameData()\n");
  return GameData_WalkChunks(g_pGameFileImage, g_GameFileLength);
}
