// Ogg files for the engine's tests, made by sox and encoded by oggenc, with the peers'
// own account of them (frame count, channels, rate and decoded samples).
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_records.h"
#include "core/console.h"
#include "support/test_support.h"

namespace kvoggtest {

struct OggFile {
  std::string path;
  std::string bytes;
  int64_t frames = 0;  // as soxi -s counts them
  int channels = 0;    // as ogginfo tells
  int rate = 0;
  std::vector<int16_t> samples;  // sox's decode, interleaved
};

// Makes name.ogg in dir: seconds of the synth effects given, at rate and channels.
inline OggFile MakeOgg(const kvtest::TempDir& dir, const std::string& name, int rate, int channels,
                       double seconds, const std::string& tone) {
  OggFile f;
  const std::string wav = dir.File(name + ".wav");
  f.path = dir.File(name + ".ogg");
  int code = -1;
  kvtest::RunCommand(
      {"/usr/bin/sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
       wav, "synth", std::to_string(seconds), "sine", tone, "gain", "-3"},
      &code);
  EXPECT_EQ(code, 0) << "sox could not make " << wav;
  kvtest::RunCommand({"/usr/bin/oggenc", "-Q", "-q", "4", "-o", f.path, wav}, &code);
  EXPECT_EQ(code, 0) << "oggenc could not encode " << wav;
  f.bytes = kvtest::ReadFile(f.path);
  f.frames = std::stoll(kvtest::RunCommand({"/usr/bin/soxi", "-s", f.path}, &code));
  const std::string info = kvtest::RunCommand({"/usr/bin/ogginfo", f.path}, &code);
  auto field = [&](const std::string& key) {
    const size_t at = info.find(key);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
  };
  f.channels = field("Channels: ");
  f.rate = field("Rate: ");
  const std::string raw = dir.File(name + ".raw");
  kvtest::RunCommand({"/usr/bin/sox", "-D", f.path, "-t", "s16", "-L", raw}, &code);
  EXPECT_EQ(code, 0);
  const std::string pcm = kvtest::ReadFile(raw);
  f.samples.resize(pcm.size() / 2);
  for (size_t i = 0; i < f.samples.size(); ++i)
    f.samples[i] = (int16_t)((uint8_t)pcm[2 * i] | ((uint8_t)pcm[2 * i + 1] << 8));
  return f;
}

// An in-memory compressed sound over the bytes (which must outlive it).
inline void UseBytes(AudioSound* sound, const std::string& bytes, const char* name) {
  sound->fileName = const_cast<char*>(name);
  sound->compressed = 1;
  sound->compressedData = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  sound->compressedSize = (int32_t)bytes.size();
}

// Collects the debug console's lines while it lives.
struct ConsoleCapture : tagIConsole {
  ConsoleCapture() : previous(DebugConsole) { DebugConsole = this; }
  ~ConsoleCapture() override { DebugConsole = previous; }
  void Output(const char* format, ...) override {
    char line[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  bool Has(const std::string& s) const { return text.find(s) != std::string::npos; }
  tagIConsole* previous;
  std::string text;
};

}  // namespace kvoggtest
