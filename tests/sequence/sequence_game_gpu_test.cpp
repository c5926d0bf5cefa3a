// Sequences in a played game, written by the game-data writer with the rich-text library
// and read back from the presented frame: the instances a sequence's instance tracks make
// are drawn once a frame, by the sequence; and a sequence with a keyframed track of every
// type, after an odd-sized chunk, loads and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gamedata/sequence_chunks.h"
#include "gamedata/shader_chunk.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/main_loop.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_track.h"
#include "sequence_game.h"
#include "support/gpu_fixture.h"
#include "vm/instance.h"

namespace {

namespace gd = gamedata;
using kvtest::Rgba;

int g_SequenceGameDraws = 0;
std::vector<std::string> g_SequenceGameMessages;

RValue& SequenceGame_CountDraw(CInstance*, CInstance*, RValue& result, int, RValue**) {
  ++g_SequenceGameDraws;
  return result;
}

// What a broadcast's "message" holds: its text, or "#" and the number.
RValue& SequenceGame_NoteMessage(CInstance*, CInstance*, RValue& result, int, RValue**) {
  CDS_Map* m = DsMap_Get(AsyncLoadMap);
  RValue key("message");
  DsMapElement* e = m ? m->FindNode(&key) : nullptr;
  if (!e) {
    g_SequenceGameMessages.push_back("<missing>");
  } else if (const char* text = RValue_GetString(&e->value)) {
    g_SequenceGameMessages.push_back(text);
  } else {
    g_SequenceGameMessages.push_back("#" + std::to_string(int(RValue_ToReal(&e->value))));
  }
  return result;
}

int SequenceGame_Red(uint32_t pixel) {
  return int(pixel & 0xFF);
}

// An instance track of one keyframe over the whole sequence, making an instance of the
// object.
gd::SequenceTrackSpec SequenceGame_InstanceTrack(int32_t object) {
  gd::SequenceTrackSpec t{.type = "InstanceTrack", .name = "inst"};
  t.keyframes = {{.frame = 0, .length = 60, .keys = {gd::IntKey(0, object)}}};
  return t;
}

// A room with one asset layer holding a sequence element at (x, y).
gd::RoomSpec SequenceGame_Room(int32_t sequence, int32_t x, int32_t y) {
  gd::RoomSpec room{.name = "rm_sequence", .format = 2};
  gd::RoomLayerSpec assets{.name = "Assets", .id = 1, .type = 3, .depth = 0};
  assets.sequences = {{.name = "playing", .sequence = sequence, .x = x, .y = y}};
  room.layers = {assets};
  return room;
}

TEST(SequenceGameTest, AnInstanceTrackDrawsItsInstancesOnceAFrame) {
  // Sprite 0 red at half alpha; object 0 shows it, object 1 has a draw event.
  seqgame::SequenceGame game({{"kvl_Object_obj_drawn_Draw_0", SequenceGame_CountDraw}});
  ASSERT_TRUE(game.Start({Rgba(255, 0, 0, 128), Rgba(0, 255, 0, 255)}, [](gd::GameDataWriter& w) {
    gd::WriteObjects(w,
                     {{.name = "obj_ghost", .sprite = 0},
                      {.name = "obj_drawn",
                       .sprite = 1,
                       .events = {{.type = 8, .sub = 0, .code = seqgame::SequenceGame::Code(0)}}}});
    gd::SequenceSpec s{.name = "seq_instances",
                       .loopmode = 1,
                       .playbackSpeed = 1,
                       .playbackSpeedType = 1,
                       .length = 60};
    s.tracks = {SequenceGame_InstanceTrack(0), SequenceGame_InstanceTrack(1)};
    gd::WriteSequences(w, {s});
    gd::WriteRooms(w, {SequenceGame_Room(0, 0, 0)});
  }));
  // The first frame's update makes the instances, marked as made and driven by the
  // sequence.
  ASSERT_EQ(game.Runner().Tick(1), 1);
  int made = 0;
  for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext) {
    ++made;
    EXPECT_EQ(i->instanceFlags & 0x30000u, 0x30000u) << i->object_index;
  }
  EXPECT_EQ(made, 2);

  g_SequenceGameDraws = 0;
  ASSERT_EQ(game.Runner().Tick(3), 3);
  EXPECT_EQ(g_SequenceGameDraws, 3);
  // Half of red over the black room: one blend gives 128 (two would give 192).
  const uint32_t ghost = seqgame::SequenceGame::Pixel(1, 1);
  EXPECT_LE(std::abs(SequenceGame_Red(ghost) - 128), 3) << std::hex << ghost;
  EXPECT_EQ(ghost & 0xFFFF00u, 0u) << std::hex << ghost;
}

TEST(SequenceGameTest, AKeyframedTrackOfEveryTypeAfterAnOddSizedChunkLoadsAndPlays) {
  // A game shader whose last blob leaves the shader chunk at an odd size.
  gd::InkstandOptions options;
  gd::ShaderSpec odd = gd::InkstandShaderSpecs()[gd::kInkstandTextShader];
  odd.name = "sh_odd";
  odd.pixel += "\n// the end of the odd shader";
  while ((odd.pixel.size() + 1) % 4 != 1) odd.pixel += ' ';
  options.shaders = {odd};
  g_SequenceGameMessages.clear();
  seqgame::SequenceGame game({{"kvl_Object_obj_ghost_Other_76", SequenceGame_NoteMessage}});
  const bool started = game.Start(
      {Rgba(255, 0, 0, 128), Rgba(0, 255, 0, 255)},
      [](gd::GameDataWriter& w) {
        gd::WriteObjects(
            w, {{.name = "obj_ghost",
                 .sprite = 0,
                 .events = {{.type = 7, .sub = 76, .code = seqgame::SequenceGame::Code(0)}}}});
        auto track = [](const char* type, std::vector<gd::SequenceWord> words,
                        int32_t interpolation = 0) {
          gd::SequenceTrackSpec t{.type = type, .name = type, .interpolation = interpolation};
          t.keyframes = {{.frame = 0, .length = 60, .keys = {{0, std::move(words)}}}};
          return t;
        };
        gd::SequenceSpec main{.name = "seq_all",
                              .loopmode = 1,
                              .playbackSpeed = 1,
                              .playbackSpeedType = 1,
                              .length = 60};
        main.tracks = {
            track("GraphicTrack", {gd::Word(1)}),
            track("InstanceTrack", {gd::Word(0)}),
            track("RealTrack", {gd::Word(3.0f), gd::Word(0u), gd::Word(-1)}, 1),
            track("ColourTrack", {gd::Word(0xFF00FF00u), gd::Word(0u), gd::Word(-1)}),
            track("SpriteFramesTrack", {gd::Word(0)}),
            track("SequenceTrack", {gd::Word(1)}),
            track("AudioTrack", {gd::Word(-1), gd::Word(0), gd::Word(0)}),
            track("StringTrack", {gd::TextWord("hello")}),
            track("BoolTrack", {gd::Word(1u)}),
        };
        // A message without a text at frame 2.
        main.messageKeyframes = {{.frame = 2, .keys = {{0, {gd::Word(1), gd::NoText()}}}}};
        gd::SequenceSpec nested{.name = "seq_nested", .length = 60};
        nested.tracks = {track("GraphicTrack", {gd::Word(1)})};
        gd::WriteSequences(w, {main, nested});
        gd::WriteRooms(w, {SequenceGame_Room(0, 20, 20)});
      },
      options);

  // The shader chunk's own bytes end at an odd place, and the chunk is padded to a word.
  const std::vector<uint8_t>& file = game.FileBytes();
  const long shdr = gd::FindChunk(file, "SHDR");
  const long seqn = gd::FindChunk(file, "SEQN");
  ASSERT_GT(shdr, 0);
  ASSERT_GT(seqn, shdr);
  const auto source = std::search(file.begin(), file.end(), odd.pixel.begin(), odd.pixel.end());
  ASSERT_NE(source, file.end());
  const size_t sourceEnd = size_t(source - file.begin()) + odd.pixel.size() + 1;
  EXPECT_EQ(sourceEnd % 4, 1u);
  uint32_t shdrLength;
  std::memcpy(&shdrLength, file.data() + shdr - 4, 4);
  EXPECT_EQ(size_t(shdr) + shdrLength, sourceEnd + 3);
  EXPECT_EQ(seqn % 4, 0);
  ASSERT_TRUE(started);

  // Read: every track with its keyframe.
  CSequence* s = g_SequenceManager.GetSequence(0);
  ASSERT_NE(s, nullptr);
  std::multiset<int32_t> types;
  for (CSequenceBaseTrack* t = s->firstTrack; t; t = t->nextTrack) {
    types.insert(t->type);
    ASSERT_NE(t->GetKeyframeStore(), nullptr) << t->type;
    EXPECT_EQ(t->GetKeyframeStore()->keyframeCount, 1) << t->type;
  }
  EXPECT_EQ(types, (std::multiset<int32_t>{1, 2, 3, 4, 5, 6, 7, 13, 14}));

  // Played: the head moves one frame a frame, the instance track made its instance, the
  // message went out with the number 0, and the graphic track shows its sprite.
  ASSERT_EQ(game.Runner().Tick(4), 4);
  ASSERT_EQ(g_RunRoom->sequenceElementIds.size(), 1u);
  CLayer* layer = nullptr;
  auto* e = static_cast<CLayerSequenceElement*>(
      RoomLayers_GetElementByID(g_RunRoom, g_RunRoom->sequenceElementIds[0], &layer));
  ASSERT_NE(e, nullptr);
  CSequenceInstance* si = g_SequenceManager.GetInstance(e->sequenceInstance);
  ASSERT_NE(si, nullptr);
  EXPECT_GE(si->headPosition, 4.0f);
  ASSERT_NE(g_RunRoom->active.first, nullptr);
  EXPECT_EQ(g_RunRoom->active.first->object_index, 0);
  EXPECT_EQ(g_RunRoom->active.first->instanceFlags & 0x30000u, 0x30000u);
  EXPECT_EQ(g_SequenceGameMessages, (std::vector<std::string>{"#0"}));
  EXPECT_EQ(seqgame::SequenceGame::Pixel(21, 21), Rgba(0, 255, 0, 255));
}

// Frame f of the animated sprites: every frame its own colour.
uint32_t SequenceGame_FrameColour(int f) {
  return Rgba(uint32_t(40 + 50 * f), 200, uint32_t(250 - 50 * f), 255);
}

// A sprite's own sequence: a frames track of one-frame keys from 0 naming the images.
std::function<void(gd::ChunkBuffer&)> SequenceGame_FramesSequence(int32_t loopmode,
                                                                  std::vector<int32_t> images) {
  gd::SequenceSpec s{.name = "frames",
                     .loopmode = loopmode,
                     .playbackSpeed = 1,
                     .playbackSpeedType = 1,
                     .length = 4};
  gd::SequenceTrackSpec t{.type = "SpriteFramesTrack", .name = "frames"};
  for (size_t i = 0; i < images.size(); ++i)
    t.keyframes.push_back({.frame = float(i), .length = 1, .keys = {gd::IntKey(0, images[i])}});
  s.tracks = {t};
  return gd::SpriteSequenceWriter(s);
}

TEST(SequenceGameTest, SpritesTimedByTheirSequenceShowTheFramesItsKeysName) {
  struct Case {
    const char* what;
    int32_t loopmode;
    std::vector<int32_t> images;  // named by the keys at 0, 1, ...
    bool instance;                // an instance's sprite, else a layer's sprite element
    std::vector<int> shown;       // after each frame; -1 nothing
  };
  const Case cases[] = {
      {"an element's ping-pong", 2, {0, 1, 2, 3}, false, {1, 2, 3, 3, 3, 2, 1, 0, 1}},
      {"an element's keys naming frames backwards",
       1,
       {3, 2, 1, 0},
       false,
       {2, 1, 0, 3, 2, 1, 0, 3, 2}},
      {"an element's head beyond the last key",
       0,
       {1, 2},
       false,
       {2, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"an instance's keys naming frames backwards",
       1,
       {3, 2, 1, 0},
       true,
       {2, 1, 0, 3, 2, 1, 0, 3, 2}},
  };
  std::vector<seqgame::SequenceGame::Sprite> sprites;
  for (const Case& c : cases) {
    seqgame::SequenceGame::Sprite sprite;
    for (int f = 0; f < 4; ++f) sprite.frames.push_back(SequenceGame_FrameColour(f));
    sprite.sequence = SequenceGame_FramesSequence(c.loopmode, c.images);
    sprites.push_back(std::move(sprite));
  }
  seqgame::SequenceGame game({});
  ASSERT_TRUE(game.Start(sprites, [&](gd::GameDataWriter& w) {
    std::vector<gd::ObjectSpec> objects;
    gd::RoomSpec room{.name = "rm_sprites", .format = 2};
    gd::RoomLayerSpec assets{.name = "Assets", .id = 1, .type = 3, .depth = 0};
    gd::RoomLayerSpec instances{.name = "Instances", .id = 2, .type = 2, .depth = 10};
    for (size_t i = 0; i < std::size(cases); ++i) {
      const int32_t x = int32_t(i) * 10;
      if (cases[i].instance) {
        const int32_t id = 100001 + int32_t(objects.size());
        room.instances.push_back({.x = x, .y = 0, .object = int32_t(objects.size()), .id = id});
        instances.instances.push_back(id);
        objects.push_back({.name = "obj_" + std::to_string(i), .sprite = int32_t(i)});
      } else {
        assets.sprites.push_back({.sprite = int32_t(i), .x = x, .y = 0});
      }
    }
    room.layers = {assets, instances};
    gd::WriteObjects(w, objects);
    gd::WriteRooms(w, {room});
  }));
  std::vector<std::vector<int>> shown(std::size(cases));
  for (size_t frame = 0; frame < cases[0].shown.size(); ++frame) {
    ASSERT_EQ(game.Runner().Tick(1), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const uint32_t pixel = seqgame::SequenceGame::Pixel(int(i) * 10 + 1, 1);
      int f = -1;
      for (int k = 0; k < 4; ++k)
        if (pixel == SequenceGame_FrameColour(k)) f = k;
      if (f < 0) {
        EXPECT_EQ(pixel & 0xFFFFFFu, 0u) << cases[i].what << " frame " << frame;
      }
      shown[i].push_back(f);
    }
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(shown[i], cases[i].shown) << cases[i].what;
}

// Sequence elements of a room scaled so small, or not at all, that the drawing's world
// matrix has no inverse draw nothing, nor does one scaled so small along x alone that the
// inverse is huge: only the element of scale 1 shows its sprite.
TEST(SequenceGameTest, AnElementScaledTooSmallToInvertDrawsNothing) {
  const struct {
    const char* what;
    float xscale, yscale;
    bool drawn;
  } cases[] = {
      {"scale 1", 1, 1, true},
      {"tiny scales", 9.4e-38f, 9.4e-38f, false},
      {"zero x scale", 0, 1, false},
      {"tiny x scale alone", 9.4e-38f, 1, false},
  };
  seqgame::SequenceGame game({});
  const std::vector<uint32_t> colours = {Rgba(255, 0, 0, 255)};
  ASSERT_TRUE(game.Start(colours, [&](gd::GameDataWriter& w) {
    gd::SequenceSpec s{.name = "seq_sprite",
                       .loopmode = 1,
                       .playbackSpeed = 1,
                       .playbackSpeedType = 1,
                       .length = 60};
    gd::SequenceTrackSpec graphic{.type = "GraphicTrack", .name = "spr"};
    graphic.keyframes = {{.frame = 0, .length = 60, .keys = {gd::IntKey(0, 0)}}};
    s.tracks = {graphic};
    gd::WriteSequences(w, {s});
    gd::RoomSpec room{.name = "rm_scaled", .format = 2};
    gd::RoomLayerSpec assets{.name = "Assets", .id = 1, .type = 3, .depth = 0};
    for (size_t i = 0; i < std::size(cases); ++i)
      assets.sequences.push_back({.name = "seq_" + std::to_string(i),
                                  .sequence = 0,
                                  .x = int32_t(i) * 20,
                                  .y = 0,
                                  .xscale = cases[i].xscale,
                                  .yscale = cases[i].yscale});
    room.layers = {assets};
    gd::WriteRooms(w, {room});
  }));
  ASSERT_EQ(game.Runner().Tick(2), 2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint32_t pixel = seqgame::SequenceGame::Pixel(int(i) * 20 + 1, 1);
    EXPECT_EQ((pixel & 0xFFFFFFu) != 0, cases[i].drawn) << cases[i].what << std::hex << pixel;
  }
}

}  // namespace
