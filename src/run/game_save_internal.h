// What the saved-game writer, the check pass and the loader share: the runner-globals
// section as read, and a reader that walks typed values and remembers the first failure.
#pragma once
#include <cstdint>
#include <string>

#include "data/buffer_stream.h"

class IBuffer;

// Section 1 as read, not yet applied.
struct SavedRunnerGlobals {
  int32_t gameId = 0;
  int32_t room = -1;
  int32_t roomChangeRequest = -1;
  int32_t transitionKind = 0;
  int32_t score = 0;
  bool showScore = false;
  bool scoreFlag2 = false;
  std::string captionScore;
  int32_t lives = 0;
  bool showLives = false;
  std::string captionLives;
  double health = 0;
  bool showHealth = false;
  std::string captionHealth;
  int32_t cursorSprite = -1;
  int32_t stepCounter = 0;
  bool drawEvents = true;
};

void GameSave_WriteRunnerGlobals(IBuffer* buffer);
// False when the mark is not 852 or the section is cut short.
bool GameSave_ReadRunnerGlobals(IBuffer* buffer, SavedRunnerGlobals* out);
void GameSave_ApplyRunnerGlobals(const SavedRunnerGlobals& saved);

using SaveStreamReader = BufferValueReader;

// The check pass of sections 3 to 5: each reads past its section (through the owning
// subsystem's check when it has one, else the stored layout) and changes nothing.
bool GameSave_CheckCameras(IBuffer* buffer);
bool GameSave_CheckRooms(IBuffer* buffer);
bool GameSave_CheckVirtualKeys(IBuffer* buffer);
