// The loader fixture with the asset tables wired in: their readers registered, the
// tables emptied by the walk and freed after each test.
#pragma once
#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/event_lists.h"
#include "assets/game_header.h"
#include "assets/language.h"
#include "assets/object.h"
#include "assets/options.h"
#include "assets/path.h"
#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/tags.h"
#include "assets/timeline.h"
#include "gamedata/asset_chunks.h"
#include "loader_fixture.h"

namespace kvtest {

class AssetTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Assets_Register();
  }
  void TearDown() override {
    g_RunRoom = nullptr;
    Room_Free();
    Object_Free();
    ObjectLists_Free();
    Script_Free();
    Path_Free();
    TimeLine_Free();
    Background_Free();
    g_TagManager.Reset();
    for (const char* tag : {"OPTN", "LANG", "BGND", "PATH", "SCPT", "TMLN", "OBJT", "TAGS", "ROOM"})
      GameData_RegisterChunkReader(ChunkTag(*reinterpret_cast<const char(*)[5]>(tag)), nullptr);
    LoaderTest::TearDown();
  }
  // Builds the file and runs both passes over it; the file stays alive with the test.
  bool LoadFile(gamedata::GameDataWriter& w) {
    file_ = w.Build();
    return Load(file_);
  }
  std::vector<uint8_t> file_;
};

}  // namespace kvtest
