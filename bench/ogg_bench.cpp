// Decoding speed of the Ogg engine: whole files at load and one streaming block at a
// time, on a tone sox made and oggenc encoded (skipped when the tools are missing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "audio/al/al.h"
#include "audio/audio_records.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_channel.h"
#include "core/console.h"

namespace {

// Swallows console text; BM_OggDecompressWhole installs it as DebugConsole for the run and puts
// the previous console back at the end.
struct Quiet : tagIConsole {
  void Output(const char*, ...) override {}
} g_quiet;

// Ten seconds of stereo 44100 Hz, made once.
const std::string& ToneBytes() {
  // The lambda runs on the first call only, so both benchmarks share one encoding. A failure is
  // cached too: the string stays empty and each benchmark skips itself.
  static std::string bytes = [] {
    char dir[] = "/tmp/kv_ogg_bench_XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    const std::string wav = std::string(dir) + "/tone.wav", ogg = std::string(dir) + "/tone.ogg";
    // The && starts oggenc only if sox succeeded, so a zero status from system() covers both
    // tools.
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + wav +
                             " synth 10 sine 300-900 gain -3 &&"
                             " oggenc -Q -o " +
                             ogg + " " + wav;
    std::string out;
    if (system(make.c_str()) == 0) {
      std::ifstream f(ogg, std::ios::binary);
      std::ostringstream s;
      s << f.rdbuf();
      out = s.str();
    }
    // The files go first because rmdir removes only an empty directory. This also runs after a
    // failed command, when either file may not exist.
    remove(wav.c_str());
    remove(ogg.c_str());
    rmdir(dir);
    return out;
  }();
  return bytes;
}

void BM_OggDecompressWhole(benchmark::State& state) {
  const std::string& bytes = ToneBytes();
  if (bytes.empty()) {
    state.SkipWithError("sox or oggenc missing");
    return;
  }
  tagIConsole* previous = DebugConsole;
  DebugConsole = &g_quiet;
  kval::ALCcontext* context = kval::alcCreateContext(nullptr, nullptr);
  kval::alcMakeContextCurrent(context);
  AudioSound sound;
  sound.compressed = 1;
  // The sound borrows the bytes of the static string, which outlives it; the cast only drops const
  // to fit the field's type.
  sound.compressedData = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  sound.compressedSize = (int32_t)bytes.size();
  COggAudio engine;
  for (auto _ : state) {
    kval::ALuint name = engine.DecompressOgg(&sound);
    kval::alBufferOwnsData(name);
    kval::alDeleteBuffers(1, &name);
  }
  // 10 s at 44100 Hz is 441000 frames per iteration, a left and right pair counting as one.
  state.SetItemsProcessed(state.iterations() * 441000);  // frames
  kval::alcMakeContextCurrent(nullptr);
  kval::alcDestroyContext(context);
  DebugConsole = previous;
}
BENCHMARK(BM_OggDecompressWhole)->Unit(benchmark::kMillisecond);

void BM_OggDecodeBlock(benchmark::State& state) {
  const std::string& bytes = ToneBytes();
  if (bytes.empty()) {
    state.SkipWithError("sox or oggenc missing");
    return;
  }
  AudioSound sound;
  sound.compressed = 1;
  sound.compressedData = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  sound.compressedSize = (int32_t)bytes.size();
  SOggChannel ch;
  ch.Init(0, -1, nullptr, nullptr);
  ch.sound = &sound;
  ch.Open();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ch.Decode(true));
    // Flips between 0 and 1, so successive iterations alternate halves.
    ch.nextHalf ^= 1;
  }
  // Each iteration counts as one full half, whatever Decode returned.
  state.SetBytesProcessed(state.iterations() * SOggChannel::kHalfBytes);
  ch.Release();
}
BENCHMARK(BM_OggDecodeBlock);

}  // namespace
