// A one-room fixture game for the audio tests that run the whole runner: one object
// whose Other event (sub-event `otherSub`) runs the fixture functions' walker entry, one
// instance of it, and one sound made from a WAV image; the audio system on.
#pragma once
#include <string>
#include <vector>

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

}  // namespace kvaudiotest
