// The chunk walk: dispatch, unknown tags, registered readers, kept lists, textures, the
// binding of compiled functions, and reading the file.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/compiled_code.h"
#include "assets/game_data_hooks.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/textures.h"
#include "gamedata/game_data_writer.h"
#include "loader_fixture.h"
#include "support/test_support.h"

namespace {

using gamedata::GameDataWriter;

class WalkerTest : public kvtest::LoaderTest {};

std::vector<std::pair<std::string, std::vector<uint8_t>>> g_read;

bool RecordingReader(uint8_t* data, uint32_t length, const GameImage&) {
  g_read.push_back({GameData_CurrentChunk(), std::vector<uint8_t>(data, data + length)});
  return false;  // the walk ignores it
}

TEST_F(WalkerTest, RegisteredReadersGetTheirChunks) {
  g_read.clear();
  ASSERT_TRUE(GameData_RegisterChunkReader(ChunkTag("ROOM"), RecordingReader));
  EXPECT_FALSE(GameData_RegisterChunkReader(ChunkTag("CODE"), RecordingReader));
  EXPECT_FALSE(GameData_RegisterChunkReader(ChunkTag("ZZZZ"), RecordingReader));
  GameDataWriter w;
  w.AddRawChunk("ROOM", {1, 2, 3, 4, 5});
  w.AddRawChunk("SPRT", {9, 9, 9, 9});  // known, no reader yet
  w.AddRawChunk("NINE", {0, 0, 0, 0});
  w.AddRawChunk("DAFL", {0, 0, 0, 0});
  w.AddRawChunk("AGRP", {1, 0, 0, 0});  // the audio system is off
  w.AddRawChunk("OPTN", {});            // length 0: only logged
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  ASSERT_EQ(g_read.size(), 1u);
  EXPECT_EQ(g_read[0].first, "ROOM");
  EXPECT_EQ(g_read[0].second, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_NE(debug_.text.find("No reader for chunk SPRT yet, skipped\n"), std::string::npos);
  EXPECT_NE(debug_.text.find("Nine-slice resource type not handled yet\n"), std::string::npos);
  EXPECT_EQ(debug_.text.find("AGRP"), std::string::npos);
  EXPECT_NE(trace_.text.find("Process Chunk: ROOM   5\n"), std::string::npos);
  EXPECT_NE(trace_.text.find("Process Chunk: OPTN   0\n"), std::string::npos);
}

TEST_F(WalkerTest, AudioGroupsAreReadWhenTheAudioSystemIsOn) {
  g_read.clear();
  GameData_RegisterChunkReader(ChunkTag("AGRP"), RecordingReader);
  g_GameDataHooks.AudioSystemEnabled = [] { return true; };
  GameDataWriter w;
  w.AddRawChunk("AGRP", {1, 0, 0, 0});
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  ASSERT_EQ(g_read.size(), 1u);
}

TEST_F(WalkerTest, UnknownTagFailsTheLoadButTheWalkGoesOn) {
  GameDataWriter w;
  w.AddRawChunk("DAFL", {1, 2, 3, 4});
  w.AddRawChunk("RASP", {});
  w.AddGlobalInit(3);
  w.AddCodeEntry({.name = "kvl_Script_after", .code = {0, 0, 0, 0}});
  auto file = w.Build();
  // Rename both to tags nobody knows: the empty one is not even looked up.
  std::memcpy(&file[size_t(gamedata::FindChunk(file, "DAFL")) - 8], "Zq01", 4);
  std::memcpy(&file[size_t(gamedata::FindChunk(file, "RASP")) - 8], "Zq02", 4);
  ASSERT_TRUE(Code_Load(file.data(), uint32_t(file.size())));
  EXPECT_FALSE(GameData_WalkChunks(file.data(), uint32_t(file.size())));
  EXPECT_NE(debug_.text.find("unknown Chunk Zq01:" + std::to_string(int32_t(ChunkTag("Zq01")))),
            std::string::npos);
  EXPECT_EQ(debug_.text.find("Zq02"), std::string::npos);
  // Chunks after it were still read.
  EXPECT_EQ(g_Walk.globalInitCount, 1u);
  ASSERT_EQ(g_CodeEntries.size(), 1u);
}

TEST_F(WalkerTest, GlobalInitAndGameEndListsAreKept) {
  GameDataWriter w;
  w.AddGlobalInit(4);
  w.AddGlobalInit(9);
  w.AddGameEnd(2);
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << Log();
  ASSERT_EQ(g_Walk.globalInitCount, 2u);
  EXPECT_EQ(LoadU32(g_Walk.globalInitCodes + 4), 9u);
  ASSERT_EQ(g_Walk.gameEndCount, 1u);
  EXPECT_EQ(LoadU32(g_Walk.gameEndCodes), 2u);
}

int16_t PageTexture(const std::vector<uint8_t>& file, int item) {
  const long tpag = gamedata::FindChunk(file, "TPAG");
  uint32_t at;
  std::memcpy(&at, &file[size_t(tpag) + 4 + 4 * size_t(item)], 4);
  int16_t v;
  std::memcpy(&v, &file[at + 20], 2);
  return v;
}

TEST_F(WalkerTest, TexturesAreCreatedAndPagesRemapped) {
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    fake_ = kvtest::FakeRegistry{};
    GameDataWriter w;
    gamedata::HeaderSpec h;
    h.runtimeGeneration = generation;
    w.SetHeader(h);
    w.AddTexturePageEntry({.width = 16, .height = 8, .texture = 1});
    w.AddTexturePageEntry({.texture = 0});
    w.AddTexturePageEntry({.texture = 5});  // no such texture
    w.AddTexture({.flags = 1, .extra = 3, .image = {0x89, 'P', 'N', 'G'}});
    w.AddTexture({.flags = 0, .extra = 0, .image = {1, 2, 3, 4, 5, 6, 7, 8}});
    auto file = w.Build();
    ASSERT_TRUE(Load(file)) << Log();
    EXPECT_EQ(g_TextureIds, (std::vector<int>{40, 41}));
    EXPECT_EQ(PageTexture(file, 0), 41);
    EXPECT_EQ(PageTexture(file, 1), 40);
    EXPECT_EQ(PageTexture(file, 2), 5);
    EXPECT_NE(debug_.text.find("what!!!!\n"), std::string::npos);
    EXPECT_EQ(fake_.textureScalable, (std::vector<bool>{true, false}));
    // Never more than the chunk holds, never past the file.
    const uint32_t txtr = uint32_t(gamedata::FindChunk(file, "TXTR"));
    for (uint32_t length : fake_.textureLengths) EXPECT_LE(length, file.size() - txtr);
    EXPECT_EQ(fake_.remappedGroups, (std::vector<int>{40, 41}));
    if (generation >= 2)
      EXPECT_EQ(fake_.textureExtras, (std::vector<std::pair<int, uint32_t>>{{40, 3}}));
    else
      EXPECT_TRUE(fake_.textureExtras.empty());
  }
}

TEST_F(WalkerTest, PagesAfterTheTexturesAreRemappedToo) {
  GameDataWriter w;
  w.SetChunkOrder({"GEN8", "TXTR", "TPAG"});
  w.AddTexturePageEntry({.texture = 1});
  w.AddTexture({.image = {1}});
  w.AddTexture({.image = {2}});
  auto file = w.Build();
  ASSERT_LT(gamedata::FindChunk(file, "TXTR"), gamedata::FindChunk(file, "TPAG"));
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_EQ(PageTexture(file, 0), 41);
}

// The compiled-code tables of a tiny program.
RValue& Noop(CInstance*, CInstance*, RValue& r, int, RValue**) {
  return r;
}

struct Program {
  CodeIdEntry ids[2] = {{"kvl_Script_main", 100000}, {"kvl_Object_o_a_Create_0", 100001}};
  CompiledFunctionEntry functions[2] = {{"kvl_Script_main", Noop, &ids[0]},
                                        {"kvl_Object_o_a_Create_0", Noop, &ids[1]}};
  CompiledFunctionRefEntry refShow{"show_message", 0}, refMissing{"not_there", 0};
  CompiledFunctionRefEntry* refs[3] = {&refShow, &refMissing, nullptr};
  CompiledVariableEntry own0{"score", 100000}, own1{"lives_left", 100001}, builtin{"x", -1},
      other{"elsewhere", -1};
  CompiledVariableEntry* variables[5] = {&own0, &own1, &builtin, &other, nullptr};
  CompiledCodeDescriptor descriptor{nullptr, 0, 2, 2, 2, variables, refs, functions, nullptr};
};

GameDataWriter ProgramFile(const char* secondName) {
  GameDataWriter w;
  w.AddCodeEntry({.name = "kvl_Script_main", .code = {0, 0, 0, 0}});
  w.AddCodeEntry({.name = secondName, .code = {0, 0, 0, 0}});
  return w;
}

TEST_F(WalkerTest, CompiledFunctionsBindAndNamesAreResolved) {
  Program p;
  GameData_SetCompiledCode(&p.descriptor);
  auto file = ProgramFile("kvl_Object_o_a_Create_0").Build();
  ASSERT_TRUE(Load(file)) << Log();
  EXPECT_EQ(GameData_CompiledFunctionForCode(1), &p.functions[1]);
  EXPECT_EQ(GameData_CompiledFunctionForCode(2), nullptr);
  // Before the chunks: the own names registered, the built-in looked up.
  ASSERT_GE(fake_.added.size(), 2u);
  EXPECT_EQ(fake_.added[0].name, "score");
  EXPECT_EQ(fake_.added[1].index, 1);
  EXPECT_EQ(fake_.globalNames, (std::vector<std::string>{"score", "lives_left"}));
  // After them: every name resolved.
  EXPECT_EQ(p.own0.id, 100000);
  EXPECT_EQ(p.own1.id, 100001);
  EXPECT_EQ(p.builtin.id, 0);
  EXPECT_EQ(p.other.id, 100002);
  EXPECT_EQ(p.refShow.index, 7);
  EXPECT_EQ(p.refMissing.index, -1);
  EXPECT_EQ(p.ids[0].id, 100000);  // a script's function index
  EXPECT_EQ(p.ids[1].id, 100001);  // not found: kept
}

TEST_F(WalkerTest, CodeEntriesBindToCompiledFunctionsByName) {
  Program p;
  GameData_SetCompiledCode(&p.descriptor);
  struct Case {
    std::vector<std::string> entries;
    std::vector<int> bound;  // per entry: the compiled function, or -1 for byte code
  };
  const Case cases[] = {
      // Another build's entry keeps its byte code; the shared one still binds.
      {{"kvl_Script_main", "kvl_Object_o_b_Create_0"}, {0, -1}},
      // Fewer, more or reordered entries than the program's functions.
      {{"kvl_Script_main"}, {0}},
      {{"kvl_Object_o_a_Create_0", "kvl_Script_main", "kvl_Script_extra"}, {1, 0, -1}},
  };
  for (const Case& c : cases) {
    GameDataWriter w;
    for (const std::string& name : c.entries) w.AddCodeEntry({.name = name, .code = {0, 0, 0, 0}});
    auto file = w.Build();
    ASSERT_TRUE(Load(file)) << Log();
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(GameData_CompiledFunctionForCode(int(i)),
                c.bound[i] < 0 ? nullptr : &p.functions[c.bound[i]])
          << c.entries[i];
    EXPECT_EQ(GameData_CompiledFunctionForCode(int(c.entries.size())), nullptr);
  }
}

// The program's own names come before the chunks only for the game it was compiled for,
// every code entry bound; a game file bringing byte code of its own keeps the names of
// its variable list, which the first pass registered.
TEST_F(WalkerTest, CompiledNamesAreRegisteredOnlyForTheGameTheProgramWasCompiledFor) {
  Program p;
  GameData_SetCompiledCode(&p.descriptor);
  struct Case {
    std::vector<std::string> entries;
    bool compiled;
  };
  const Case cases[] = {
      {{"kvl_Script_main", "kvl_Object_o_a_Create_0"}, true},
      {{"kvl_Object_o_a_Create_0"}, true},
      {{"kvl_Script_main", "kvl_Object_o_b_Create_0"}, false},
      {{"kvl_Script_own"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.back());
    GameDataWriter w;
    for (const std::string& name : c.entries) w.AddCodeEntry({.name = name, .code = {0, 0, 0, 0}});
    w.SetVariableCounts(1, 1, 0);
    w.AddVariable({.name = "own_global", .scope = -5, .index = 0});
    auto file = w.Build();
    fake_.inits.clear();
    fake_.added.clear();
    fake_.globalNames.clear();
    ASSERT_TRUE(Load(file)) << Log();
    EXPECT_EQ(GameData_CompiledForGame(), c.compiled);
    std::vector<std::string> added;
    for (const auto& a : fake_.added) added.push_back(a.name);
    if (c.compiled) {
      // The variable list's registry, then the program's anew.
      EXPECT_EQ(fake_.inits, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
      EXPECT_EQ(added, (std::vector<std::string>{"own_global", "score", "lives_left"}));
      EXPECT_EQ(fake_.globalNames, (std::vector<std::string>{"score", "lives_left"}));
    } else {
      EXPECT_EQ(fake_.inits, (std::vector<std::pair<int, int>>{{1, 1}}));
      EXPECT_EQ(added, (std::vector<std::string>{"own_global"}));
      EXPECT_TRUE(fake_.globalNames.empty());
    }
  }
  GameData_SetCompiledCode(nullptr);
  EXPECT_FALSE(GameData_CompiledForGame());
}

TEST_F(WalkerTest, ReadingTheGameFile) {
  kvtest::TempDir dir;
  auto file = GameDataWriter().Build();
  kvtest::WriteFile(dir.File("data.win"), std::string(file.begin(), file.end()));
  std::string reversed(file.begin(), file.end());
  std::memcpy(reversed.data(), "MROF", 4);
  kvtest::WriteFile(dir.File("mrof.win"), reversed);
  std::string other(file.begin(), file.end());
  std::memcpy(other.data(), "ABCD", 4);
  kvtest::WriteFile(dir.File("other.win"), other);

  ASSERT_EQ(GameData_ReadGameFile(dir.File("data.win").c_str()), GameFileRead::kRead);
  EXPECT_EQ(g_GameFileLength, file.size());
  EXPECT_NE(trace_.text.find("IFF wad found\n"), std::string::npos);
  EXPECT_TRUE(Code_Load(g_pGameFileImage, g_GameFileLength));
  EXPECT_TRUE(GameFile_ContainsPointer(g_pGameFileImage));
  EXPECT_TRUE(GameFile_ContainsPointer(g_pGameFileImage + file.size()));
  EXPECT_FALSE(GameFile_ContainsPointer(g_pGameFileImage + file.size() + 1));
  EXPECT_TRUE(LoadGameData());

  trace_.text.clear();
  ASSERT_EQ(GameData_ReadGameFile(dir.File("mrof.win").c_str()), GameFileRead::kRead);
  EXPECT_NE(trace_.text.find("IFF wad found\n"), std::string::npos);
  trace_.text.clear();
  ASSERT_EQ(GameData_ReadGameFile(dir.File("other.win").c_str()), GameFileRead::kRead);
  EXPECT_EQ(trace_.text.find("IFF wad found\n"), std::string::npos);

  EXPECT_EQ(GameData_ReadGameFile(dir.File("missing.win").c_str()), GameFileRead::kUnreadable);
  EXPECT_STREQ(GameData_ReadFailure(), "does not exist");
  EXPECT_NE(output_.text.find("FAILED to load File " + dir.File("missing.win")), std::string::npos);
  GameData_FreeGameFileImage();
  EXPECT_FALSE(LoadGameData());  // no image
}

// The head of the file (its first 16 bytes) and then its chunk headers, read where they lie,
// decide what they can: a file they refuse is not read further, and the passes would refuse it
// the same way; any other file is read whole.
TEST_F(WalkerTest, TheHeadRefusesWhatItDecidesAndTheRestIsReadWhole) {
  struct Case {
    const char* name;
    std::string head;   // the file's first bytes; zeros follow up to `size`
    uint32_t size;      // of the file
    bool sizeWordFits;  // the word at offset 4 is set to size - 8
    const char* fault;  // the first fault of a refusal; null: read whole
  };
  const std::string form = std::string("FORM") + std::string(4, '\0');
  const std::string empty(4, '\0');
  // A header chunk's tag and length; zeros are its data (a version 0 header of no names).
  const auto header = [](uint32_t length) {
    return std::string("GEN8") + std::string(reinterpret_cast<const char*>(&length), 4) +
           std::string(length, '\0');
  };
  // `count` chunks of `each` data bytes, and then a chunk the walk does not know that takes the
  // rest of a file of `size` bytes: headers that a window of the file holds many of, that
  // cross its end, and that each lie a page or more apart.
  const auto manyThenUnknown = [&](uint32_t count, uint32_t each, uint32_t size) {
    std::string chunks;
    for (uint32_t i = 0; i < count; ++i)
      chunks +=
          "DAFL" + std::string(reinterpret_cast<const char*>(&each), 4) + std::string(each, 'x');
    const uint32_t at = 64 + uint32_t(chunks.size());
    const uint32_t rest = size - at - 8;
    return header(48) + chunks + "ZZZZ" + std::string(reinterpret_cast<const char*>(&rest), 4);
  };
  const std::string dense = form + manyThenUnknown(3000, 92, 400000);
  const std::string sparse = form + manyThenUnknown(300, 5000, 2000000);
  const std::string denseFault = "chunk ZZZZ, offset " + std::to_string(64 + 3000 * 100) + ":";
  const std::string sparseFault = "chunk ZZZZ, offset " + std::to_string(64 + 300 * 5008) + ":";
  const Case cases[] = {
      {"many small chunks, then one the walk does not know", dense, 400000, true,
       denseFault.c_str()},
      {"chunks a page and more apart, then one the walk does not know", sparse, 2000000, true,
       sparseFault.c_str()},
      {"zeros", "", 4096, false,
       "it is not a game data file: it begins with the bytes 00 00 00 00, not FORM"},
      {"text", "Hello, world", 4096, false,
       "it is not a game data file: it begins with the bytes 48 65 6c 6c, not FORM"},
      {"three bytes", "FOR", 3, false, "it is not a game data file: it is 3 bytes long"},
      {"a FORM cut short", "FORM", 6, false, "chunk FORM, offset 0: 6 bytes is too short"},
      {"the size word one short", form + "GEN8", 4096, false,
       "chunk FORM, offset 4: its size word says 0 bytes follow the FORM header, but 4088 do"},
      {"zeros behind the FORM", form, 4096, true,
       "no GEN8 header chunk: the first chunk header, at offset 8, has no tag"},
      {"a control byte in the first tag", form + "GEN\x01", 4096, true, "has no tag"},
      {"the first chunk header cut short", form + "GEN8", 12, true,
       "chunk GEN8, offset 8: the chunk header at offset 8 is cut short"},
      {"the first chunk past the end", form + "GEN8" + std::string("\xf9\x0f\0\0", 4), 4096, true,
       "chunk GEN8, offset 12: its length 4089 runs past the end of the file (4096 bytes)"},
      {"a first chunk the walk does not know", form + "ZZZZ" + std::string("\x04\0\0\0", 4), 4096,
       true, "chunk ZZZZ, offset 8: the chunk's tag is not one the runner knows"},
      {"an empty first chunk the walk does not know", form + "ZZZZ" + empty + header(4072), 4096,
       true, nullptr},
      {"a first chunk other than the header", form + "SEQN" + empty + header(4072), 4096, true,
       nullptr},
      {"another tag whose size word fits",
       std::string("ABCD") + std::string(4, '\0') + "SEQN" + empty + header(4072), 4096, true,
       nullptr},
      {"no header among the chunks", form + "ZZZZ" + empty + "SEQN", 4096, true,
       "no GEN8 header chunk"},
      {"an empty FORM", form, 8, true, "no GEN8 header chunk"},
      {"a later chunk the walk does not know",
       form + header(48) + "\x1b[2J" + std::string("\xb8\x0f\0\0", 4), 4096, true,
       "chunk \\x1b[2J, offset 64: the chunk's tag is not one the runner knows"},
      {"a later chunk past the end", form + header(48) + "DAFL" + std::string("\xf0\x0f\0\0", 4),
       4096, true, "chunk DAFL, offset 68: its length 4080 runs past the end of the file"},
      {"a later chunk header cut short", form + header(4076) + "DAF", 4095, true,
       "chunk FORM, offset 4092: the chunk header at offset 4092 is cut short"},
      {"a later chunk past the end, after one the walk does not know",
       form + header(48) + "ZZZZ" + std::string("\x04\0\0\0", 4) + "    " + "DAFL" +
           std::string("\xf0\x0f\0\0", 4),
       4096, true, "chunk DAFL, offset 80: its length 4080 runs past the end of the file"},
  };
  kvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.head;
    file.resize(c.size, '\0');
    if (c.sizeWordFits) {
      const uint32_t size = c.size - 8;
      std::memcpy(file.data() + 4, &size, 4);
    }
    kvtest::WriteFile(dir.File("head.win"), file);
    GameData_FreeGameFileImage();
    const GameFileRead read = GameData_ReadGameFile(dir.File("head.win").c_str());
    if (!c.fault) {
      EXPECT_EQ(read, GameFileRead::kRead) << GameData_FirstFault();
      EXPECT_EQ(g_GameFileLength, c.size);
      continue;
    }
    EXPECT_EQ(read, GameFileRead::kRefused);
    EXPECT_EQ(g_pGameFileImage, nullptr);
    EXPECT_NE(std::string(GameData_FirstFault()).find(c.fault), std::string::npos)
        << GameData_FirstFault();
    // The passes, given the whole file, refuse it for the same reason.
    std::vector<uint8_t> image(file.begin(), file.end());
    EXPECT_FALSE(Code_Load(image.data(), uint32_t(image.size())) &&
                 GameData_WalkChunks(image.data(), uint32_t(image.size())));
    EXPECT_NE(std::string(GameData_FirstFault()).find(c.fault), std::string::npos)
        << GameData_FirstFault();
    // The refusal is said once, by whoever reports it: not also on the output console.
    EXPECT_EQ(output_.text.find(c.fault), std::string::npos) << output_.text;
    GameFile_SetImageBounds(nullptr, 0);
  }
  GameData_FreeGameFileImage();
}

}  // namespace
