// The message text that background audio threads collect for the audio tick.
#include "audio/ogg_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/mutex.h"

// Collects messages in one bounded text and writes them out on request. Append formats before
// taking the lock, so the lock covers only the joining; Flush empties the text under the same
// lock.
void OggLog::Append(const char* format, ...) {
  char line[kLineLimit + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (mutex) mutex->Lock();
  const size_t used = strlen(text);
  // With 2000 characters used, 47 still fit, so a 60-character message loses its last 13.
  const size_t room = (size_t)kCapacity - 1 - used;
  const size_t n = strnlen(line, sizeof line);
  const size_t take = n < room ? n : room;
  memcpy(text + used, line, take);
  text[used + take] = '\0';
  pending = true;
  if (mutex) mutex->Unlock();
}

void OggLog::Flush(int32_t index) {
  if (mutex) mutex->Lock();
  if (pending) {
    DebugConsole->Output("(%d): ", index);
    DebugConsole->Output("%s", text);
    text[0] = '\0';
    pending = false;
  }
  if (mutex) mutex->Unlock();
}
