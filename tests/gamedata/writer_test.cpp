// The writer's own rules: chunk order, references across chunks, and specs it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "gamedata/game_data_writer.h"

namespace {

using gamedata::ChunkBuffer;
using gamedata::GameDataWriter;

// Copies the word out, so the position need not be aligned. The caller must make sure that four
// bytes are left there.
uint32_t Get(const std::vector<uint8_t>& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, &f[at], 4);
  return v;
}

// Starts at 8, past the FORM tag and its length, and steps over a tag, a length word and the data
// each time. Nothing is rounded up, so the walk only stays in step if the stored lengths include
// any padding: a chunk at 8 with length 4 puts the next at 20.
std::vector<std::string> Tags(const std::vector<uint8_t>& f) {
  std::vector<std::string> tags;
  for (size_t pos = 8; pos + 8 <= f.size(); pos += 8 + Get(f, pos + 4))
    tags.emplace_back(reinterpret_cast<const char*>(&f[pos]), 4);
  return tags;
}

TEST(GameDataWriter, ChunksFollowTheFileOrder) {
  GameDataWriter w;
  w.AddRawChunk("Zzz1", {1, 2, 3, 4});
  w.AddTexture({.image = {1}});
  w.AddRawChunk("ROOM", {});
  w.AddCodeEntry({.name = "c", .code = {0, 0, 0, 0}});
  w.AddRawChunk("OPTN", {});
  w.AddTexturePageEntry({});
  auto f = w.Build();
  // GEN8 and STRG appear although the test never adds them. A raw chunk with a known tag takes
  // that tag's place, and the unknown Zzz1 goes to the end.
  EXPECT_EQ(Tags(f), (std::vector<std::string>{"GEN8", "OPTN", "ROOM", "TPAG", "CODE", "STRG",
                                               "TXTR", "Zzz1"}));
  // The outer length leaves out its own eight-byte header.
  EXPECT_EQ(Get(f, 4), f.size() - 8);
  EXPECT_EQ(std::memcmp(f.data(), "FORM", 4), 0);
}

TEST(GameDataWriter, WrittenChunksArePaddedToWordsAndRawOnesKeptExact) {
  struct Case {
    char tag[5];
    size_t bytes;
    bool raw;
    uint32_t length;  // as the file holds it
  };
  // Written chunks round up to the next multiple of four, so 1, 2, 3 and 4 bytes all give 4, and 5
  // gives 8. The raw chunk keeps its 5.
  const Case cases[] = {
      {"SHDR", 1, false, 4}, {"FONT", 2, false, 4}, {"TMLN", 3, false, 4},
      {"OBJT", 4, false, 4}, {"ACRV", 5, false, 8}, {"ROOM", 5, true, 5},
  };
  GameDataWriter w;
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(c.bytes, 0xAB);
    if (c.raw) {
      w.AddRawChunk("ROOM", bytes);
    } else {
      // The bytes are captured by value, so the callback does not depend on this iteration's
      // vector still being alive.
      w.AddChunk(c.tag, [bytes](ChunkBuffer& b) { b.Raw(bytes.data(), bytes.size()); });
    }
  }
  w.AddChunk("SEQN", [](ChunkBuffer& b) {
    b.U8(1);
    b.Align(4);  // counted from the file's start: the chunk's data starts on a word
    b.U32(7);
  });
  const auto f = w.Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The result is the position of the chunk's data, not of its tag, so the length word lies four
    // bytes before it.
    const long at = gamedata::FindChunk(f, c.tag);
    ASSERT_GT(at, 0);
    EXPECT_EQ(Get(f, size_t(at) - 4), c.length);
    // The padding has to be zero. The loop does not run where the length equals the byte count.
    for (size_t i = c.bytes; i < c.length; ++i) EXPECT_EQ(f[size_t(at) + i], 0) << i;
    if (!c.raw) {
      EXPECT_EQ(at % 4, 0);
    }
  }
  // After the odd-sized chunks the sequence chunk's alignment is the file's.
  const long seqn = gamedata::FindChunk(f, "SEQN");
  ASSERT_GT(seqn, 0);
  EXPECT_EQ(seqn % 4, 0);
  // The single byte at 0 is padded to 4, where the 7 then stands.
  EXPECT_EQ(Get(f, size_t(seqn) + 4), 7u);
  // Building is inside the checked block too, so the refusal of an alignment of 8 may come from
  // either call.
  EXPECT_THROW(
      {
        GameDataWriter bad;
        bad.AddChunk("SEQN", [](ChunkBuffer& b) { b.Align(8); });
        bad.Build();
      },
      std::invalid_argument);
}

TEST(GameDataWriter, CustomChunksReferToStringsAndPlaces) {
  GameDataWriter w;
  // Lives outside the callback because the callback fills it in by reference.
  gamedata::Label target = -1;
  w.AddChunk("ROOM", [&](ChunkBuffer& b) {
    b.String("room_name");
    target = b.NewLabel();
    // Both references are written before the label is bound, so they must be filled in afterwards.
    // The words lie at 0 (name), 4 (Ref), 8 (RelRef), 12 (filler) and 16 (target).
    b.Ref(target);
    b.RelRef(target);
    b.U32(0xdeadbeef);
    b.Bind(target);
    b.U32(42);
  });
  auto f = w.Build();
  const long room = gamedata::FindChunk(f, "ROOM");
  ASSERT_GT(room, 0);
  const uint32_t name = Get(f, size_t(room));
  EXPECT_STREQ(reinterpret_cast<const char*>(&f[name]), "room_name");
  EXPECT_EQ(Get(f, name - 4), 9u);  // the string record's length word
  // Ref stores a position in the file, while RelRef stores the distance from its own word: 16 - 8
  // = 8.
  EXPECT_EQ(Get(f, size_t(room) + 4), uint32_t(room) + 16);
  EXPECT_EQ(int32_t(Get(f, size_t(room) + 8)), 8);
  EXPECT_EQ(Get(f, uint32_t(room) + 16), 42u);
}

TEST(GameDataWriter, RefusesWhatItCannotWrite) {
  {
    GameDataWriter w;
    w.AddCodeEntry({.name = "c", .code = {0, 0, 0, 0}});
    w.AddVariable({.name = "v", .uses = {{0, 4}}});  // the chain word would be past the code
    EXPECT_THROW(w.Build(), std::invalid_argument);
  }
  {
    GameDataWriter w;
    // The use names code entry 3, but this writer has no code at all.
    w.AddVariable({.name = "v", .uses = {{3, 0}}});
    EXPECT_THROW(w.Build(), std::invalid_argument);
  }
  {
    GameDataWriter w;
    gamedata::HeaderSpec h;
    h.version = 7;
    // Orders a room although no room was added.
    h.roomOrder = {1};
    w.SetHeader(h);
    EXPECT_THROW(w.Build(), std::invalid_argument);
  }
  GameDataWriter w;
  // Refused at once rather than in Build: entry 0 does not exist yet, and the new entry cannot
  // share its own code.
  EXPECT_THROW(w.AddCodeEntry({.name = "c", .sharesCodeOf = 0}), std::invalid_argument);
}

}  // namespace
