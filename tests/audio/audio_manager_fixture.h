// The audio manager on a context of its own whose device the test mixes block by block,
// on the fake frame clock, with sounds loaded from chunks built by the game data writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/game_image.h"
#include "audio/al/al.h"
#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/al/alu.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "data/save_area.h"
#include "gamedata/audio_chunks.h"
#include "gamedata/game_data_writer.h"
#include "platform/clock/frame_clock.h"
#include "run/command_line.h"
#include "support/test_support.h"

namespace kvaudiotest {

struct CapturingConsole : tagIConsole {
  void Output(const char* format, ...) override {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
  }
  bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }
  std::string text;
};

// A 16-bit WAV made by sox: `synth` arguments such as {"1", "sine", "440"}.
inline std::vector<uint8_t> SoxWav(const std::vector<std::string>& synth, int rate = 44100,
                                   int channels = 1) {
  kvtest::TempDir dir;
  const std::string path = dir.File("tone.wav");
  std::string command = "sox -n -r " + std::to_string(rate) + " -b 16 -c " +
                        std::to_string(channels) + " " + path + " synth";
  for (const std::string& a : synth) command += " " + a;
  int code = -1;
  kvtest::RunCommand({"/bin/sh", "-c", command}, &code);
  EXPECT_EQ(code, 0) << command;
  const std::string bytes = kvtest::ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// An Ogg Vorbis file encoded by oggenc from a sox tone.
inline std::vector<uint8_t> OggTone(const std::vector<std::string>& synth, int rate = 44100,
                                    int channels = 1) {
  kvtest::TempDir dir;
  const std::vector<uint8_t> wav = SoxWav(synth, rate, channels);
  kvtest::WriteFile(dir.File("tone.wav"), std::string(wav.begin(), wav.end()));
  int code = -1;
  kvtest::RunCommand({"/usr/bin/oggenc", "-Q", "-o", dir.File("tone.ogg"), dir.File("tone.wav")},
                     &code);
  EXPECT_EQ(code, 0);
  const std::string bytes = kvtest::ReadFile(dir.File("tone.ogg"));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameClock_UseFake(1000000);
    // A runner started by an earlier test in this process leaves its game and save folders
    // as the roots, which would hide the bundle folder these tests set.
    savedRoots_ = SaveArea_RootHooks;
    SaveArea_RootHooks = {nullptr, nullptr, nullptr};
    savedEnabledHook_ = g_GameDataHooks.AudioSystemEnabled;
    g_GameDataHooks.AudioSystemEnabled = [] { return true; };
    g_AudioEnabled = true;
    savedDebug_ = DebugConsole;
    savedTrace_ = TraceConsole;
    DebugConsole = &console_;
    TraceConsole = &trace_;
    context_ = kval::alcCreateContext(nullptr, nullptr);
    device_.format = kval::AL_FORMAT_STEREO_FLOAT32;
    device_.frequency = 44100;
    kval::aluInitPanning(&device_);
    context_->device = &device_;
    kval::alcMakeContextCurrent(context_);
    kval::alGetError();
    Audio_InitManager();
  }
  void TearDown() override {
    Audio_Shutdown();
    kval::alcMakeContextCurrent(nullptr);
    context_->device = nullptr;
    kval::alcDestroyContext(context_);
    g_GameDataHooks.AudioSystemEnabled = savedEnabledHook_;
    g_AudioEnabled = true;
    DebugConsole = savedDebug_;
    TraceConsole = savedTrace_;
    FrameClock_UseSystem();
    SaveArea_RootHooks = savedRoots_;
  }

  // Builds a file with the given chunks and hands SOND, AUDO and AGRP to their readers in
  // file order, as the walk does; then prepares the sounds as start-up does.
  void Load(const std::vector<gamedata::SoundSpec>& sounds,
            const std::vector<std::vector<uint8_t>>& audio,
            const std::vector<std::string>* groups = nullptr, bool prepare = true) {
    gamedata::GameDataWriter w;
    gamedata::WriteSounds(w, sounds);
    if (groups) gamedata::WriteAudioGroups(w, *groups);
    gamedata::WriteEmbeddedAudio(w, audio);
    file_ = w.Build();
    ReadChunks();
    if (prepare) Audio_PrepareSounds();
  }
  void ReadChunks() {
    GameImage image;
    image.data = file_.data();
    image.length = uint32_t(file_.size());
    uint32_t position = 8;
    ChunkHeader header;
    uint8_t* data = nullptr;
    bool damaged = false;
    while (GameData_NextChunk(image, &position, &header, &data, &damaged)) {
      if (header.tag == ChunkTag("SOND")) Audio_Load(data, header.length, image);
      if (header.tag == ChunkTag("AUDO")) Audio_WAVsChunk(data, header.length, image);
      if (header.tag == ChunkTag("AGRP")) AudioGroup_Load(data, header.length, image);
    }
    ASSERT_FALSE(damaged);
  }

  // One WAV sound per entry, in group 0.
  void LoadWavs(const std::vector<std::vector<uint8_t>>& wavs) {
    std::vector<gamedata::SoundSpec> sounds;
    for (size_t i = 0; i < wavs.size(); ++i)
      sounds.push_back({.name = "snd_" + std::to_string(i), .audioIndex = int32_t(i)});
    Load(sounds, wavs);
  }

  // Mixes `frames` frames of the device (stereo float); the sources advance.
  std::vector<float> Mix(int frames) {
    std::vector<float> out(size_t(frames) * 2);
    kval::ALCdevice_Render(&device_, out.data(), frames);
    return out;
  }
  void Tick(int n = 1, int64_t microseconds = 16667) {
    for (int i = 0; i < n; ++i) {
      FrameClock_Advance(microseconds);
      Audio_Tick();
    }
  }
  // The gain last set on the voice's source (the getter answers the mixer's applied gain).
  float SourceGain(const AudioVoice* voice) {
    const kval::ALsource* source = kval::LookupSource(context_, Audio_SourceOf(voice));
    return source ? source->gain : -1.0f;
  }
  kval::ALint SourceState(const AudioVoice* voice) {
    kval::ALint state = 0;
    kval::alGetSourcei(Audio_SourceOf(voice), kval::AL_SOURCE_STATE, &state);
    return state;
  }

  CapturingConsole console_, trace_;
  kval::ALCcontext* context_ = nullptr;
  kval::ALCdevice_struct device_;
  std::vector<uint8_t> file_;

 private:
  bool (*savedEnabledHook_)() = nullptr;
  SaveAreaRootHooks savedRoots_{};
  tagIConsole* savedDebug_ = nullptr;
  tagIConsole* savedTrace_ = nullptr;
};

}  // namespace kvaudiotest
