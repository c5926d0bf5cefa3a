// Writes seed files for the sequence chunks' fuzz target into the directory given: game
// files with curve and sequence chunks, a sprite carrying its own sequence, and rooms
// that list sequences.
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sequence_chunks.h"
#include "gamedata/sprite_chunk.h"

namespace {

// Describes small game files as specs, has a GameDataWriter turn them into bytes, and saves each
// result under a fixed name. Every block in main has its own writer, so nothing carries over from
// one file to the next. Within a block the specs are filled first, then handed to the chunk
// writers, and Build comes last, just before Write saves its bytes. A file that cannot be opened
// is skipped and the remaining ones are still attempted.
void Write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  {
    gamedata::GameDataWriter w;
    gamedata::RoomSpec a{.name = "rm_a", .format = 3};
    // The fuzz target makes four sequences and frees number 2, so this list names present ones (0,
    // 1, 3), an empty slot (2) and ids outside the table (7, -1).
    a.sequences = {0, 1, 2, 3, 7, -1};
    gamedata::RoomSpec b{.name = "rm_b", .format = 3};
    b.sequences = {3};
    gamedata::RoomSpec none{.name = "rm_none", .format = 3};
    gamedata::WriteRooms(w, {a, b, none, {.present = false}});
    Write(argv[1], "rooms.win", w.Build());
  }
  {
    // Layers beside the sequence list.
    gamedata::GameDataWriter w;
    gamedata::RoomSpec r{.name = "rm_layers", .format = 3};
    r.layers = {{.name = "Assets", .id = 9, .type = 3, .depth = 200}};
    r.sequences = {1, 0};
    gamedata::WriteRooms(w, {r});
    Write(argv[1], "rooms_layers.win", w.Build());
  }
  {
    // Curves, then sequences with every track type and key kind.
    namespace gd = gamedata;
    gd::GameDataWriter w;
    gd::WriteAnimCurves(
        w, {{.name = "ac_a", .channels = {{.name = "x", .type = 1, .points = {{0, 0}, {1, 1}}}}},
            {.present = false},
            {.name = "ac_b"}});
    gd::SequenceSpec s{.name = "seq_all", .length = 30};
    // The key sits just before the sequence's end, at frame 30.
    s.messageKeyframes = {{.frame = 29.9999f, .keys = {gd::MessageKey(0, {"a", "b"})}}};
    s.momentKeyframes = {{.frame = 3, .keys = {gd::MomentKey(0, "fn")}}};
    s.eventFunctions = {{0, "fn"}, {-1, ""}};
    gd::SequenceTrackSpec group{.type = "GroupTrack", .name = "g"};
    group.tags = {{.type = 0, .linkedTrackId = 1}, {.type = 2}, {.type = 9}};
    group.curves = {{.curve = {.channels = {{.points = {{0, 0}}}}}}, {.typeName = "x"}};
    for (const char* type : {"GraphicTrack", "InstanceTrack", "SpriteFramesTrack", "SequenceTrack",
                             "StringTrack", "BoolTrack"}) {
      gd::SequenceTrackSpec t{.type = type, .name = type};
      t.keyframes = {{.frame = 0, .keys = {gd::IntKey(0, 1)}},
                     {.frame = 4, .stretch = true, .keys = {gd::IntKey(1, 0)}}};
      // Text keys replace the integer keys set above. Wrapping type in std::string compares the
      // characters; comparing the bare pointers would not.
      if (std::string(type) == "StringTrack")
        t.keyframes = {{.frame = 0, .keys = {{0, {gd::TextWord("text")}}}}};
      // The group takes a copy, so the track's keys must be final by now.
      group.tracks.push_back(t);
    }
    gd::SequenceTrackSpec audio{.type = "AudioTrack"};
    audio.keyframes = {{.frame = 0, .keys = {{0, {gd::Word(1), gd::Word(-1), gd::Word(0)}}}}};
    gd::SequenceTrackSpec real{.type = "RealTrack", .interpolation = 1};
    gd::SequenceKeySpec curved = gd::RealKey(0, 1.0f);
    // Indexing does not add a word, so RealKey must already have made at least two. The second
    // becomes 1, and the next line attaches a curve from (0, 0) to (1, 2) to the same key.
    curved.words[1] = gd::Word(1u);
    curved.embedded = {{.channels = {{.points = {{0, 0}, {1, 2}}}}}};
    real.keyframes = {{.frame = 0, .keys = {gd::RealKey(0, 2.0f, 0)}},
                      {.frame = 5, .keys = {curved}}};
    gd::SequenceTrackSpec colour{.type = "ColourTrack"};
    colour.keyframes = {
        {.frame = 0, .keys = {{0, {gd::Word(0xFF0000FFu), gd::Word(0u), gd::Word(-1)}}}}};
    gd::SequenceTrackSpec clip{.type = "ClipMaskTrack"};
    clip.tracks = {{.type = "ClipMask_Mask"}, {.type = "ClipMask_Subject"}};
    // The list copies the tracks, so a change made to group, real or the others after this would
    // not reach the file.
    s.tracks = {group, audio, real, colour, clip};
    // Slot 0 holds the full sequence, slot 1 is absent and slot 2 has a name but no tracks.
    gd::WriteSequences(w, {s, {.present = false}, {.name = "seq_empty"}});
    Write(argv[1], "sequences.win", w.Build());
  }
  {
    // A sprite whose record carries its own sequence.
    namespace gd = gamedata;
    gd::GameDataWriter w;
    gd::HeaderSpec header;
    w.SetHeader(header);
    gd::SequenceSpec s{.name = "spr_seq", .xorigin = 2, .yorigin = 3};
    gd::SequenceTrackSpec frames{.type = "SpriteFramesTrack"};
    frames.keyframes = {{.frame = 0, .keys = {gd::IntKey(0, 0)}}};
    s.tracks = {frames};
    // The version matters: the fuzz target passes over sprite records whose version word is below
    // 2 and would never reach the sequence.
    gd::SpriteSpec sprite{.name = "spr", .version = 2, .kind = 0};
    sprite.sequence = gd::SpriteSequenceWriter(s);
    gd::WriteSprites(w, {sprite});
    Write(argv[1], "sprite_sequence.win", w.Build());
  }
  return 0;
}
