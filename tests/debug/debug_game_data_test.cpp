// The game data for the debugger byte for byte, the debug information reply and the
// bounded walk of the debug information file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/code_tables.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hash.h"
#include "data/buffer.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "gamedata/debug_info_writer.h"
#include "vm/code_object.h"
#include "vm/variable_registry.h"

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
  DebugInfoFile got;
  ASSERT_TRUE(Debug_ParseDebugInfo(f.data(), int32_t(f.size()), &got));
  ASSERT_EQ(got.instanceNames.size(), 2u);
  EXPECT_STREQ(got.instanceNames[0], "inst_a");
  EXPECT_EQ(got.instanceNames[1], nullptr);  // an offset past the file names nothing
  // A count larger than the chunk, a chunk longer than the file, a wrong size word.
  std::vector<uint8_t> big = f;
  const uint32_t many = 0xFFFFFFFF;
  memcpy(big.data() + 16, &many, 4);
  EXPECT_TRUE(Debug_ParseDebugInfo(big.data(), int32_t(big.size()), &got));
  EXPECT_EQ(got.instanceNames.size(), 2u);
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

namespace {

// Reads a reply's fields in order.
struct DebuggerFields {
  const IBuffer& b;
  int32_t at = 0;
  uint32_t U32() {
    uint32_t v = 0;
    if (at + 4 <= b.cursor) memcpy(&v, b.data + at, 4);
    at += 4;
    return v;
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
  }
  std::string Text() {
    const uint32_t n = U32();
    if (n == 0 || at + int32_t(n) > b.cursor) return "(bad text)";
    std::string s(reinterpret_cast<const char*>(b.data + at), n - 1);
    at += int32_t(n);
    return s;
  }
};

}  // namespace

TEST(DebugGameData, TwoRoomsOfTwoCreationCodesTakeTheInstanceNamesZeroToThree) {
  const bool hadCode = g_GameFileCode.hasCodeChunk;
  g_GameFileCode.hasCodeChunk = true;
  // Instance records: the id at +12, the creation-code slot at +16.
  struct Entry {
    int32_t id, codeIndex;
  };
  const Entry rooms[2][3] = {{{100001, 10}, {-1, 11}, {100002, 12}},  // -1: no instance
                             {{100003, 13}, {100004, -1}, {100005, 14}}};
  std::vector<std::vector<uint8_t>> records;
  for (int r = 0; r < 2; ++r) {
    CRoom* room = Room_Data(Room_Add());
    for (const Entry& e : rooms[r]) {
      std::vector<uint8_t> record(48, 0);
      const int32_t slot = Code_AddCreationCode(e.codeIndex, 0);
      memcpy(record.data() + 12, &e.id, 4);
      memcpy(record.data() + 16, &slot, 4);
      records.push_back(std::move(record));
    }
    for (size_t i = records.size() - 3; i < records.size(); ++i)
      room->instanceEntries.push_back(records[i].data());
  }
  g_DebugInfoFile.instanceNames = {"inst_0", "inst_1", "inst_2", "inst_3"};
  IBuffer b(64, buffer_grow, 1);
  Debug_WriteRooms(&b);
  DebuggerFields f{b};
  EXPECT_EQ(f.U32(), 2u);
  const uint32_t codes[2][2] = {{10, 12}, {13, 14}};
  const uint32_t ids[2][2] = {{100001, 100002}, {100003, 100005}};
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    f.Text();                         // the room's name
    EXPECT_EQ(f.U32(), 0xFFFFFFFFu);  // no creation code of its own
    ASSERT_EQ(f.U32(), 2u);           // the entries that have both
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(f.U32(), codes[r][k]);
      EXPECT_EQ(f.U64(), 0u);  // creation codes without byte code
      EXPECT_EQ(f.Text(), "inst_" + std::to_string(2 * r + k));
      EXPECT_EQ(f.U32(), ids[r][k]);
    }
  }
  EXPECT_EQ(f.at, b.cursor);
  // Without the debug information every name is "<null>".
  g_DebugInfoFile.instanceNames.clear();
  b.Seek(0, 0);
  Debug_WriteRooms(&b);
  DebuggerFields g{b};
  g.U32();
  g.Text();
  g.U32();
  g.U32();
  g.U32();
  g.U64();
  EXPECT_EQ(g.Text(), "<null>");
  for (CRoom* room : g_RoomTable)
    if (room) room->instanceEntries.clear();
  Room_FreeAll();
  Code_FreeCreationCodes();
  g_GameFileCode.hasCodeChunk = hadCode;
}

TEST(DebugGameData, TheFunctionsSectionListsEveryNamedVariableSlotByItsId) {
  Code_Variable_Init(0, 0);
  const VariableId hp = Code_Variable_FindOrAdd("debug_hp");
  const VariableId speed = Code_Variable_FindOrAdd("debug_speed");
  ASSERT_GE(hp, kVariableIdUserBase);
  IBuffer b(64, buffer_grow, 1);
  Debug_WriteFunctions(&b);
  DebuggerFields f{b};
  const uint32_t functions = f.U32();
  for (uint32_t i = 0; i < functions; ++i) f.Text();
  const uint32_t variables = f.U32();
  ASSERT_EQ(variables, uint32_t(Code_Variable_GetInstanceCount()));
  std::vector<std::pair<uint32_t, std::string>> got;
  for (uint32_t i = 0; i < variables; ++i) {
    const uint32_t id = f.U32();
    got.emplace_back(id, f.Text());
  }
  EXPECT_NE(
      std::find(got.begin(), got.end(), std::make_pair(uint32_t(hp), std::string("debug_hp"))),
      got.end());
  EXPECT_NE(std::find(got.begin(), got.end(),
                      std::make_pair(uint32_t(speed), std::string("debug_speed"))),
            got.end());
  const uint32_t strings = f.U32();
  for (uint32_t i = 0; i < strings; ++i) f.Text();
  EXPECT_EQ(f.at, b.cursor);
  Code_Variable_Shutdown();
}

namespace {

void DebuggerPatch32(std::vector<uint8_t>& f, size_t at, uint32_t value) {
  memcpy(f.data() + at, &value, 4);
}

}  // namespace

// The records and sources of the debug file, as the game-data tool writes them, and what a
// damaged table gives: an entry whose record is not whole and aligned inside the file,
// or a text without its end inside it, counts as none.
TEST(DebugGameData, TheRecordsAndSourcesAreReadWithinTheFile) {
  const std::vector<uint8_t> good =
      gamedata::WriteDebugInfo({{.codeIndex = 2, .source = "a;\nb;\n", .lines = {{0, 0}, {8, 3}}},
                                {.codeIndex = 0, .source = "c;\n", .lines = {}}},
                               {"inst_x"});
  // Layout: 8 bytes of file header, DBGI {tag, length, N = 3, 3 entry numbers, M = 1, one
  // offset, the record}, then SCPT and INST.
  const size_t firstOffset = 8 + 8 + 4 + 12 + 4;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool record;
  };
  const Case cases[] = {
      {"as written", 0, 0, true},
      {"past the file", firstOffset, uint32_t(good.size() + 4), false},
      {"not aligned", firstOffset, 0, false},  // patched below to the record's offset + 2
      {"a count past the file", 0, 0, false},  // patched below: the record's word count
      {"an entry number past the table", 8 + 8 + 4 + 8, 7, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    uint32_t record = 0;
    memcpy(&record, f.data() + firstOffset, 4);
    if (c.at) DebuggerPatch32(f, c.at, c.value);
    if (std::string(c.what) == "not aligned") DebuggerPatch32(f, firstOffset, record + 2);
    if (std::string(c.what) == "a count past the file") DebuggerPatch32(f, record, 0x40000000);
    DebugInfoFile got;
    ASSERT_TRUE(Debug_ParseDebugInfo(f.data(), int32_t(f.size()), &got)) << c.what;
    ASSERT_EQ(got.entryNumbers.size(), 3u) << c.what;
    ASSERT_EQ(got.entryOffsets.size(), 1u) << c.what;
    const int32_t entry = got.entryNumbers[2];
    const bool has = entry >= 0 && entry < int32_t(got.entryOffsets.size()) &&
                     got.entryOffsets[size_t(entry)] != 0;
    EXPECT_EQ(has, c.record) << c.what;
    if (c.record) {
      const uint8_t* r = f.data() + got.entryOffsets[size_t(entry)];
      uint32_t words = 0, second[2] = {};
      memcpy(&words, r, 4);
      memcpy(second, r + 4 + 8, 8);
      EXPECT_EQ(words, 4u);
      EXPECT_EQ(second[0], 8u);
      EXPECT_EQ(second[1], 3u);
    }
    ASSERT_EQ(got.sources.size(), 3u) << c.what;
    EXPECT_STREQ(got.sources[0], "c;\n") << c.what;
    EXPECT_EQ(got.sources[1], nullptr) << c.what;
    EXPECT_STREQ(got.sources[2], "a;\nb;\n") << c.what;
    ASSERT_EQ(got.instanceNames.size(), 1u) << c.what;
    EXPECT_STREQ(got.instanceNames[0], "inst_x") << c.what;
  }
  // A text that runs to the end of the file without its zero names nothing.
  std::vector<uint8_t> cut = good;
  DebugInfoFile got;
  ASSERT_TRUE(Debug_ParseDebugInfo(cut.data(), int32_t(cut.size()), &got));
  ASSERT_EQ(got.instanceNames.size(), 1u);
  const size_t at = size_t(reinterpret_cast<const uint8_t*>(got.instanceNames[0]) - cut.data());
  for (size_t i = at; i < cut.size(); ++i) cut[i] = 'x';
  ASSERT_TRUE(Debug_ParseDebugInfo(cut.data(), int32_t(cut.size()), &got));
  ASSERT_EQ(got.instanceNames.size(), 1u);
  EXPECT_EQ(got.instanceNames[0], nullptr);
}
