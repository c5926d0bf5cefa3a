// The global-variable section of a saved game read in two steps, so that a game load
// can check its whole stream before it changes anything.
#pragma once
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class IValueStream;

// One section as read, not yet applied.
struct SavedGlobals {
  std::vector<RValue> values;  // global i's value (id 100000 + i)
  std::vector<uint8_t> flags;  // the global-reference flags
};

// Reads the section without changing anything. Raises "Save game format has changed"
// when the stored global count is not the game's; false when the input is truncated or
// holds a count the rest cannot hold.
bool Variable_ReadSavedGlobals(IValueStream* buffer, SavedGlobals* out);
// Stores what was read into the globals and the flags (none stored: no flag array).
void Variable_ApplySavedGlobals(SavedGlobals* saved);
