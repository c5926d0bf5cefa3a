// The header chunk: the game's identity, window, speed and flags, and the first pass.
#include "assets/game_header.h"
#include "vm/interp.h"

#include <cmath>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_data_hooks.h"
#include "assets/game_file.h"
#include "assets/game_image.h"
#include "assets/integrity.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/runtime_flags.h"

GameHeader g_GameHeader;
bool g_GameHeaderWindowForced = false;

namespace {

constexpr uint32_t kFlagFullScreen = 0x1;
constexpr uint32_t kFlagSteam = 0x1000;
constexpr uint32_t kFlagJsMode = 0x8000;

// Offset of the room order count, which is also where the version's fixed fields end.
uint32_t RoomOrderOffset(int version) {
  if (version < 8) return 36;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

// Bytes the fixed fields of a version occupy; the fields of every version reach at
// least past the runtime generation word at 44.
uint32_t FixedFieldsEnd(int version) {
  const uint32_t end = RoomOrderOffset(version);
  return end < 48 ? 48 : end;
}

bool CheckFixedFields(uint32_t length, int version) {
  if (length >= FixedFieldsEnd(version)) return true;
  GameData_ReportDamage("%u bytes are too few for a version %d header", length, version);
  return false;
}

bool CopyString(const GameImage& image, uint32_t offset, const char* what, std::string* out,
                const char* fallback) {
  const char* s;
  if (!image.String(offset, &s)) {
    GameData_ReportDamage("the %s at offset %u lies outside the file", what, offset);
    return false;
  }
  if (s)
    *out = s;
  else if (fallback)
    *out = fallback;
  return true;
}

uint32_t WindowFlags(uint32_t flags) {
  return g_GameHeaderWindowForced ? (flags & ~kFlagFullScreen) : flags;
}

// The header fields the window and the built-in registration need.
void ReadHeaderFirstPass(uint8_t* data, uint32_t length, const GameImage& image) {
  GameHeader& g = g_GameHeader;
  ByteRange h{data, length};
  if (length < 2) {
    GameData_ReportDamage("the header is %u byte%s long", length, length == 1 ? "" : "s");
    return;
  }
  const int version = data[1];
  if (!CheckFixedFields(length, version)) return;
  g.header = data;
  g.headerLength = length;
  g.version = version;
  g.debugByte = data[0];
  if (!CopyString(image, h.U32(8), "configuration name", &g.configName, "Default")) return;
  if (!CopyString(image, h.U32(40), "game name", &g.gameName, "")) return;
  if (!CopyString(image, h.U32(4), "game file name", &g.fileName, "")) return;
  g.gameId = h.U32(20);
  if (version >= 8 && (h.U32(68) & kFlagSteam)) g.steamMode = true;
  if (version >= 10 && h.U32(100) != 0 &&
      !CopyString(image, h.U32(100), "display name", &g.displayName, nullptr))
    return;
  if (version >= 11) g.value104 = LoadU64(data + 104);
  g.featureFlags = version >= 12 ? LoadU64(data + 112) : ~0ull;
  if (version >= 13) g.steamAppId = h.U32(120);
  if (version >= 14) g.word124 = h.U32(124);
  if (version >= 8) {
    g.windowWidth = h.U32(60);
    g.windowHeight = h.U32(64);
    g.flags = WindowFlags(h.U32(68));
    g.jsMode = (g.flags & kFlagJsMode) != 0;
  }
  // The interpreter's struct rules (unset values pushed, arguments objects in the locals)
  // follow the same header flag.
  g_VMStructRuntime = g.jsMode;
  g.format15 = version >= 15;
  g.formatNumber = 800;
  g.runtimeGeneration = h.I32(44);
  TraceConsole->Output("InitKVLFunctions\n");
  g_NewerRuntime = g.runtimeGeneration >= 2;
  Call(g_GameDataHooks.InitKVLFunctions);
}

}  // namespace

void GameHeader_Reset() {
  g_GameHeader = GameHeader{};
  g_VMStructRuntime = false;
}

bool Code_Load(uint8_t* image, uint32_t length) {
  GameData_BeginPass();
  GameHeader_Reset();
  CodeTables_Reset();
  g_NewerRuntime = false;  // until this file's header says otherwise
  GameFile_SetImageBounds(image, image ? length : 0);
  if (!image) return false;
  // The game file reader has checked the head of a file it read; an image handed over in
  // memory is judged the same way.
  if (!GameData_CheckHead(image, length)) {
    GameData_FailPass();
    return false;
  }
  GameImage file;
  file.data = image;
  file.length = length;
  uint32_t pos = 8;
  ChunkHeader h;
  uint8_t* data;
  bool damaged = false;
  while (GameData_NextChunk(file, &pos, &h, &data, &damaged)) {
    if (h.length == 0) continue;
    switch (h.tag) {
      case ChunkTag("STRG"):
        TraceConsole->Output("ID_STRG\n");
        STRG_Load(data, h.length, file);
        break;
      case ChunkTag("GEN7"):
      case ChunkTag("GEN8"):
      case ChunkTag("GENL"):
        TraceConsole->Output("Get Header Information\n");
        ReadHeaderFirstPass(data, h.length, file);
        break;
      case ChunkTag("CODE"):
        TraceConsole->Output("Code_Load()\n");
        g_GameHeader.codePresent = true;
        Code_ReadEntries(data, h.length, file);
        break;
      case ChunkTag("VARI"):
        TraceConsole->Output("VARI_Load()\n");
        VARI_Load(data, h.length, file);
        g_GameVariables.chunk = data;
        g_GameVariables.chunkWords = h.length / 4;
        break;
      default:
        break;
    }
  }
  if (damaged) GameData_FailPass();
  // Without a header nothing of the game is known (not even its window): a file of
  // chunks that holds none is refused here rather than run as an empty game.
  if (!GameData_PassFailed() && !g_GameHeader.header)
    GameData_ReportFileFault("no GEN8 header chunk");
  return !GameData_PassFailed();
}

bool GameHeader_Read(uint8_t* data, uint32_t length, const GameImage& image) {
  GameHeader& g = g_GameHeader;
  ByteRange h{data, length};
  // The integrity data belongs to the header read now: a second or damaged header
  // must not leave the test pointing into another, longer one.
  g.integrityValue = 0;
  g.gameSpeedField = nullptr;
  g.gameSpeed = 0;
  if (length < 2) {
    GameData_ReportDamage("the header is %u byte%s long", length, length == 1 ? "" : "s");
    return true;
  }
  const int version = data[1];
  if (!CheckFixedFields(length, version)) return true;
  g.header = data;
  g.headerLength = length;
  g.version = version;
  g.gameId = h.U32(20);
  for (int i = 0; i < 4; ++i) g.idExtra[i] = h.U32(24 + 4 * i);
  g.lastInstanceId = h.U32(12);
  g.lastTileId = h.U32(16);
  Call(g_GameDataHooks.Room_SetLastInstanceId, int(g.lastInstanceId));
  Call(g_GameDataHooks.Room_SetLastTileId, int(g.lastTileId));
  if (version >= 8) {
    g.windowWidth = h.U32(60);
    g.windowHeight = h.U32(64);
    g.flags = WindowFlags(h.U32(68));
    for (int i = 0; i < 7; ++i) g.integrityWords[i] = h.U32(72 + 4 * i);
  }

  const uint32_t countAt = RoomOrderOffset(version);
  if (!h.Has(countAt, 4) || !h.Has(countAt + 4, uint64_t(h.U32(countAt)) * 4)) {
    GameData_ReportDamageAt(data + (h.Has(countAt, 0) ? countAt : length),
                            "the room order count is larger than the header");
    return true;
  }
  const uint32_t rooms = h.U32(countAt);
  g.roomOrder.assign(rooms, 0);
  for (uint32_t i = 0; i < rooms; ++i) g.roomOrder[i] = h.I32(countAt + 4 + 4 * i);
  const uint32_t roomOrderEnd = countAt + 4 + 4 * rooms;

  if (g.jsMode && g_GameDataHooks.JS_InitGlobalEnvironment)
    g_GameDataHooks.JS_InitGlobalEnvironment();

  if (version >= 14 && g_NewerRuntime) {
    if (!h.Has(roomOrderEnd, kIntegrityTrailerSize + 4)) {
      GameData_ReportDamage("the header ends before its game speed");
      return true;
    }
    g.integrityValue = GameData_IntegrityValue(data, roomOrderEnd);
    g.gameSpeedField = data + roomOrderEnd + kIntegrityTrailerSize;
    g.gameSpeed = LoadF32(g.gameSpeedField);
    if (!std::isfinite(g.gameSpeed)) {
      GameData_ReportDamageAt(g.gameSpeedField,
                              "the header's game speed is %g, not a finite number", g.gameSpeed);
      g.gameSpeed = 0;
      return true;
    }
    Call(g_GameDataHooks.SetGameSpeed, g.gameSpeed);
  }
  return true;
}

void GameHeader_CheckRoomOrder(const uint8_t* image, uint32_t length) {
  const GameHeader& g = g_GameHeader;
  // Only a header this image holds: the one its walk read.
  if (!g.header || g.header < image + 16 || g.header > image + length) return;
  if (g.roomOrder.empty()) return;
  // The game starts in the first room without asking whether it exists: entering a room the
  // file does not hold would make a live room of an index the table does not have. A later
  // entry is reached only through a room change, which refuses a room that does not exist.
  const int32_t room = g.roomOrder.front();
  if (Room_Exists(room)) return;
  GameData_SetCurrentChunk(LoadU32(g.header - 8));
  const int32_t rooms = Room_GetCount();
  GameData_ReportDamageAt(g.header + RoomOrderOffset(g.version) + 4,
                          "room order entry 0 names room %d, which the file does not hold "
                          "(it holds %d room%s)",
                          room, rooms, rooms == 1 ? "" : "s");
}

bool GameData_HasIntegrityData() {
  const GameHeader& g = g_GameHeader;
  const ByteRange h{const_cast<uint8_t*>(g.header), g.headerLength};
  // The stored value lies inside the header the value was derived from.
  return g.gameSpeedField != nullptr && g.header && h.Has(kIntegrityStoredOffset, 8);
}

bool GameData_IntegrityTest() {
  if (!GameData_HasIntegrityData()) return true;
  return g_GameHeader.integrityValue == LoadU64(g_GameHeader.header + kIntegrityStoredOffset);
}
