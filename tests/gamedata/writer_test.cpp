// The writer's own rules: chunk order, references across chunks, and specs it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "gamedata/game_data_writer.h"

namespace {

using gamedata::ChunkBuffer;
using gamedata::GameDataWriter;

uint32_t Get(const std::vector<uint8_t>& f, size_t at) {
  uint32_t v;
  std::memcpy(&v, &f[at], 4);
  return v;
}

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
  EXPECT_EQ(Tags(f), (std::vector<std::string>{"GEN8", "OPTN", "ROOM", "TPAG", "CODE", "STRG",
                                               "TXTR", "Zzz1"}));
  EXPECT_EQ(Get(f, 4), f.size() - 8);
  EXPECT_EQ(std::memcmp(f.data(), "FORM", 4), 0);
}

TEST(GameDataWriter, CustomChunksReferToStringsAndPlaces) {
  GameDataWriter w;
  gamedata::Label target = -1;
  w.AddChunk("ROOM", [&](ChunkBuffer& b) {
    b.String("room_name");
    target = b.NewLabel();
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
    w.AddVariable({.name = "v", .uses = {{3, 0}}});
    EXPECT_THROW(w.Build(), std::invalid_argument);
  }
  {
    GameDataWriter w;
    gamedata::HeaderSpec h;
    h.version = 7;
    h.roomOrder = {1};
    w.SetHeader(h);
    EXPECT_THROW(w.Build(), std::invalid_argument);
  }
  GameDataWriter w;
  EXPECT_THROW(w.AddCodeEntry({.name = "c", .sharesCodeOf = 0}), std::invalid_argument);
}

}  // namespace
