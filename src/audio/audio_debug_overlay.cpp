// The audio debug overlay: the table of sources drawn over the frame.
#include "audio/audio_debug_overlay.h"

#include <cstdarg>
#include <cstdio>

#include "audio/al/al_lock.h"
#include "audio/al/al_types.h"
#include "audio/audio_manager.h"
#include "audio/ogg_audio.h"
#include "core/hook.h"
#include "run/misc_builtins.h"

using namespace kval;

// Draws a table of the audio sources in immediate mode: nothing is kept between calls, and each
// row is rebuilt from the live source records under the context lock. Drawing goes through the
// function pointers in this object, which may be null: drawing calls then do nothing and
// measurements fall back to a default. Audio_SetDebug writes the flag word that selects the
// overlay, while the sync-group panel is handed over to the Ogg engine.
AudioOverlayOps g_AudioOverlayOps;

namespace {

constexpr uint32_t kOutline = 0x0FF00000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPausedColour = 0xFF00FFFFu;
constexpr uint32_t kStoppedColour = 0xFF0000FFu;
constexpr uint32_t kMarkerColour = 0xFFFF0000u;

void Text(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Text(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!g_AudioOverlayOps.drawTextOutlined) return;
  char text[256];
  va_list args;
  va_start(args, format);
  // Bounded to the buffer, so longer text is cut at 255 characters and still ends in a zero.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_AudioOverlayOps.drawTextOutlined(x, y, outline, colour, text);
}

void Rect(float x, float y, float width, float height, uint32_t colour) {
  Call(g_AudioOverlayOps.drawRect, x, y, width, height, colour);
}

float Width(const char* text) {
  return Ask(g_AudioOverlayOps.textWidth, 0.0f, text);
}

bool RowColour(int32_t state, uint32_t* colour) {
  switch (state) {
    case AL_PLAYING:
      *colour = kWhite;
      return true;
    case AL_PAUSED:
      *colour = kPausedColour;
      return true;
    case AL_STOPPED:
      *colour = kStoppedColour;
      return true;
    default:
      return false;
  }
}

bool VoiceOwnsSource(uint32_t name) {
  // Source names count from 1 and voices from 0, so name 1 belongs to voices[0]. The name is
  // tested for 0 first because the subtraction would wrap.
  if (name == 0 || size_t(name - 1) >= g_Audio.voices.size()) return false;
  const AudioVoice* voice = g_Audio.voices[size_t(name - 1)];
  return voice && voice->active;
}

int32_t FrameCount(const ALbuffer* b) {
  return b->frameSize > 0 ? b->size / b->frameSize : 0;
}

}  // namespace

void Audio_SetDebug(bool enable) {
  // An assignment, not an OR: enabling this table also clears the sync-group bit.
  g_DebugOverlayFlags = enable ? 16u : 0u;
}

void Audio_DrawDebugOverlay() {
  const float w3 = Width("MMM"), w5 = Width("MMMMM"), w8 = Width("MMMMMMMM");
  const float h = Ask(g_AudioOverlayOps.lineHeight, 14.0f);
  if (!AL_GetCurrentContext()) return;
  // The mixer waits while the rows read the source and buffer records.
  ContextLock lock;
  ALCcontext* c = lock.context;
  // The test before the lock says nothing about the context once the lock is held, so it is tested
  // again.
  if (!c) return;
  Text(10, 100, kOutline, kWhite, "Audio Debug!");
  Text(10, 100 + h, kOutline, kWhite, "Active Sources");
  const float c0 = 10, c1 = w3 + 10, c2 = c1 + w3, c3 = c2 + w3, c4 = c3 + w3, c5 = c4 + w5,
              c6 = c5 + 2 * w8;
  float y = 100 + 2 * h;
  for (const ALsource* s = c->sourceHead; s; s = s->next) {
    uint32_t colour = 0;
    if (!RowColour(s->state, &colour)) continue;
    const ALbuffer* current = VoiceOwnsSource(s->name) ? s->buffer : nullptr;
    Text(c0, y, kOutline, colour, "%d", int32_t(s->name));
    Text(c1, y, kOutline, colour, "%d", current ? int32_t(current->name) : -1);
    Text(c2, y, kOutline, colour, "%d", s->buffersProcessed);
    Text(c3, y, kOutline, colour, "%d", s->buffersQueued);
    // Gain is shown in 1/65536 units: 0.5 prints as 32768.
    Text(c4, y, kOutline, colour, "%d", int32_t(s->appliedGain * 65536.0f));
    Text(c5, y, kOutline, colour, "%-10s", current && current->label ? current->label : "none");
    Text(c6, y, kOutline, colour, "%08x", s->position_frames);
    float x = c6 + w8;
    for (const ALbuffer* b = s->queueHead; b; b = b->queueNext) {
      Rect(x, y, 100, h, colour);
      Text(x + 40, y, 0, kMarkerColour, "%d", int32_t(b->name));
      const int32_t frames = FrameCount(b);
      if (b == s->buffer && frames > 0)
        Rect(x + 100.0f * float(s->position_frames) / float(frames), y, 1, h, kMarkerColour);
      x += 105;
    }
    y += h;
  }
}

void Audio_DrawOggDebug() {
  g_OggAudio.DrawSyncDebug();
}
