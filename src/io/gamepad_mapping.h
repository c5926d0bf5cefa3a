// The gamepad mapping database: per controller model (its product GUID) and platform,
// which raw button, axis or hat is the "a" button, the left stick's x and so on, in the
// mapping-line format of SDL's game controller database.
#pragma once
#include <cstdint>

// The platform the mapping entries and look-ups use: the devices' GUIDs are SDL's GUIDs
// of devices on this system (the Linux number of the operating-system types).
constexpr int32_t kGamepadMappingPlatform = 6;

enum GamepadMappingKind : int32_t {
  kMappingNone = 0,
  kMappingAxis = 1,
  kMappingButton = 2,
  kMappingHat = 3,
};

// The 21 slots of an entry, in the order of the text form and the mapped layout.
constexpr int kGamepadMappingSlots = 21;
extern const char* const kGamepadMappingKeys[kGamepadMappingSlots];

struct GamepadMappingSlot {
  int32_t kind = kMappingNone;
  int32_t index = -1;
  int32_t hatMask = -1;
  int32_t modifiers = 0;  // 1 "+", 2 "-", 4 "~": recorded, not used
};

struct GamepadMapping {
  GamepadMapping(const char* guid, const char* name);
  ~GamepadMapping();
  GamepadMapping(const GamepadMapping&) = delete;
  GamepadMapping& operator=(const GamepadMapping&) = delete;

  GamepadMapping* next = nullptr;
  char* guid;
  char* name;
  int32_t platform = kGamepadMappingPlatform;
  bool inDatabase = false;
  GamepadMappingSlot slots[kGamepadMappingSlots];
};

// One line to a new entry (not in the database); null for a line with fewer than two
// commas.
GamepadMapping* GamepadMapping_ParseLine(const char* text);
// Parses one value ("b3", "a2", "-a2", "a2~", "h0.4") into the slot; false (with a line
// on the output console) for a value it does not understand, the slot unchanged.
bool GamepadMapping_ParseValue(const char* value, GamepadMappingSlot* slot);
// Every line of the text into the database, each in front of the earlier ones: the
// number added. Lines starting with "#" are comments.
int32_t GamepadMapping_ParseText(const char* bytes, int32_t length);
// The file from the save area, else from beside the game file: the number added.
int32_t GamepadMapping_LoadFile(const char* name);
// Adds an entry in front of the database, which then owns it.
void GamepadMapping_Add(GamepadMapping* entry);
// The newest entry for the 16-byte product GUID on the mapping platform; null when none.
GamepadMapping* GamepadMapping_Find(const uint8_t* guid);
// The GUID as 32 lower-case hex digits, bytes in memory order (33 bytes with the NUL).
void GamepadMapping_FormatGUID(const uint8_t* guid, char* out);
// The entry as one mapping line; a new memory-manager text the caller frees.
char* GamepadMapping_ToString(const GamepadMapping* entry);
// The newest entry (front of the list), or null.
GamepadMapping* GamepadMapping_First();
// The built-in lines, "gamecontrollerdb.txt" and "SDL_GAMECONTROLLERCONFIG", in that order.
void GamepadMapping_LoadStartupSources();
extern const char* const kGamepadBuiltinMappings;
// Frees every entry of the database (shutdown, tests).
void GamepadMapping_FreeAll();
