// Strings, code entries, the opcode upgrade, and the use chains of variables and
// functions, written by the writer and read back by the loader.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/code_tables.h"
#include "assets/game_header.h"
#include "gamedata/game_data_writer.h"
#include "loader_fixture.h"
#include "vm/code_object.h"

namespace {

using gamedata::GameDataWriter;

// Adds nothing to LoaderTest, whose Load, Log, fake_ and trace_ the tests use; it only gives them
// a suite name.
class CodeListsTest : public kvtest::LoaderTest {};

// Lowest byte first, whatever the host: 0x2003 becomes 03 20 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

// Copies the bytes because code inside a file need not be aligned. The offset is in bytes and is
// not checked, so four bytes must follow it.
uint32_t WordAt(const uint8_t* code, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, code + offset, 4);
  return v;
}

// The version selects the format under test: 14 has its opcodes upgraded and its variables
// resolved by name, 15 keeps its code and carries scope and index for each variable.
GameDataWriter WithVersion(int version) {
  GameDataWriter w;
  gamedata::HeaderSpec h;
  h.version = uint8_t(version);
  w.SetHeader(h);
  return w;
}

TEST_F(CodeListsTest, StringsRoundTrip) {
  GameDataWriter w = WithVersion(15);
  EXPECT_EQ(w.AddString("alpha"), 0u);
  w.AddString("");
  w.AddString("with space");
  // A repeated string gives back its first index and adds no entry, so "" stays at 1 and "with
  // space" at 2.
  EXPECT_EQ(w.AddString("alpha"), 0u);
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_STREQ(GameFile_String(0), "alpha");
  EXPECT_STREQ(GameFile_String(1), "");
  EXPECT_STREQ(GameFile_String(2), "with space");
  EXPECT_EQ(g_GameStrings.entries[2].length, 10u);
  // Indexes just outside either end give null, while the empty string at 1 is a real pointer to
  // "".
  EXPECT_EQ(GameFile_String(-1), nullptr);
  EXPECT_EQ(GameFile_String(int(g_GameStrings.entries.size())), nullptr);
}

TEST_F(CodeListsTest, CodeEntriesOfFormat15) {
  GameDataWriter w = WithVersion(15);
  w.AddCodeEntry(
      {.name = "kvl_Script_a", .code = Words({1, 2, 3}), .localCount = 4, .argumentWord = 0x2003});
  // Has no code of its own: it borrows entry 0's and starts 8 bytes in, at the third word.
  w.AddCodeEntry({.name = "kvl_Script_b", .code = {}, .sharesCodeOf = 0, .sharedStart = 8});
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_TRUE(g_GameHeader.codePresent);
  ASSERT_EQ(g_CodeEntries.size(), 2u);
  const CodeEntry& a = g_CodeEntries[0];
  EXPECT_STREQ(a.name, "kvl_Script_a");
  EXPECT_EQ(a.length, 12u);
  EXPECT_EQ(a.localCount, 4);
  EXPECT_EQ(a.argumentWord, 0x2003);
  EXPECT_EQ(a.sharedStart, 0u);
  EXPECT_EQ(WordAt(a.code, 8), 3u);
  // The shared entry points to the beginning of the code, not to its own start; the 8 bytes stay
  // apart in sharedStart.
  EXPECT_EQ(g_CodeEntries[1].code, a.code);
  EXPECT_EQ(g_CodeEntries[1].sharedStart, 8u);
}

// The inner block frees the first file's bytes before the second load, so a table left over from
// the first would point into freed memory. The flag is checked as true in between, which proves
// that the second load is what clears it.
TEST_F(CodeListsTest, AFileWithoutCodeReachesNothingOfTheFileBefore) {
  {
    GameDataWriter w = WithVersion(15);
    w.AddCodeEntry({.name = "kvl_Script_a", .code = Words({1, 2, 3}), .localCount = 4});
    auto file = w.Build();
    ASSERT_TRUE(Load(file)) << Log();
    ASSERT_TRUE(g_GameFileCode.hasCodeChunk);
  }  // the first file is gone
  GameDataWriter w = WithVersion(15);
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_FALSE(g_GameFileCode.hasCodeChunk);
  EXPECT_EQ(g_GameFileCode.entryCount, 0);
  EXPECT_EQ(g_GameFileCode.entries, nullptr);
  // A code object of entry 0 has no byte code to load now.
  CCode code(0, 0);
  EXPECT_STREQ(code.codeName, "");
}

// In 0x13000000 the low five bits of the top byte, 0x13, are a compare of kind 3: the opcode
// becomes 0x15 and the kind goes to bits 8 to 15, giving 0x15000300. In 0xa2000000 the low five
// bits, 2, become 6 and the upper three, 0xa0, stay, giving 0xa6000000.
TEST_F(CodeListsTest, OldOpcodesAreUpgradedAndOperandsSkipped) {
  struct Case {
    uint32_t old, upgraded;
  };
  // Top byte: opcode in the low five bits; 0x40 marks an operand whose size the data
  // type (bits 16 to 23) gives.
  const Case cases[] = {
      {0x13000000, 0x15000300},  // compare, kind 3
      {0x11001234, 0x15000134},  // compare, kind 1, bits 8-15 replaced
      {0x16000000, 0x15000600}, {0x01000000, 0x05000000}, {0x0f000000, 0x13000000},
      {0x10000000, 0x14000000}, {0x17000000, 0x16000000}, {0x1e000000, 0x1d000000},
      {0x1f000000, 0x1f000000}, {0xa2000000, 0xa6000000},  // the upper three bits stay
  };
  // None of the cases has the 0x40 bit, so each is one word long and case i lies at byte 4 * i.
  std::vector<uint32_t> words;
  for (const Case& c : cases) words.push_back(c.old);
  // An instruction with an 8-byte operand (type 0) whose operand words look like
  // opcodes, then one with a 4-byte operand (type 2), then a plain one.
  words.insert(words.end(),
               {0x41000000, 0x13000000, 0x13000000, 0x41020000, 0x13000000, 0x13000000});
  // Words takes only a braced list, so the vector is turned into bytes here in the same order.
  std::vector<uint8_t> code;
  for (uint32_t v : words)
    for (int i = 0; i < 4; ++i) code.push_back(uint8_t(v >> (8 * i)));
  GameDataWriter w = WithVersion(14);
  w.AddCodeEntry({.name = "kvl_Script_old", .code = code});
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  const uint8_t* c = g_CodeEntries[0].code;
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(WordAt(c, uint32_t(4 * i)), cases[i].upgraded) << "case " << i;
  // Ten cases of four bytes put the tail at 40. Its instructions are at 40, 52 and 60, with the
  // operands at 44, 48 and 56.
  const uint32_t tail = uint32_t(4 * std::size(cases));
  EXPECT_EQ(WordAt(c, tail), 0x45000000u);
  EXPECT_EQ(WordAt(c, tail + 4), 0x13000000u);  // operand untouched
  EXPECT_EQ(WordAt(c, tail + 8), 0x13000000u);
  EXPECT_EQ(WordAt(c, tail + 12), 0x45020000u);
  EXPECT_EQ(WordAt(c, tail + 16), 0x13000000u);
  // The last word is upgraded, so the walk was back in step after both operands. A wrong operand
  // size would have changed an operand or skipped an instruction.
  EXPECT_EQ(WordAt(c, tail + 20), 0x15000300u);
}

// The same word becomes 0x15000300 in a file of version 14.
TEST_F(CodeListsTest, Format15CodeIsNotRewritten) {
  GameDataWriter w = WithVersion(15);
  w.AddCodeEntry({.name = "kvl_Script_new", .code = Words({0x13000000})});
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_EQ(WordAt(g_CodeEntries[0].code, 0), 0x13000000u);
}

// A use names the instruction's offset, and the word after it is rewritten: uses 0 and 8 of the
// first entry change bytes 4 and 12. The chain runs on into the second entry, so the loader has to
// follow it across code entries.
TEST_F(CodeListsTest, VariablesOfFormat15RewriteTheirUses) {
  GameDataWriter w = WithVersion(15);
  // Operand words carry kind bits in the top; the writer puts the chain distance below.
  int a = w.AddCodeEntry(
      {.name = "kvl_Script_a", .code = Words({0x45000000, 0xa0000000, 0x45000000, 0x30000000})});
  int b = w.AddCodeEntry({.name = "kvl_Script_b", .code = Words({0x45000000, 0xa0000000})});
  w.SetVariableCounts(1, 0, 3);
  w.AddVariable({.name = "score", .scope = -1, .index = 5, .uses = {{a, 0}, {a, 8}, {b, 0}}});
  w.AddVariable({.name = "temp", .scope = -7, .index = 2, .uses = {}});
  w.AddVariable({.name = "gv", .scope = -5, .index = -6, .uses = {}});
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_EQ(g_GameVariables.globalCount, 1);
  EXPECT_EQ(g_GameVariables.instanceCount, 2);  // 0 reads as 2
  EXPECT_EQ(g_GameVariables.localCount, 3);
  ASSERT_EQ(fake_.inits.size(), 1u);
  // The start-up call gets the global count and the instance count after 0 was raised to 2; the
  // local count is not passed.
  EXPECT_EQ(fake_.inits[0], (std::pair<int, int>{1, 2}));
  ASSERT_EQ(fake_.added.size(), 3u);
  EXPECT_EQ(fake_.added[0].name, "score");
  EXPECT_EQ(fake_.added[1].scope, -7);
  EXPECT_EQ(fake_.added[2].scope, -6);  // index -6 registers under scope -6
  EXPECT_EQ(fake_.added[2].index, -6);
  ASSERT_EQ(g_GameVariables.entries.size(), 3u);
  // The id is 100000 above the index 5.
  EXPECT_EQ(g_GameVariables.entries[0].id, 100005);
  const uint8_t* ca = g_CodeEntries[size_t(a)].code;
  const uint8_t* cb = g_CodeEntries[size_t(b)].code;
  // The chain distance in the low bits gives way to the id, and the kind bits on top survive.
  EXPECT_EQ(WordAt(ca, 4), 0xa0000000u | 100005u);
  EXPECT_EQ(WordAt(ca, 12), 0x30000000u | 100005u);
  EXPECT_EQ(WordAt(cb, 4), 0xa0000000u | 100005u);
  EXPECT_EQ(WordAt(ca, 0), 0x45000000u);  // the instruction itself stays
  EXPECT_NE(std::string(trace_.text).find("got 1 global variables\n"), std::string::npos);
}

// The file holds three variables but four are registered: one more "arguments" joins them, and
// both go under index 10000000. The name decides this, as "other" with the same scope and index -6
// goes to scope -6 instead.
TEST_F(CodeListsTest, JsModeRegistersArguments) {
  GameDataWriter w;
  gamedata::HeaderSpec h;
  h.flags = 0x8000;
  w.SetHeader(h);
  w.AddVariable({.name = "arguments", .scope = -1, .index = -6});
  w.AddVariable({.name = "other", .scope = -1, .index = -6});
  w.AddVariable({.name = "pad", .scope = -1, .index = 1});
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  ASSERT_EQ(fake_.added.size(), 4u);
  EXPECT_EQ(fake_.added[0].name, "arguments");
  EXPECT_EQ(fake_.added[0].index, 10000000);
  EXPECT_EQ(fake_.added[1].scope, -1);
  EXPECT_EQ(fake_.added[1].index, 10000000);
  EXPECT_EQ(fake_.added[2].scope, -6);
}

// Three counts and no variable make a list too short to be read. The counts of 3 are then ignored
// and the tables start from zeros, without the raising of the instance count to 2.
TEST_F(CodeListsTest, ShortVariableListResetsTheTables) {
  GameDataWriter s = WithVersion(15);
  s.SetVariableCounts(3, 3, 3);  // 12 bytes
  auto file = s.Build();
  ASSERT_TRUE(Load(file)) << Log();
  ASSERT_EQ(fake_.inits.size(), 1u);
  EXPECT_EQ(fake_.inits[0], (std::pair<int, int>{0, 0}));
  EXPECT_EQ(g_GameVariables.globalCount, 0);
}

// Variables of this format are given by name and uses alone, so the ids come from the names: a
// built-in keeps its own number, others are numbered from 100000 up.
TEST_F(CodeListsTest, OldVariablesAreResolvedByName) {
  GameDataWriter w = WithVersion(14);
  int a = w.AddCodeEntry(
      {.name = "kvl_Script_a", .code = Words({0x45000000, 0x80000000, 0x45000000, 0x00000000})});
  w.AddVariable({.name = "x", .uses = {{a, 0}, {a, 8}}});
  w.AddVariable({.name = "health", .uses = {{a, 8}}});
  w.AddVariable({.name = "mana", .uses = {}});
  auto file = w.Build();
  // Two variables on one use: the second rewrites the word the first rewrote.
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_EQ(g_GameVariables.entries[0].id, 0);       // built-in x
  EXPECT_EQ(g_GameVariables.entries[1].id, 100000);  // first run-time name
  EXPECT_EQ(WordAt(g_CodeEntries[0].code, 4), 0x80000000u);
  // Both variables claim this word; x, with id 0, comes first and health, with 100000, has the
  // last say.
  EXPECT_EQ(WordAt(g_CodeEntries[0].code, 12), 100000u);
}

// The same use offsets mean different words in the two formats. Version 15 overwrites the word at
// the use, here the 0xd9000000 words themselves, and version 14 the operand four bytes later.
// Either way the function's index, 7, replaces the whole word.
TEST_F(CodeListsTest, FunctionUsesOfBothFormats) {
  for (int version : {14, 15}) {
    SCOPED_TRACE(version);
    GameDataWriter w = WithVersion(version);
    int a = w.AddCodeEntry({.name = "kvl_Script_main",
                            .code = Words({0xd9000000, 0x11111111, 0xd9000000, 0x22222222})});
    w.AddFunction({.name = "show_message", .uses = {{a, 0}, {a, 8}}});
    if (version >= 15)
      w.AddCodeLocals({.codeName = "kvl_Script_main", .locals = {{0, "i"}, {1, "count"}}});
    auto file = w.Build();
    // Both rounds share one fixture, so locals recorded earlier must not count in this round.
    fake_.codeLocals.clear();
    ASSERT_TRUE(Load(file)) << Log();
    ASSERT_EQ(g_GameFunctions.size(), 1u);
    EXPECT_EQ(g_GameFunctions[0].index, 7);
    const uint8_t* c = g_CodeEntries[0].code;
    if (version >= 15) {
      // The use word itself.
      EXPECT_EQ(WordAt(c, 0), 7u);
      EXPECT_EQ(WordAt(c, 8), 7u);
      EXPECT_EQ(WordAt(c, 4), 0x11111111u);
      ASSERT_EQ(fake_.codeLocals.size(), 1u);
      EXPECT_EQ(fake_.codeLocals[0], "kvl_Script_main: 0=i 1=count");
    } else {
      // The word after it.
      EXPECT_EQ(WordAt(c, 4), 7u);
      EXPECT_EQ(WordAt(c, 12), 7u);
      EXPECT_TRUE(fake_.codeLocals.empty());
    }
  }
}

// The fixture records the load error, so the whole text can be compared, line breaks included.
TEST_F(CodeListsTest, UnknownFunctionFailsTheLoad) {
  GameDataWriter w = WithVersion(15);
  w.AddFunction({.name = "no_such_function"});
  auto file = w.Build();
  EXPECT_FALSE(Load(file));
  ASSERT_EQ(fake_.loadErrors.size(), 1u);
  EXPECT_EQ(fake_.loadErrors[0], "Error on load\nUnable to find function no_such_function\n");
}

TEST_F(CodeListsTest, UnregistrableVariableFailsTheLoad) {
  GameDataWriter w = WithVersion(15);
  w.AddVariable({.name = "unregistrable", .scope = -1, .index = 0});
  w.AddVariable({.name = "pad", .scope = -1, .index = 1});
  auto file = w.Build();
  EXPECT_FALSE(Load(file));
  // One error for two variables: the report names the first, and none follows for the second.
  ASSERT_EQ(fake_.loadErrors.size(), 1u);
  EXPECT_EQ(fake_.loadErrors[0], "Error on load\nUnable to find variable unregistrable\n");
}

}  // namespace
