// What the saved-game writer, the check pass and the loader share: the runner-globals
// section as read, and a reader that walks typed values and remembers the first failure.
#pragma once
#include <cstdint>
#include <string>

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

// Typed reads at the buffer's cursor (aligned as the buffer aligns them). After the first
// failed read (past the end, an unterminated text, a refused count) every read answers 0
// and ok() stays false.
class SaveStreamReader {
 public:
  explicit SaveStreamReader(IBuffer* buffer) : buffer_(buffer) {}
  int32_t S32();
  uint32_t U32();
  int32_t S16();
  float F32();
  double F64();
  std::string Text();
  // A count of items of at least minBytes each that the rest of the input can hold.
  bool Count(int32_t count, int64_t minBytes);
  bool Fail() { return ok_ = false; }
  bool ok() const { return ok_; }
  IBuffer* buffer() const { return buffer_; }

 private:
  double Number(int32_t type);
  IBuffer* buffer_;
  bool ok_ = true;
};

// The check pass of sections 3 to 5: each reads past its section (through the owning
// subsystem's check when it has one, else the stored layout) and changes nothing.
bool GameSave_CheckCameras(IBuffer* buffer);
bool GameSave_CheckRooms(IBuffer* buffer);
bool GameSave_CheckVirtualKeys(IBuffer* buffer);
