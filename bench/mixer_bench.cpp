// The mixer against SDL2_mixer: both mix the same 256 or 1,024 looping voices (mono
// 16-bit 44100 Hz buffers, each with its own gain and left/right pan) into 48000 Hz
// stereo float blocks of 1024 frames. Each reports cpu_share: CPU seconds spent per
// second of audio produced, on one core; the peer's run reports ratio_to_peer, ours over
// the peer's for the same voices in the same run. Goal at 1,024 voices: ours at most 0.10
// of a core and at most 0.35 of the peer's.
//
// Ours: aluMixData and aluAdvanceSources on the benchmark thread; the sources are
// positional (inverse distance clamped) on a half circle in front of the listener.
//
// The peer: SDL2_mixer opened on SDL's disk driver writing to /dev/null with no delay,
// so SDL's audio thread runs the peer's mixing callback back to back. The peer converts
// its chunks to the device format when they are loaded and pans through its position
// effect while mixing. Its time is the CPU time of SDL's audio thread itself, read in the
// post-mix callback (Mix_SetPostMix) at the end of every block; the benchmark thread only
// waits for blocks and reports that time through manual timing.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"

namespace {

constexpr int kBlock = 1024;
constexpr int kRate = 48000;
constexpr int kSourceRate = 44100;
constexpr int kSourceFrames = kSourceRate;  // one second each

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Voice i: a tone of its own, a gain and a pan (0 left .. 1 right).
std::vector<int16_t> VoiceSamples(int i) {
  std::vector<int16_t> s(kSourceFrames);
  double f = 110.0 + 7.0 * i;
  for (int n = 0; n < kSourceFrames; ++n)
    s[n] = (int16_t)(6000.0 * std::sin(2 * M_PI * f * n / kSourceRate));
  return s;
}
float VoiceGain(int i) {
  return 0.2f + 0.8f * (float)(i % 17) / 16.0f;
}
float VoicePan(int i, int voices) {
  return (float)i / (float)(voices - 1);
}

// Our cpu_share by voice count, for the peer's run to set beside its own.
std::map<int, double> g_ownShare;

void BM_Mix_Own(benchmark::State& state) {
  using namespace kval;
  const int kVoices = (int)state.range(0);
  ALCdevice_struct device;
  device.format = AL_FORMAT_STEREO_FLOAT32;
  device.frequency = kRate;
  aluInitPanning(&device);
  ALCcontext* context = alcCreateContext(&device, nullptr);
  alcMakeContextCurrent(context);
  std::vector<std::vector<int16_t>> data(kVoices);
  std::vector<ALuint> sources(kVoices), buffers(kVoices);
  alGenSources(kVoices, sources.data());
  alGenBuffers(kVoices, buffers.data());
  for (int i = 0; i < kVoices; ++i) {
    data[i] = VoiceSamples(i);
    alBufferData(buffers[i], AL_FORMAT_MONO16, data[i].data(), kSourceFrames * 2, kSourceRate);
    alSourcei(sources[i], AL_BUFFER, (ALint)buffers[i]);
    alSourcei(sources[i], AL_LOOPING, 1);
    alSourcef(sources[i], AL_GAIN, VoiceGain(i));
    float angle = (VoicePan(i, kVoices) - 0.5f) * (float)M_PI;
    alSource3f(sources[i], AL_POSITION, 2.0f * std::sin(angle), 0.0f, -2.0f * std::cos(angle));
    alSourcePlay(sources[i]);
  }
  std::vector<float> out(kBlock * 2);
  double cpu = 0;
  for (auto _ : state) {
    double start = ThreadCpuSeconds();
    aluMixData(&device, out.data(), kBlock);
    aluAdvanceSources(&device, kBlock);
    cpu += ThreadCpuSeconds() - start;
    benchmark::DoNotOptimize(out.data());
  }
  double audio = (double)state.iterations() * kBlock / kRate;
  state.counters["cpu_share"] = audio > 0 ? cpu / audio : 0;
  g_ownShare[kVoices] = audio > 0 ? cpu / audio : 0;
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
}

struct PeerClock {
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> frames{0};  // as handed to the post-mix callback
  std::atomic<double> lastCpu{0};
  std::atomic<double> cpu{0};  // audio-thread CPU summed over the blocks counted
};
PeerClock g_peer;

void PostMix(void*, Uint8*, int len) {
  g_peer.frames.fetch_add(len / (2 * (int)sizeof(float)));
  double now = ThreadCpuSeconds();
  double last = g_peer.lastCpu.exchange(now);
  if (last > 0) g_peer.cpu = g_peer.cpu + (now - last);
  g_peer.blocks.fetch_add(1);
}

// A RIFF/WAVE image of one voice, for the peer's loader (which converts it).
std::vector<uint8_t> WavImage(const std::vector<int16_t>& s) {
  auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back((uint8_t)(x >> (8 * i)));
  };
  auto u16 = [](std::vector<uint8_t>& v, uint16_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
  };
  std::vector<uint8_t> w;
  uint32_t bytes = (uint32_t)s.size() * 2;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  u32(w, 36 + bytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(w, 16);
  u16(w, 1);
  u16(w, 1);
  u32(w, kSourceRate);
  u32(w, kSourceRate * 2);
  u16(w, 2);
  u16(w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  u32(w, bytes);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  w.insert(w.end(), p, p + bytes);
  return w;
}

void BM_Mix_Peer(benchmark::State& state) {
  const int kVoices = (int)state.range(0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(kRate, AUDIO_F32SYS, 2, kBlock) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  Mix_AllocateChannels(kVoices);
  std::vector<Mix_Chunk*> chunks(kVoices);
  Mix_Pause(-1);
  for (int i = 0; i < kVoices; ++i) {
    std::vector<uint8_t> image = WavImage(VoiceSamples(i));
    chunks[i] = Mix_LoadWAV_RW(SDL_RWFromConstMem(image.data(), (int)image.size()), 1);
    if (!chunks[i]) {
      state.SkipWithError(Mix_GetError());
      return;
    }
    Mix_Volume(i, (int)std::lround(VoiceGain(i) * MIX_MAX_VOLUME));
    float pan = VoicePan(i, kVoices);
    Mix_SetPanning(i, (Uint8)std::lround(255 * (1 - pan)), (Uint8)std::lround(255 * pan));
    Mix_PlayChannel(i, chunks[i], -1);
  }
  // The benchmark may run this function several times, each on a new audio thread.
  g_peer.blocks = 0;
  g_peer.frames = 0;
  g_peer.lastCpu = 0;
  g_peer.cpu = 0;
  Mix_SetPostMix(PostMix, nullptr);
  Mix_Resume(-1);
  // Let the audio thread settle before counting.
  int64_t warm = g_peer.blocks.load() + 8;
  while (g_peer.blocks.load() < warm) std::this_thread::yield();
  double cpuStart = g_peer.cpu.load();
  int64_t framesStart = g_peer.frames.load();
  for (auto _ : state) {
    int64_t first = g_peer.blocks.load();
    double before = g_peer.cpu.load();
    while (g_peer.blocks.load() <= first) std::this_thread::yield();
    // When this thread was slow to see the block, more blocks have passed: the time of
    // one iteration is the mean of the blocks it saw.
    int64_t seen = g_peer.blocks.load() - first;
    state.SetIterationTime((g_peer.cpu.load() - before) / (double)seen);
  }
  double cpu = g_peer.cpu.load() - cpuStart;
  double audio = (double)(g_peer.frames.load() - framesStart) / kRate;
  state.counters["block_frames"] =
      (double)g_peer.frames.load() / (double)std::max<int64_t>(1, g_peer.blocks.load());
  state.counters["cpu_share"] = audio > 0 ? cpu / audio : 0;
  auto own = g_ownShare.find(kVoices);
  if (own != g_ownShare.end() && cpu > 0)
    state.counters["ratio_to_peer"] = own->second / (cpu / audio);
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltChannel(-1);
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

// Ours first for each count, so that the peer's run can report the ratio.
BENCHMARK(BM_Mix_Own)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Peer)->Arg(256)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Own)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Peer)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
