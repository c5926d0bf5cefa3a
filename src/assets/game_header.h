// The header chunk (GEN8, older files GEN7 or GENL) and the first pass over the game
// data file, which runs before the window exists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GameImage;

struct GameHeader {
  const uint8_t* header = nullptr;  // chunk data inside the image
  uint32_t headerLength = 0;
  int version = 0;  // format version, byte 1
  uint8_t debugByte = 0;
  uint32_t gameId = 0;
  uint32_t idExtra[4] = {};
  int formatNumber = 800;  // 700 for GEN7 and GENL files
  bool format15 = false;   // newer code, function and variable lists
  bool codePresent = false;
  bool jsMode = false;  // flag bit 15
  bool steamMode = false;
  int32_t runtimeGeneration = 0;
  uint32_t windowWidth = 0, windowHeight = 0, flags = 0;
  std::string displayName = "Made with Kelvane: Studio";
  std::string configName;
  std::string gameName;
  std::string fileName;
  uint64_t value104 = 0;
  uint64_t featureFlags = ~0ull;
  uint32_t steamAppId = 0;
  uint32_t word124 = 0;
  uint32_t lastInstanceId = 0, lastTileId = 0;
  uint32_t integrityWords[7] = {};          // offsets 72 to 99
  uint64_t integrityValue = 0;              // 0 when the file has no integrity data
  const uint8_t* gameSpeedField = nullptr;  // null when the file has no game speed
  double gameSpeed = 0;
  std::vector<int32_t> roomOrder;
};
extern GameHeader g_GameHeader;

// The command line forces a window: bit 0 of the flags (full screen) is cleared.
extern bool g_GameHeaderWindowForced;

// Resets every field to its state before any file was read.
void GameHeader_Reset();

// The first pass: header, strings, code list and variable list. False when the file
// is damaged (the message has been logged).
bool Code_Load(uint8_t* image, uint32_t length);

// The header reader of the full walk.
bool GameHeader_Read(uint8_t* data, uint32_t length, const GameImage& image);

// After the walk has read the rooms: a first room order entry that names no room of the
// file is reported as damage of the header (the entry's position and the room's index). The
// later entries are checked where a room change reaches them.
void GameHeader_CheckRoomOrder(const uint8_t* image, uint32_t length);

// The data-file integrity test of the frame step: whether the header supplied its
// data, and whether the value derived from the header matches the one it stores.
bool GameData_HasIntegrityData();
bool GameData_IntegrityTest();
