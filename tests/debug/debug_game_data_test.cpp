// The game data for the debugger byte for byte, the debug information reply and the
// bounded walk of the debug information file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/code_tables.h"
#include "assets/object.h"
#include "core/hash.h"
#include "data/buffer.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"

namespace {

std::vector<uint32_t> DebuggerWords(const IBuffer& b, int32_t from = 0) {
  std::vector<uint32_t> w(size_t(b.cursor - from) / 4);
  memcpy(w.data(), b.data + from, w.size() * 4);
  return w;
}

std::vector<uint8_t> DebuggerInfoFile(const std::vector<uint32_t>& instOffsets,
                                      const std::string& names) {
  // "VXDB", size, INST chunk {count, offsets}, then the names.
  std::vector<uint32_t> words = {0x42445856, 0, 0x54534E49, uint32_t(4 + 4 * instOffsets.size()),
                                 uint32_t(instOffsets.size())};
  words.insert(words.end(), instOffsets.begin(), instOffsets.end());
  std::vector<uint8_t> bytes(words.size() * 4);
  memcpy(bytes.data(), words.data(), bytes.size());
  // The names ride in a chunk of their own so the walk steps over them.
  const uint32_t tag = 0x454D414E, length = uint32_t(names.size());
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&tag),
               reinterpret_cast<const uint8_t*>(&tag) + 4);
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&length),
               reinterpret_cast<const uint8_t*>(&length) + 4);
  bytes.insert(bytes.end(), names.begin(), names.end());
  const uint32_t size = uint32_t(bytes.size() - 8);
  memcpy(bytes.data() + 4, &size, 4);
  return bytes;
}

}  // namespace

TEST(DebugGameData, AnObjectWithoutEventsSendsFifteenEmptyLists) {
  Hash<CObject>* saved = g_ObjectHash;
  g_ObjectHash = new Hash<CObject>(512);
  auto* o = new CObject();
  o->index = 3;
  o->name = "obj_wal";
  g_ObjectHash->Insert(3, o);
  IBuffer b(64, buffer_grow, 1);
  Debug_WriteObjects(&b);
  const std::vector<uint32_t> w = DebuggerWords(b);
  // The count, six fields, the name in 4 + 8 bytes, then fifteen counts of 0.
  ASSERT_EQ(w.size(), 1u + 6u + 3u + 15u);
  EXPECT_EQ(w[0], 1u);
  EXPECT_EQ(w[1], 3u);
  EXPECT_EQ(w[7], 8u);
  for (size_t i = 10; i < w.size(); ++i) EXPECT_EQ(w[i], 0u) << i;
  g_ObjectHash->Clear(Hash<CObject>::kKeepValues);
  delete g_ObjectHash;
  delete o;
  g_ObjectHash = saved;
}

TEST(DebugGameData, ALongStringArrivesCutTo256) {
  IBuffer b(64, buffer_grow, 1);
  Debug_WriteShortString(&b, std::string(300, 'q').c_str());
  uint32_t length = 0;
  memcpy(&length, b.data, 4);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(b.cursor, 4 + 256);
  EXPECT_EQ(b.data[4 + 255], 0);
  EXPECT_EQ(b.data[4 + 254], 'q');
  b.Seek(0, 0);
  Debug_WriteShortString(&b, std::string(255, 'q').c_str());
  memcpy(&length, b.data, 4);
  EXPECT_EQ(length, 256u);
}

TEST(DebugGameData, TheInstanceTableIsReadWithinTheFile) {
  // Names at the offsets after the header (20 + 8 bytes of the INST chunk) and its chunk.
  const std::string names = std::string("inst_a\0inst_b\0", 14);
  std::vector<uint8_t> f = DebuggerInfoFile({0, 0}, names);
  const uint32_t first = uint32_t(f.size() - names.size());
  memcpy(f.data() + 20, &first, 4);
  const uint32_t beyond = uint32_t(f.size() + 100);
  memcpy(f.data() + 24, &beyond, 4);
  std::vector<const char*> got;
  ASSERT_TRUE(Debug_ParseDebugInfo(f.data(), int32_t(f.size()), &got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_STREQ(got[0], "inst_a");
  EXPECT_EQ(got[1], nullptr);  // an offset past the file names nothing
  // A count larger than the chunk, a chunk longer than the file, a wrong size word.
  std::vector<uint8_t> big = f;
  const uint32_t many = 0xFFFFFFFF;
  memcpy(big.data() + 16, &many, 4);
  EXPECT_TRUE(Debug_ParseDebugInfo(big.data(), int32_t(big.size()), &got));
  EXPECT_EQ(got.size(), 2u);
  std::vector<uint8_t> longChunk = f;
  memcpy(longChunk.data() + 12, &many, 4);
  EXPECT_FALSE(Debug_ParseDebugInfo(longChunk.data(), int32_t(longChunk.size()), &got));
  EXPECT_FALSE(Debug_ParseDebugInfo(f.data(), int32_t(f.size() - 1), &got));
}

TEST(DebugGameData, TheDebugInformationFileBesideTheGameIsSentWhole) {
  char dir[] = "/tmp/kv_debug_infoXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string game = std::string(dir) + "/game.vxg";
  Debug_LoadDebugInfo(game.c_str());
  EXPECT_EQ(g_DebugInfoFile.size, 0);
  const std::vector<uint8_t> f = DebuggerInfoFile({}, "");
  const std::string info = std::string(dir) + "/game.vxdebug";
  FILE* out = fopen(info.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(f.data(), 1, f.size(), out);
  fclose(out);
  Debug_LoadDebugInfo(game.c_str());
  EXPECT_EQ(g_DebugInfoFile.size, int32_t(f.size()));
  Debug_FreeDebugInfo();
  remove(info.c_str());
  remove(dir);
}
