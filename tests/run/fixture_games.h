// The two-room fixture game: obj_walker (persistent, placed in the first room) with the
// step, game start, room start and game end events of the fixture function list; both
// rooms at speed 30, the newer header at game speed 60. The header's flags word, the code
// entry of the first room's creation code (-1 none) and the room order (0, 1 unless another
// is given) may be given.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/runner_fixture_functions.h"
#include "support/test_support.h"

namespace kvtest {

inline void WriteTwoRoomGame(const std::string& path, bool newer, uint32_t headerFlags = 0,
                             int32_t firstRoomCode = -1, std::vector<int32_t> roomOrder = {0, 1}) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "fixture_loop";
  header.runtimeGeneration = newer ? 2 : 1;
  header.flags = headerFlags;
  header.gameSpeed = 60;
  header.roomOrder = std::move(roomOrder);
  w.SetHeader(header);
  for (const char* name : kFixtureNames) {
    gamedata::CodeEntrySpec entry;
    entry.name = name;
    w.AddCodeEntry(entry);
  }
  gamedata::ObjectSpec walker;
  walker.name = "obj_walker";
  walker.persistent = true;
  walker.events = {{.type = 3, .sub = 0, .code = kFixture_kvl_Object_obj_walker_Step_0},
                   {.type = 7, .sub = 2, .code = kFixture_kvl_Object_obj_walker_Other_2},
                   {.type = 7, .sub = 4, .code = kFixture_kvl_Object_obj_walker_Other_4},
                   {.type = 7, .sub = 3, .code = kFixture_kvl_Object_obj_walker_Other_3}};
  gamedata::WriteObjects(w, {walker});
  gamedata::RoomSpec first;
  first.name = "rm_first";
  first.speed = 30;
  first.creationCode = firstRoomCode;
  first.instances = {{.x = 16, .y = 16, .object = 0, .id = 100001}};
  gamedata::RoomSpec second;
  second.name = "rm_second";
  second.speed = 30;
  gamedata::WriteRooms(w, {first, second});
  const std::vector<uint8_t> bytes = w.Build();
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace kvtest
