// The mixing of one block: source selection, start offsets, the loaders that resample a
// source's buffer with a 14-bit fraction, the gain ramps and the conversion to the
// device's sample format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/timing.h"

namespace kval {

int64_t (*g_MixerClock)() = Timing_Time;

namespace {

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr uint32_t kMaxStep = 1u << 23;

int64_t g_lastMixTime = 0;
// Process-wide buffers of the mixer, used only under "ALC"; they grow and never shrink.
float* g_mix = nullptr;
uint32_t g_mixBytes = 0;
float* g_scratch = nullptr;
uint32_t g_scratchBytes = 0;

void Ensure(float*& block, uint32_t& have, uint64_t need) {
  if (need <= have) return;
  MemoryManager_Free(block);
  block = static_cast<float*>(
      MemoryManager_Alloc((uint32_t)need, "Files\\Sound\\VXOpenAL\\ALu", __LINE__, false));
  have = block ? (uint32_t)need : 0;
}

inline float Load8(uint8_t v) {
  return (float)((int)v - 128) * (1.0f / 128.0f);
}
inline float Load16(int16_t v) {
  return (float)v * (1.0f / 32768.0f);
}
inline float LoadF(float v) {
  return v;
}

// Brings a position at or past the end of the buffer back inside it: a looping source
// wraps, a non-looping one follows the queue (only into buffers of the same format).
// False when there is nothing more to read.
bool FollowEnd(const ALbuffer*& buf, uint64_t& pos, bool looping) {
  while (pos >= (uint64_t)buf->loopEnd) {
    if (looping) {
      if (buf->loopEnd <= buf->loopStart) return false;
      uint64_t span = (uint64_t)(buf->loopEnd - buf->loopStart);
      pos = (uint64_t)buf->loopStart + (pos - (uint64_t)buf->loopEnd) % span;
    } else {
      const ALbuffer* next = buf->queueNext;
      if (!next || next->format != buf->format || !next->data) return false;
      pos = (uint64_t)next->loopStart + (pos - (uint64_t)buf->loopEnd);
      buf = next;
    }
  }
  return true;
}

// n frames interpolated from base on, the j-th at fraction + j x step (in 1/16384 frame)
// past base's first frame, each with the frame after it. The caller makes sure that
// every partner lies inside the buffer.
template <int C, typename T, float (*Conv)(T), typename Phase>
void ResampleRunAt(float* out, uint64_t n, const T* base, uint32_t fraction, uint32_t step) {
  const float kInv = 1.0f / 16384.0f;
  Phase f = (Phase)fraction;
  for (uint64_t j = 0; j < n; ++j, f += (Phase)step) {
    const T* cur = base + (size_t)(f >> kFractionBits) * C;
    const float t = (float)(uint32_t)(f & kFractionMask) * kInv;
    for (int c = 0; c < C; ++c) out[j * C + c] = (1.0f - t) * Conv(cur[c]) + t * Conv(cur[C + c]);
  }
}

#if defined(__x86_64__)
// The mono 16-bit run eight frames at a time where the processor has AVX2. Each frame
// needs its sample and the partner after it as one 32-bit pair: a gather fetches the
// eight pairs, or, when the step is at most one frame (the eight frames then lie within
// eight samples of the first), two loads of 32 bytes hold every pair the frames can ask
// for, at even and at odd offsets, and a permute picks them. The arithmetic is the scalar
// loop's, operation for operation (no fused multiply-adds), so the frames come out the
// same to the bit. `readable` is the count of samples from base on; answers the frames
// done.
__attribute__((target("avx2"))) uint64_t ResampleMono16Avx2(float* out, uint64_t n,
                                                            const int16_t* base, uint64_t readable,
                                                            uint32_t fraction, uint32_t step) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i f = _mm256_add_epi32(_mm256_set1_epi32((int)fraction),
                               _mm256_mullo_epi32(lanes, _mm256_set1_epi32((int)step)));
  const __m256i stride = _mm256_set1_epi32((int)(step * 8u));
  const __m256i mask = _mm256_set1_epi32((int)kFractionMask);
  const __m256 inv = _mm256_set1_ps(1.0f / 16384.0f), scale = _mm256_set1_ps(1.0f / 32768.0f);
  const __m256 one = _mm256_set1_ps(1.0f);
  const int* words = reinterpret_cast<const int*>(base);
  const bool near = step <= (1u << kFractionBits);
  uint32_t first = fraction;  // the phase of the group's first frame
  uint64_t j = 0;
  for (; j + 8 <= n; j += 8, f = _mm256_add_epi32(f, stride), first += step * 8u) {
    const __m256i index = _mm256_srli_epi32(f, (int)kFractionBits);
    __m256i pair;
    const uint32_t start = first >> kFractionBits;
    if (near && start + 17 <= readable) {
      const int16_t* at = base + start;
      const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
      const __m256i r = _mm256_sub_epi32(index, _mm256_set1_epi32((int)start));
      const __m256i half = _mm256_srli_epi32(r, 1);
      const __m256i fromOdd = _mm256_slli_epi32(r, 31);
      pair = _mm256_castps_si256(
          _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, half)),
                           _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, half)),
                           _mm256_castsi256_ps(fromOdd)));
    } else {
      pair = _mm256_i32gather_epi32(words, index, 2);
    }
    const __m256 cur = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16)), scale);
    const __m256 next = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(pair, 16)), scale);
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(f, mask)), inv);
    _mm256_storeu_ps(
        out + j, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, t), cur), _mm256_mul_ps(t, next)));
  }
  return j;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <int C, typename T, float (*Conv)(T)>
void ResampleRun(float* out, uint64_t n, const T* base, uint64_t readable, uint32_t fraction,
                 uint32_t step) {
  // Positions in 32 bits while the run's last one fits.
  if ((uint64_t)fraction + n * step >= (1ull << 32)) {
    ResampleRunAt<C, T, Conv, uint64_t>(out, n, base, fraction, step);
    return;
  }
#if defined(__x86_64__)
  if constexpr (C == 1 && std::is_same_v<T, int16_t>) {
    if (n >= 8 && HasAvx2()) {
      const uint64_t done = ResampleMono16Avx2(out, n, base, readable, fraction, step);
      const uint64_t f = (uint64_t)fraction + done * step;
      base += f >> kFractionBits;
      fraction = (uint32_t)(f & kFractionMask);
      out += done;
      n -= done;
    }
  }
#endif
  ResampleRunAt<C, T, Conv, uint32_t>(out, n, base, fraction, step);
}

template <int C, typename T, float (*Conv)(T)>
int ResampleT(float* scratch, int frames, const ALbuffer* buffer, const ALsource* s,
              const ALCdevice_struct* device) {
  const ALbuffer* buf = buffer;
  if (!buf || !buf->data || buf->loopEnd <= 0 || frames <= 0) return 0;
  const uint32_t step =
      aluResampleStep(s->resamplePitch, s->pitch, buf->frequency, device->frequency);
  const bool looping = s->looping != 0;
  uint64_t pos = s->position_frames;
  uint32_t frac = s->position_fraction & kFractionMask;
  if (!FollowEnd(buf, pos, looping)) return 0;
  // At the start of a block the partner of the last frame is that frame itself; after a
  // move a looping source's partner wraps to the loop start.
  bool moved = false;
  const float kInv = 1.0f / 16384.0f;
  int i = 0;
  while (true) {
    const T* data = reinterpret_cast<const T*>(buf->data);
    const uint64_t end = (uint64_t)buf->loopEnd;
    // Run without edge checks while the partner stays inside the buffer: the frames of
    // the run are counted first, so that each one's position comes from its index alone.
    if (pos + 1 < end) {
      const uint64_t limit = ((end - 1 - pos) << kFractionBits) - frac;
      uint64_t n = (uint64_t)(frames - i);
      if (step > 0) n = std::min(n, (limit + step - 1) / step);
      ResampleRun<C, T, Conv>(scratch + (size_t)i * C, n, data + pos * C,
                              (uint64_t)buf->size / sizeof(T) / C - pos, frac, step);
      const uint64_t movedBy = (uint64_t)frac + n * step;
      pos += movedBy >> kFractionBits;
      frac = (uint32_t)(movedBy & kFractionMask);
      i += (int)n;
      moved = true;
      if (i >= frames) return i;
    }
    if (pos >= end) {
      if (!FollowEnd(buf, pos, looping)) return i;
      continue;
    }
    // The last frame of the buffer.
    const T* cur = data + pos * C;
    const T* partner = (looping && moved) ? data + (uint64_t)buf->loopStart * C : cur;
    const float t = (float)frac * kInv;
    for (int c = 0; c < C; ++c)
      scratch[i * C + c] = (1.0f - t) * Conv(cur[c]) + t * Conv(partner[c]);
    ++i;
    frac += step;
    pos += frac >> kFractionBits;
    frac &= kFractionMask;
    moved = true;
    if (pos >= end && !FollowEnd(buf, pos, looping)) return i;
    if (i >= frames) return i;
  }
}

}  // namespace

int Resample_Mono8(float* o, int n, const ALbuffer* b, const ALsource* s,
                   const ALCdevice_struct* d) {
  return ResampleT<1, uint8_t, Load8>(o, n, b, s, d);
}
int Resample_Mono16(float* o, int n, const ALbuffer* b, const ALsource* s,
                    const ALCdevice_struct* d) {
  return ResampleT<1, int16_t, Load16>(o, n, b, s, d);
}
int Resample_MonoFloat(float* o, int n, const ALbuffer* b, const ALsource* s,
                       const ALCdevice_struct* d) {
  return ResampleT<1, float, LoadF>(o, n, b, s, d);
}
int Resample_Stereo8(float* o, int n, const ALbuffer* b, const ALsource* s,
                     const ALCdevice_struct* d) {
  return ResampleT<2, uint8_t, Load8>(o, n, b, s, d);
}
int Resample_Stereo16(float* o, int n, const ALbuffer* b, const ALsource* s,
                      const ALCdevice_struct* d) {
  return ResampleT<2, int16_t, Load16>(o, n, b, s, d);
}
int Resample_StereoFloat(float* o, int n, const ALbuffer* b, const ALsource* s,
                         const ALCdevice_struct* d) {
  return ResampleT<2, float, LoadF>(o, n, b, s, d);
}

ResampleFn aluLoaderFor(int channels, int bytes) {
  static const ResampleFn kTable[3][5] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr},
      {nullptr, Resample_Mono8, Resample_Mono16, nullptr, Resample_MonoFloat},
      {nullptr, Resample_Stereo8, Resample_Stereo16, nullptr, Resample_StereoFloat},
  };
  if (channels < 0 || channels > 2 || bytes < 0 || bytes > 4) return nullptr;
  return kTable[channels][bytes];
}

uint32_t aluResampleStep(float pitchFactor, float pitch, int bufferFrequency, int deviceFrequency) {
  if (deviceFrequency <= 0) return 0;
  float step = pitchFactor * pitch * (float)bufferFrequency / (float)deviceFrequency * 16384.0f;
  // An extreme doppler shift cannot wrap the step.
  if (!(step > 0.0f)) return 0;
  if (step >= (float)kMaxStep) return kMaxStep;
  return (uint32_t)step;
}

int64_t aluLastMixTime() {
  return g_lastMixTime;
}
void aluSetLastMixTime(int64_t time) {
  g_lastMixTime = time;
}

float aluStereoSpread(int outputs, int c, int o) {
  switch (outputs) {
    case 1:
      return 0.5f;
    case 2:
      return o == c ? 1.0f : 0.0f;
    case 4:
      return (o == c || o == c + 2) ? 1.0f : 0.0f;
    case 6:
      if (o == 2 || o == 3) return 0.5f;
      return (o == c || o == c + 4) ? 1.0f : 0.0f;
    case 8:
      if (o == 2 || o == 3) return 0.5f;
      return (o == c || o == c + 4 || o == c + 6) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

namespace {

// The usual case, a mono source on two outputs, in one pass over the frames: the same
// additions as the general loop below, output by output, in the same order.
bool MixMonoStereo(const float* scratch, float* base, const float* start, float* appliedGains,
                   const float* newGains, float inv, int rampFrames, int frames) {
  float g0 = start[0], g1 = start[1];
  const float d0 = (newGains[0] - g0) * inv, d1 = (newGains[1] - g1) * inv;
  const bool ramp0 = std::fabs(d0) > 1.1920929e-7f, ramp1 = std::fabs(d1) > 1.1920929e-7f;
  if (!ramp0 && !ramp1) {
    const bool on0 = std::fabs(g0) > 0.001f, on1 = std::fabs(g1) > 0.001f;
    if (on0 && on1) {
      for (int i = 0; i < frames; ++i) {
        base[2 * i] += g0 * scratch[i];
        base[2 * i + 1] += g1 * scratch[i];
      }
    } else if (on0 || on1) {
      const int o = on0 ? 0 : 1;
      const float g = on0 ? g0 : g1;
      for (int i = 0; i < frames; ++i) base[2 * i + o] += g * scratch[i];
    }
    return true;
  }
  if (!(ramp0 && ramp1) || frames > rampFrames) return false;
  for (int i = 0; i < frames; ++i) {
    base[2 * i] += g0 * scratch[i];
    g0 += d0;
    base[2 * i + 1] += g1 * scratch[i];
    g1 += d1;
  }
  for (int o = 0; o < 2; ++o)
    appliedGains[o] =
        frames == rampFrames ? newGains[o] : start[o] + (newGains[o] - start[o]) * inv * frames;
  return true;
}

}  // namespace

void aluMix(int channels, const float* scratch, int outputs, float* out, float* appliedGains,
            const float* newGains, int rampFrames, int offset, int frames) {
  const float inv = rampFrames >= 1 ? 1.0f / (float)rampFrames : 0.0f;
  // Every channel ramps from the previous block's gains.
  float start[kMaxOutputs];
  std::copy(appliedGains, appliedGains + kMaxOutputs, start);
  float* base = out + (size_t)offset * outputs;
  if (channels == 1 && outputs == 2 &&
      MixMonoStereo(scratch, base, start, appliedGains, newGains, inv, rampFrames, frames))
    return;
  for (int c = 0; c < channels; ++c) {
    for (int o = 0; o < outputs; ++o) {
      const float w = channels == 1 ? 1.0f : aluStereoSpread(outputs, c, o);
      float g = start[o] * w;
      const float target = newGains[o] * w;
      const float delta = (target - g) * inv;
      int ramped = 0;
      if (std::fabs(delta) > 1.1920929e-7f) {
        ramped = std::min(frames, rampFrames);
        for (int i = 0; i < ramped; ++i) {
          base[(size_t)i * outputs + o] += g * scratch[(size_t)i * channels + c];
          g += delta;
        }
        if (ramped == rampFrames) g = target;
        appliedGains[o] =
            ramped == rampFrames ? newGains[o] : start[o] + (newGains[o] - start[o]) * inv * ramped;
      }
      if (std::fabs(g) > 0.001f && ramped < frames) {
        for (int i = ramped; i < frames; ++i)
          base[(size_t)i * outputs + o] += g * scratch[(size_t)i * channels + c];
      }
    }
  }
}

namespace {

bool Selected(const ALsource* s, const ALCdevice_struct* device) {
  return s->state == AL_PLAYING && s->buffer && (s->listenerMask & device->mask) != 0;
}

}  // namespace

void aluMixData(ALCdevice_struct* device, void* buffer, int frames) {
  ALCcontext* c = AL_GetCurrentContext();
  if (!c || !device || !buffer || frames <= 0) return;
  MutexLock lock(c->mutex);
  const int outputs = std::clamp(device->outputCount, 1, kMaxOutputs);
  int maxChannels = 1;
  for (ALsource* s = c->sourceHead; s; s = s->next)
    if (Selected(s, device))
      maxChannels = std::max(maxChannels, aluChannelsFromFormat(s->buffer->format));
  Ensure(g_mix, g_mixBytes, (uint64_t)outputs * frames * sizeof(float));
  Ensure(g_scratch, g_scratchBytes, (uint64_t)maxChannels * frames * sizeof(float));
  if (!g_mix || !g_scratch) return;
  memset(g_mix, 0, (size_t)outputs * frames * sizeof(float));

  for (ALsource* s = c->sourceHead; s; s = s->next) {
    if (!Selected(s, device)) continue;
    const ALbuffer* buf = s->buffer;
    // A source started after the last block begins inside this one, at its play time
    // counted in device frames.
    int offset = 0;
    int count = frames;
    s->framesMixed = 0;
    if (s->position_frames == 0 && s->position_fraction == 0 && g_lastMixTime > 0) {
      // Only a play within the coming block matters; far times cannot overflow.
      const int64_t since = s->playTime - g_lastMixTime;
      const int64_t delay =
          since > 0 && since < 1000000000 ? since * (int64_t)device->frequency / 1000000 : 0;
      if (delay > 0 && delay < frames) {
        offset = (int)delay;
        count = frames - offset;
        s->framesMixed = count;
      }
    }
    const bool first = s->firstMix != 0;
    if (first) {
      s->appliedGain = s->gain;
      CalcSourceParams(s, c, device, s->gain, s->appliedGains, &s->appliedPitch);
      s->firstMix = 0;
    }
    float gains[kMaxOutputs];
    float pitch = 1.0f;
    CalcSourceParams(s, c, device, s->gain, gains, &pitch);
    const int channels = aluChannelsFromFormat(buf->format);
    const int bytes = aluBytesFromFormat(buf->format);
    ResampleFn loader = aluLoaderFor(channels, bytes);
    if (!loader) {
      DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", channels,
                           bytes);
      continue;
    }
    s->resamplePitch = pitch;
    int produced = std::min(loader(g_scratch, count, buf, s, device), count);
    aluMix(channels, g_scratch, outputs, g_mix, s->appliedGains, gains, first ? 0 : count, offset,
           produced);
    std::copy(gains, gains + kMaxOutputs, s->appliedGains);
    s->appliedPitch = pitch;
    s->appliedGain = s->gain;
  }

  const size_t values = (size_t)outputs * frames;
  switch (aluBytesFromFormat(device->format)) {
    case 2: {
      int16_t* out = static_cast<int16_t*>(buffer);
      for (size_t i = 0; i < values; ++i)
        out[i] = (int16_t)std::max(-32768.0f, std::min(32767.0f, g_mix[i] * 32768.0f));
      break;
    }
    case 4:
      memcpy(buffer, g_mix, values * sizeof(float));
      break;
    default:
      break;  // 8-bit devices are never opened (the output layer asks for float or 16-bit)
  }
  g_lastMixTime = g_MixerClock();
}

void aluAdvanceSources(ALCdevice_struct* device, int frames) {
  ALCcontext* c = AL_GetCurrentContext();
  if (!c || !device || frames <= 0) return;
  MutexLock lock(c->mutex);
  for (ALsource* s = c->sourceHead; s; s = s->next) {
    if (s->state != AL_PLAYING || !s->buffer) continue;
    const int n = s->framesMixed > 0 ? s->framesMixed : frames;
    const uint32_t step =
        aluResampleStep(s->resamplePitch, s->pitch, s->buffer->frequency, device->frequency);
    uint64_t fraction = (uint64_t)s->position_fraction + (uint64_t)step * (uint64_t)n;
    uint64_t pos = (uint64_t)s->position_frames + (fraction >> kFractionBits);
    s->position_fraction = (uint32_t)(fraction & kFractionMask);
    ALbuffer* buf = s->buffer;
    bool stop = false;
    while (pos >= (uint64_t)buf->loopEnd) {
      if (s->looping) {
        if (buf->loopEnd <= buf->loopStart) {
          stop = true;
          break;
        }
        uint64_t span = (uint64_t)(buf->loopEnd - buf->loopStart);
        pos = (uint64_t)buf->loopStart + (pos - (uint64_t)buf->loopEnd) % span;
      } else if (s->queueHead && buf->queueNext) {
        pos -= (uint64_t)buf->loopEnd;
        buf = buf->queueNext;
        ++s->buffersProcessed;
      } else {
        stop = true;
        break;
      }
    }
    if (stop) {
      pos = 0;
      s->position_fraction = 0;
      s->state = AL_STOPPED;
      if (s->queueHead) buf = nullptr;
    }
    s->buffer = buf;
    s->position_frames = (uint32_t)pos;
    s->framesMixed = 0;
  }
}

}  // namespace kval
