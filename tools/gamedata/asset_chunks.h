// Writers of the asset-table chunks: OBJT, ROOM, SCPT, OPTN, PATH, TMLN, BGND, LANG and
// TAGS. Each takes the table as descriptions and adds its chunk to a GameDataWriter.
//
//   gamedata::WriteObjects(w, {{.name = "obj_player", .events = {{.type = 3, .code = 0}}}});
//   gamedata::WriteRooms(w, {{.name = "rm_start", .instances = {{.x = 16, .object = 0}}}});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

// An event handler: its (type, sub-event) and the code entry of its single action.
struct EventSpec {
  int32_t type = 0;
  int32_t sub = 0;
  int32_t code = -1;
};

struct ObjectSpec {
  bool present = true;  // false leaves the index empty (offset 0)
  std::string name = {};
  int32_t sprite = -1;  // written as given (bit 31 may carry the overlay marker)
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0;
  int32_t parent = -1;
  int32_t mask = -1;
  // Format version 6 and later.
  bool physics = false, sensor = false;
  int32_t shape = 0;
  float density = 0.5f, restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f, angularDamping = 0.1f;
  // Format version 9 and later.
  float friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<std::pair<float, float>> points = {};
  std::vector<EventSpec> events = {};
};
void WriteObjects(GameDataWriter& w, const std::vector<ObjectSpec>& objects);

struct RoomBackgroundSpec {
  bool visible = false, foreground = false;
  int32_t index = -1, x = 0, y = 0;
  bool tileX = true, tileY = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};
struct RoomViewSpec {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};
struct RoomInstanceSpec {
  int32_t x = 0, y = 0, object = 0, id = 100001;
  int32_t creationCode = -1;
  float xscale = 1, yscale = 1, imageSpeed = 1;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFF;
  float angle = 0;
  int32_t preCreateCode = -1;
};
struct RoomTileSpec {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16;
  int32_t depth = 0, id = 10000001;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
// Room layers (room formats 2 and later).
struct RoomLayerTileSpec {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16;
  int32_t depth = 0, id = 10000001;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct RoomLayerSpriteSpec {
  std::string name = {};
  int32_t sprite = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float imageSpeed = 1;
  int32_t speedType = 0;
  float imageIndex = 0, angle = 0;
};
struct RoomLayerSequenceSpec {
  std::string name = {};
  int32_t sequence = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float speedScale = 1;
  int32_t speedType = 0;
  float headPosition = 0, angle = 0;
};
struct RoomLayerSpec {
  std::string name = {};
  int32_t id = 0;
  int32_t type = 2;  // 1 background, 2 instances, 3 assets, 4 tiles
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  // Background (type 1).
  bool bgVisible = true, bgForeground = false;
  int32_t bgSprite = -1;
  bool bgHTiled = false, bgVTiled = false, bgStretch = false;
  uint32_t bgColour = 0xFFFFFFFF;
  float bgImageIndex = 0, bgImageSpeed = 1;
  int32_t bgSpeedType = 0;
  // Instances (type 2).
  std::vector<int32_t> instances = {};
  // Assets (type 3): an empty list is written as none.
  std::vector<RoomLayerTileSpec> tiles = {};
  std::vector<RoomLayerSpriteSpec> sprites = {};
  std::vector<RoomLayerSequenceSpec> sequences = {};
  // Tile map (type 4): width x height words.
  int32_t tileset = -1, cellsX = 0, cellsY = 0;
  std::vector<uint32_t> cells = {};
};

struct RoomSpec {
  bool present = true;
  std::string name = {};
  std::string caption = {};
  uint32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint16_t flags = 0;
  int16_t format = 1;
  std::vector<RoomBackgroundSpec> backgrounds = {};
  std::vector<RoomViewSpec> views = {};
  std::vector<RoomInstanceSpec> instances = {};
  std::vector<RoomTileSpec> tiles = {};
  std::vector<RoomLayerSpec> layers = {};  // format 2 and later
  std::vector<int32_t> sequences = {};     // format 3 and later: sequence ids
  // Format version 6 and later.
  bool physics = false;
  float gravityX = 0, gravityY = 10, physicsScale = 0.1f;
};
void WriteRooms(GameDataWriter& w, const std::vector<RoomSpec>& rooms);

struct ScriptSpec {
  bool present = true;
  std::string name = {};
  int32_t code = 0;
};
void WriteScripts(GameDataWriter& w, const std::vector<ScriptSpec>& scripts);

struct OptionsSpec {
  bool flagForm = true;
  uint32_t formVersion = 2;
  uint32_t flags = 0x10;
  std::vector<uint32_t> oldFields = {};  // old form: the 36 fields (the count is set)
  uint32_t windowColour = 0xFFFFFF;
  int32_t depthCode = 0, resolutionCode = 0, refreshCode = 0;
  std::vector<std::pair<std::string, std::string>> constants = {};
};
void WriteOptions(GameDataWriter& w, const OptionsSpec& options);

struct PathSpec {
  bool present = true;
  std::string name = {};
  uint32_t kind = 0;
  bool closed = false;
  uint32_t precision = 4;
  std::vector<std::array<float, 3>> points = {};
};
void WritePaths(GameDataWriter& w, const std::vector<PathSpec>& paths);

struct MomentSpec {
  int32_t step = 0;
  int32_t code = -1;
};
struct TimelineSpec {
  bool present = true;
  std::string name = {};
  std::vector<MomentSpec> moments = {};
};
void WriteTimelines(GameDataWriter& w, const std::vector<TimelineSpec>& timelines);

struct BackgroundSpec {
  bool present = true;
  std::string name = {};
  bool transparent = false, smooth = false, preload = false;
  int texturePage = -1;     // an entry from AddTexturePageEntry, or none
  int32_t tileVersion = 0;  // 2 or more: the tile-set fields are read (newer runtime)
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0,
          tileCount = 0;
  uint64_t frameTime = 0;
  // The frame table, written after the frame time as it is given (tile x frames per
  // tile entries in well-formed data; a test may write fewer).
  std::vector<uint32_t> frames = {};
};
void WriteBackgrounds(GameDataWriter& w, const std::vector<BackgroundSpec>& backgrounds);

struct LanguageSpec {
  std::string name = {}, region = {};
  std::vector<std::string> texts = {};  // one per key; empty: offset 0
};
void WriteLanguages(GameDataWriter& w, const std::vector<std::string>& keys,
                    const std::vector<LanguageSpec>& languages);

struct TaggedAssetSpec {
  int32_t type = 0, index = 0;
  std::vector<std::string> tags = {};
};
void WriteTags(GameDataWriter& w, const std::vector<std::string>& tags,
               const std::vector<TaggedAssetSpec>& assets, uint32_t version = 1);

}  // namespace gamedata
