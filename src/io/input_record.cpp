// "-record" and "-playback": every step's input written to a file, or read back from one
// in place of the window's messages. The record is raw little-endian, one per step.
#include <bit>
#include <cstring>

#include "core/console.h"
#include "io/input.h"
#include "run/command_line.h"

namespace {

FILE* g_recordFile = nullptr;
bool g_recording = false;
bool g_playingBack = false;

// Copies the fields of one step in the file's order. Write direction: state → bytes.
template <bool kWrite>
class RecordWalk {
 public:
  explicit RecordWalk(uint8_t* bytes) : at_(bytes) {}
  template <typename T>
  void Field(T& field) {
    if constexpr (kWrite)
      memcpy(at_, &field, sizeof field);
    else
      memcpy(&field, at_, sizeof field);
    at_ += sizeof field;
  }
  uint8_t* at() const { return at_; }

 private:
  uint8_t* at_;
};

template <bool kWrite, typename State>
void WalkRecord(State& s, uint8_t* bytes) {
  static_assert(std::endian::native == std::endian::little, "the record is little-endian");
  RecordWalk<kWrite> w(bytes);
  w.Field(s.lastChar);
  w.Field(s.keyboardString);
  w.Field(s.lastKey);
  w.Field(s.currentKey);
  w.Field(s.down);
  w.Field(s.released);
  w.Field(s.pressed);
  w.Field(s.lastButton);
  w.Field(s.heldButton);
  w.Field(s.mouseDown);
  w.Field(s.mouseReleased);
  w.Field(s.mousePressed);
  w.Field(s.wheelUp);
  w.Field(s.wheelDown);
  w.Field(s.cursorX);
  w.Field(s.cursorY);
  w.Field(s.mouseX);
  w.Field(s.mouseY);
  (void)w;
}

}  // namespace

void IO_EncodeRecord(const InputState& state, uint8_t out[kInputRecordSize]) {
  InputState copy = state;
  WalkRecord<true>(copy, out);
}

void IO_DecodeRecord(const uint8_t in[kInputRecordSize], InputState* state) {
  uint8_t bytes[kInputRecordSize];
  memcpy(bytes, in, sizeof bytes);
  WalkRecord<false>(*state, bytes);
  // The count is not recorded: the terminator tells it, within the string's room.
  state->keyboardString[kKeyboardStringCapacity] = 0;
  state->keyboardStringCount = UTF32_StrLen(state->keyboardString);
}

FILE* IO_RecordFile() {
  return g_recordFile;
}
// Playback stays on when its file ends or could not be opened: the state then stops
// changing rather than mixing in live input.
bool IO_IsPlayingBack() {
  return g_playingBack;
}
bool IO_IsRecording() {
  return g_recording && g_recordFile;
}

void IO_InputRecord_Close() {
  if (g_recordFile) fclose(g_recordFile);
  g_recordFile = nullptr;
  g_recording = g_playingBack = false;
}

void IO_InputRecord_Open() {
  g_recording = g_InputRecording;
  g_playingBack = g_InputPlayback;
  if (!(g_recording || g_playingBack) || !g_InputRecordFile || !*g_InputRecordFile) return;
  if (g_playingBack) g_recording = false;
  if (g_recordFile) fclose(g_recordFile);
  g_recordFile = fopen(g_InputRecordFile, g_playingBack ? "rb" : "w+b");
  if (!g_recordFile) {
    fprintf(stderr, "%s: cannot open \"%s\" for input %s\n",
            g_playingBack ? "-playback" : "-record", g_InputRecordFile,
            g_playingBack ? "playback" : "recording");
    return;
  }
  setvbuf(g_recordFile, nullptr, _IONBF, 0);
}

void IO_InputRecord_Step() {
  if (!g_recordFile) return;
  uint8_t bytes[kInputRecordSize];
  if (g_playingBack) {
    if (feof(g_recordFile)) return;
    const size_t got = fread(bytes, 1, sizeof bytes, g_recordFile);
    if (got != sizeof bytes) {
      // A file that ends inside a record: the part is ignored and the state stays.
      if (got != 0)
        fprintf(stderr,
                "-playback: \"%s\" ends inside a step record (%zu of %d bytes); playback stops\n",
                g_InputRecordFile, got, kInputRecordSize);
      fclose(g_recordFile);
      g_recordFile = nullptr;
      return;
    }
    IO_DecodeRecord(bytes, &g_IOState);
    g_IOState.deviceMouseX[0] = g_IOState.mouseX;
    g_IOState.deviceMouseY[0] = g_IOState.mouseY;
    return;
  }
  if (!g_recording) return;
  IO_EncodeRecord(g_IOState, bytes);
  if (fwrite(bytes, 1, sizeof bytes, g_recordFile) != sizeof bytes) {
    fprintf(stderr, "-record: writing \"%s\" failed; recording stops\n", g_InputRecordFile);
    fclose(g_recordFile);
    g_recordFile = nullptr;
    return;
  }
  fflush(g_recordFile);
}
