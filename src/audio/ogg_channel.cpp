// One stream slot of the Ogg engine: decoding into alternating buffers.
#include "audio/ogg_channel.h"
#include "audio/audio_manager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_records.h"
#include "audio/ogg_log.h"
#include "core/console.h"
#include "core/mutex.h"
#include "core/rvalue.h"
#include "data/save_area.h"

using namespace kval;

// Runs one stream from compressed data to an AL source. PostPlay leaves a request, TakeCommand
// collects it, and Start opens the stream, fills two AL buffers through two PCM halves and plays
// them. Service then refills each buffer the source has finished with, until the data ends and the
// state becomes draining; once the source stops, Finish marks the slot inactive. Streamed sounds
// are read from a file, others from memory through the OggMem callbacks. The functions at the end
// find a sound's file and read its length and format with a temporary channel.
SOggChannel::SOggChannel() {
  memset(&file, 0, sizeof file);
}

SOggChannel::~SOggChannel() {
  Close();
  free(pcm);
}

// Success depends on the PCM memory alone; whether both AL names were made is kept in
// buffersCreated for Release.
bool SOggChannel::Init(ALuint sourceName, int32_t global, OggLog* messages, Mutex* lock) {
  source = sourceName;
  globalIndex = global;
  log = messages;
  mutex = lock;
  Audio_CheckALError("SOggChannel before alGenBuffers");
  alGenBuffers(2, buffers);
  Audio_CheckALError("SOggChannel alGenBuffers");
  buffersCreated = buffers[0] != 0 && buffers[1] != 0;
  // Both halves share one allocation, so pcm is the pointer to free and the halves just point into
  // it.
  pcm = static_cast<uint8_t*>(calloc(2, kHalfBytes));
  if (!pcm) return false;
  halves[0] = pcm;
  halves[1] = pcm + kHalfBytes;
  return true;
}

// Stop the slot first: AL refuses to delete buffers that are still queued on a source. The
// pointers are nulled, so the destructor's free afterwards does nothing.
void SOggChannel::Release() {
  Close();
  if (buffersCreated) alDeleteBuffers(2, buffers);
  buffers[0] = buffers[1] = 0;
  buffersCreated = 0;
  free(pcm);
  pcm = halves[0] = halves[1] = nullptr;
}

// ---- In-memory callbacks -------------------------------------------------------------

namespace {

const AudioSound* MemSound(void* channel) {
  return channel ? static_cast<SOggChannel*>(channel)->sound : nullptr;
}

// Missing data or a size that is not positive counts as an empty stream, which the callbacks then
// treat as ended.
uint32_t MemSize(const AudioSound* s) {
  return s && s->compressedData && s->compressedSize > 0 ? (uint32_t)s->compressedSize : 0;
}

}  // namespace

// Returns bytes, not items; the two agree for the decoder, which reads with an item size of 1.
// With 10 bytes left, a request for 8192 gets 10 and the next one 0, which means the end.
size_t OggMem_Read(void* dest, size_t size, size_t count, void* channel) {
  auto* ch = static_cast<SOggChannel*>(channel);
  const AudioSound* s = MemSound(channel);
  const uint32_t total = MemSize(s);
  if (!ch || !dest || ch->readPosition >= total) return 0;
  // size * count may overflow; what is left of the data bounds it anyway.
  const size_t left = total - ch->readPosition;
  size_t want = left;
  if (size == 0 || count == 0) return 0;
  if (count <= left / size) want = size * count;
  memcpy(dest, s->compressedData + ch->readPosition, want);
  ch->readPosition += (uint32_t)want;
  return want;
}

// End-relative seeks add the offset to the size, as fseek does; a position outside the
// data is refused and the read position kept.
int OggMem_Seek(void* channel, ogg_int64_t offset, int whence) {
  auto* ch = static_cast<SOggChannel*>(channel);
  if (!ch) return -1;
  const int64_t size = MemSize(MemSound(channel));
  int64_t base;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = ch->readPosition;
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  // Offsets beyond any data size cannot land inside it (and must not overflow).
  if (offset > size || offset < -size) return -1;
  // With 1000 bytes of data and the position at 900, moving 200 forward gives 1100 and is refused.
  // Landing exactly on 1000 is allowed, and the next read then reports the end.
  const int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  ch->readPosition = (uint32_t)target;
  return 0;
}

// The bytes belong to the sound, so there is nothing to release.
int OggMem_Close(void*) {
  return 0;
}

long OggMem_Tell(void* channel) {
  auto* ch = static_cast<SOggChannel*>(channel);
  return ch ? (long)ch->readPosition : -1;
}

ov_callbacks OggMem_Callbacks() {
  ov_callbacks callbacks;
  callbacks.read_func = OggMem_Read;
  callbacks.seek_func = OggMem_Seek;
  callbacks.close_func = OggMem_Close;
  callbacks.tell_func = OggMem_Tell;
  return callbacks;
}

// ---- Opening ---------------------------------------------------------------------

int Ogg_OpenFile(OggVorbis_File* file, const char* path, OggLog* log) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) {
    OGG_LOG(log, "Could not open Ogg file %s\n", path ? path : "");
    return OV_EREAD;
  }
  const int e = ov_open(f, file, nullptr, 0);
  if (e != 0) {
    OGG_LOG(log, "ov_open error %d\n", e);
    // A failed ov_open leaves the file to the caller. After a successful one the decoder owns it,
    // and ov_clear closes it.
    fclose(f);
    return e;
  }
  return 0;
}

bool SOggChannel::Open() {
  // Lets a slot be opened again for another sound without leaking the previous decoder.
  Close();
  if (!sound) return false;
  readPosition = 0;
  memset(&file, 0, sizeof file);
  if (sound->streamed) {
    if (Ogg_OpenFile(&file, sound->resolvedPath, log) != 0) return false;
  } else {
    // The decoder keeps this pointer, so the channel must stay at its address, and its sound's
    // data must stay valid, while the stream is open.
    const int e = ov_open_callbacks(this, &file, nullptr, 0, OggMem_Callbacks());
    if (e != 0) {
      OGG_LOG(log, "ov_open_callbacks error %d\n", e);
      return false;
    }
  }
  // Set before the format check, because Close does nothing unless the flag is set.
  open = true;
  const vorbis_info* info = ov_info(&file, -1);
  // The AL formats used here carry one or two channels: anything else would be played
  // as the wrong number of interleaved channels.
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1) {
    OGG_LOG(log, "unsupported Ogg stream: %d channels at %ld Hz\n", info ? info->channels : 0,
            info ? info->rate : 0L);
    Close();
    return false;
  }
  rate = (int32_t)info->rate;
  channels = info->channels;
  // This is negative when the length cannot be determined, so users of the value test for more
  // than zero.
  totalFrames = ov_pcm_total(&file, -1);
  return true;
}

void SOggChannel::Close() {
  if (!open) return;
  // For a streamed sound this closes the file too.
  ov_clear(&file);
  memset(&file, 0, sizeof file);
  open = false;
}

// ---- Decoding ----------------------------------------------------------------------

int32_t SOggChannel::Decode(bool loop) {
  // Fills one half as far as possible and returns the byte count. A result below kHalfBytes means
  // the data ended or could not be rewound, and 0 means there is nothing to play.
  if (!open || !halves[0]) return 0;
  char* half = reinterpret_cast<char*>(halves[nextHalf]);
  int32_t got = 0;
  bool rewound = false;
  while (got < kHalfBytes) {
    int section = 0;
    const long r = ov_read(&file, half + got, kHalfBytes - got, &section);
    if (r < 0) {
      OGG_LOG(log, "ov_read error: %d\n", (int)r);
      // What this call had already decoded is given up, so the caller sees an error just like the
      // end of the data.
      return 0;
    }
    if (r == 0) {
      // A rewind that reads nothing again means a stream without samples: looping it
      // would never end.
      if (!loop || rewound) break;
      // Decoding goes on in the same half, so a loop has no gap: if the stream ends 1000 bytes
      // short, its beginning fills those 1000 bytes.
      const int e = ov_raw_seek(&file, 0);
      if (e != 0) {
        OGG_LOG(log, "ov_raw_seek error %d\n", e);
        break;
      }
      rewound = true;
      continue;
    }
    // Any data read allows another rewind, so a very short sound can repeat several times within
    // one half.
    rewound = false;
    got += (int32_t)r;
  }
  return got;
}

int32_t SOggChannel::Fill(ALuint buffer, bool loop) {
  const int32_t bytes = Decode(loop);
  const uint8_t* half = halves[nextHalf];
  // The halves alternate even when nothing was decoded. On a return of 0 the AL buffer was not
  // given new data and must not be queued.
  nextHalf ^= 1;
  if (bytes <= 0) return 0;
  alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, half, bytes, rate);
  return bytes;
}

// ---- The decoding thread's slot operations -------------------------------------------

void Ogg_UnqueueAll(ALuint source) {
  // The source must be stopped first, as SeekTo and Stop do: AL gives back just the buffers it has
  // finished with, and stopping makes all of them count as finished.
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
  }
}

ALint Ogg_SourceState(ALuint source) {
  // If the query fails, this start value is returned and the source looks as if it had not played
  // yet.
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

void SOggChannel::PostPlay(AudioSound* what, bool loop, float startSeconds, uint32_t mask) {
  // Overwrites the whole command, so a request not yet taken is replaced by this one.
  command = loop ? (kOggPlay | kOggLoop) : kOggPlay;
  if (startSeconds > 0.0f) {
    command |= kOggSeek;
    pendingSeek = startSeconds;
  } else {
    pendingSeek = 0.0f;
  }
  pendingSound = what;
  listenerMask = mask;
  // Marked here and not in Start, so the slot does not look finished while the play waits for the
  // thread.
  active = 1;
  buffersPlayed = 0;
}

uint8_t SOggChannel::TakeCommand() {
  const uint8_t taken = command;
  command = 0;
  sound = pendingSound;
  seekMs = (int32_t)std::trunc(pendingSeek * 1000.0f);
  return taken;
}

bool SOggChannel::IsActive() {
  if (mutex) mutex->Lock();
  const bool a = active != 0;
  if (mutex) mutex->Unlock();
  return a;
}

void SOggChannel::Finish() {
  // The source is stopped and its queue emptied before the slot shows as inactive, so whoever sees
  // it inactive can reuse the source.
  Stop();
  if (mutex) mutex->Lock();
  active = 0;
  if (mutex) mutex->Unlock();
}

// Fills both halves from the stream's position and queues them (one when the data ends
// inside the first). False when nothing could be read: the slot is finished.
static bool QueueFirstBlocks(SOggChannel& ch, bool loop) {
  ch.nextHalf = 0;
  if (ch.Fill(ch.buffers[0], loop) == 0) {
    ch.Finish();
    return false;
  }
  // Sound data that fits in the first half leaves the second buffer empty, and it is then not
  // queued.
  const int n = ch.Fill(ch.buffers[1], loop) > 0 ? 2 : 1;
  alSourceQueueBuffers(ch.source, n, ch.buffers);
  return true;
}

void SOggChannel::Start(bool loop, int32_t seek, bool paused) {
  // A stream that does not open ends the channel, so that its voice is finished.
  if (!Open()) {
    Finish();
    return;
  }
  // Must be set before the first blocks are read: if they are empty, Finish calls Stop, which
  // skips an idle slot and would leave the stream open.
  state = loop ? kOggPlayingLooped : kOggPlaying;
  buffersPlayed = 0;
  alSourcei(source, AL_BUFFER, 0);
  if (ALenum e = alGetError()) OGG_LOG(log, "AL Error %x detaching buffer", (unsigned)e);
  // Decode does the looping. A source that looped by itself would repeat its queue and not hand
  // buffers back for refilling.
  alSourcei(source, AL_LOOPING, 0);
  if (ALenum e = alGetError()) OGG_LOG(log, "AL Error %x set looping to false", (unsigned)e);
  // Seeking comes before the first fill, so that the first buffer already holds the wanted
  // position.
  if (seek > 0) ov_time_seek(&file, seek);
  if (!QueueFirstBlocks(*this, loop)) return;
  alSetPlayMask(listenerMask);
  alSourcePlay(source);
  // Paused before the thread took the play: the blocks wait queued until resumed.
  if (paused) alSourcePause(source);
}

void SOggChannel::Service(bool looped) {
  // (A source that stops while this runs is seen stopped on the next cycle.)
  const bool stopped = Ogg_SourceState(source) == AL_STOPPED;
  Ogg_RecycleBuffers(source, stopped, [&](ALuint b) {
    ++buffersPlayed;
    // Once one refill yields nothing, the state stays draining and no more is decoded, but buffers
    // still queued play to their end.
    if (state != kOggDraining && Fill(b, looped) > 0)
      alSourceQueueBuffers(source, 1, &b);
    else
      state = kOggDraining;
  });
  if (!stopped) return;
  // A stopped source means the end just when the data has run out too.
  if (state == kOggDraining)
    Finish();
  else
    alSourcePlay(source);  // the mixer ran ahead of the decoding: start again
}

void SOggChannel::SeekTo(int32_t ms) {
  // An idle slot has no open stream to seek in.
  if (state == kOggIdle) return;
  const bool wasPaused = Ogg_SourceState(source) == AL_PAUSED;
  alSourceStop(source);
  Ogg_UnqueueAll(source);
  buffersPlayed = 0;
  ov_time_seek(&file, ms);
  if (!QueueFirstBlocks(*this, state == kOggPlayingLooped)) return;
  // Played first even if it was paused: AL ignores a pause on a source that is not playing, and
  // Resume looks for the paused state.
  alSourcePlay(source);
  alSourcef(source, AL_SAMPLE_OFFSET, 0);
  if (wasPaused) alSourcePause(source);
}

// Leaves the active mark alone; Finish is what clears it.
void SOggChannel::Stop() {
  if (state == kOggIdle) return;
  if (source != 0) {
    alSourceStop(source);
    Ogg_UnqueueAll(source);
  }
  Close();
  state = kOggIdle;
  buffersPlayed = 0;
}

// ---- Stream information --------------------------------------------------------------

bool Ogg_ResolvePath(AudioSound* sound) {
  if (!sound || !sound->streamed) return false;
  // The path is stored just after the file was found, so a non-null path also stands for a past
  // successful lookup.
  if (sound->resolvedPath) return true;
  if (!sound->fileName) return false;
  char path[1024];
  LoadSave_MakeBundlePath(path, sizeof path, sound->fileName);
  if (path[0] == '\0' || !LoadSave_BundleFileExists(path)) return false;
  sound->resolvedPath = VXStrDup(path);
  return sound->resolvedPath != nullptr;
}

void Ogg_ReadStreamInfo(AudioSound* sound) {
  if (!sound) return;
  if (sound->streamed && !Ogg_ResolvePath(sound)) {
    // The path is built again here for the message alone, since a failed lookup stores none.
    char path[1024];
    path[0] = '\0';
    if (sound->fileName) LoadSave_MakeBundlePath(path, sizeof path, sound->fileName);
    DebugConsole->Output("can't find file for %s at %s\n", sound->fileName ? sound->fileName : "",
                         path);
    return;
  }
  // The probe is not given to Init, so it makes no AL buffers and no PCM memory; opening the
  // stream is enough to read its header and length.
  SOggChannel probe;
  probe.sound = sound;
  if (!probe.Open()) return;
  const int64_t total = probe.totalFrames;
  // 441000 frames at 44100 Hz give 10 seconds. An unknown length is stored as 0.
  sound->length = total > 0 ? (float)((double)total / probe.rate) : 0.0f;
  sound->sampleRate = probe.rate;
  sound->channels = probe.channels;
  sound->totalFrames = total > 0 ? total : 0;
  probe.Close();
}
