// The first-frame scene: a small game file of the newer format that shows the runner
// drawing a room's layers through the default camera. Until the game's own data file is
// generated, the build writes it as the data.win beside the executable.
//
//   gamedata::GameDataWriter w;
//   gamedata::WriteFirstFrameScene(w, {});        // or with extra code for object 0
//   std::vector<uint8_t> file = w.Build();
#pragma once
#include <cstdint>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"

namespace gamedata {

// What a caller may add to the scene: events of object 0 (whose code entries it has
// added to the writer itself).
struct FirstFrameExtras {
  std::vector<EventSpec> objectEvents = {};
};

// The scene's fixed facts, for the tests that check its pixels.
struct FirstFrameScene {
  static constexpr uint32_t kWidth = 320, kHeight = 240;
  static constexpr uint8_t kRoomColour[3] = {24, 48, 96};
  static constexpr uint8_t kCheckerOdd[3] = {200, 40, 40};
  static constexpr int32_t kQuadX = 160, kQuadY = 120;
};

// The header, texture page, two sprites, object 0 and room 0 of the scene.
void WriteFirstFrameScene(GameDataWriter& w, const FirstFrameExtras& extras);

}  // namespace gamedata
