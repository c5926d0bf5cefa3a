// A one-room fixture game for the audio tests that run the whole runner: one object
// whose Other event (sub-event `otherSub`) runs the fixture functions' walker entry, one
// instance of it, and one sound made from a WAV image; the audio system on. And what such
// a test gives back when it ends.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "audio/al/al.h"
#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/sound_hardware.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/audio_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/runner_fixture_functions.h"
#include "support/test_support.h"

namespace kvaudiotest {

inline void WriteOneSoundGame(const std::string& path, const std::string& name, int32_t otherSub,
                              const std::vector<uint8_t>& wav) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_" + name;
  header.gameSpeed = 60;
  header.roomOrder = {0};
  w.SetHeader(header);
  for (const char* entry : kFixtureNames) w.AddCodeEntry({.name = entry});
  gamedata::OptionsSpec options;
  options.flags |= 4;  // the audio system
  gamedata::WriteOptions(w, options);
  gamedata::ObjectSpec object;
  object.name = "obj_" + name;
  object.events = {{.type = 7, .sub = otherSub, .code = kFixture_kvl_Object_obj_walker_Other_2}};
  gamedata::WriteObjects(w, {object});
  gamedata::RoomSpec room;
  room.name = "rm_" + name;
  room.speed = 60;
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  gamedata::WriteRooms(w, {room});
  gamedata::WriteSounds(w, {{.name = "snd_tone", .audioIndex = 0}});
  gamedata::WriteEmbeddedAudio(w, {wav});
  const std::vector<uint8_t> bytes = w.Build();
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Made when a test that runs the whole runner starts, gone when it ends (also when it
// failed): closes the output device a runner of the test opened, whose mixing thread would
// otherwise go on mixing whatever context a later test of the process makes current (and
// writing into the test's folder once that is gone), makes no context current, and puts
// back the driver settings the test may set. The context stays, without a device: the
// sound hardware opens it once per process and hands it out from then on.
class RunnerAudioGiveBack {
 public:
  RunnerAudioGiveBack()
      : deviceWasOpen_(kval::alutContext() && kval::alutContext()->device),
        driver_(Saved("SDL_AUDIODRIVER")),
        diskFile_(Saved("SDL_DISKAUDIOFILE")) {}
  RunnerAudioGiveBack(const RunnerAudioGiveBack&) = delete;
  RunnerAudioGiveBack& operator=(const RunnerAudioGiveBack&) = delete;
  ~RunnerAudioGiveBack() {
    kval::ALCcontext* context = kval::alutContext();
    if (!deviceWasOpen_ && context && context->device) {
      kval::alcCloseDevice(context->device);
      context->device = nullptr;
    }
    kval::alcMakeContextCurrent(nullptr);
    Restore("SDL_AUDIODRIVER", driver_);
    Restore("SDL_DISKAUDIOFILE", diskFile_);
  }

 private:
  static std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  bool deviceWasOpen_;
  std::optional<std::string> driver_;
  std::optional<std::string> diskFile_;
};

}  // namespace kvaudiotest
