// The texture and texture-group built-ins over a loaded group table, with their console
// lines, and the texture debug lines they switch.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/resource_builtins.h"
#include "assets/textures.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/texture_chunks.h"
#include "gfx/d3d_textures.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_records.h"
#include "sprite/sprite_module.h"
#include "support/builtin_call.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;

// Formats each console line into a fixed buffer and appends it to text, so a test can compare the
// whole run of output, order included. vsnprintf cuts a line at 511 characters. Nothing clears
// text during a test; it starts empty because gtest builds a new fixture for each test.
struct Capture : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
};

// Each test starts from a freshly loaded file with two 4 x 4 textures, a group "Default" that
// lists both, and a group "Empty" that lists nothing. The console globals point at members of the
// fixture while a test runs, so TearDown has to put the old pointers back before those members go
// away.
class TextureBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDebug_ = DebugConsole;
    savedOutput_ = OutputConsole;
    DebugConsole = &debug_;
    OutputConsole = &output_;
    g_GameDataHooks = GameDataHooks{};
    Sprite_RegisterModule();
    GR_Texture_FreeAll();
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec h;
    h.runtimeGeneration = 2;
    w.SetHeader(h);
    // 4 x 4 texels of four bytes each, 64 bytes in all.
    const std::vector<uint8_t> px(4 * 4 * 4, 9);
    w.AddTexture({.image = gamedata::MakeRawBlob(4, 4, px.data())});
    w.AddTexture({.image = gamedata::MakeRawBlob(4, 4, px.data())});
    gamedata::WriteTextureGroups(w, {{.name = "Default",
                                      .textures = {0, 1},
                                      .sprites = {5, 6},
                                      .fonts = {2},
                                      .tileSets = {1, 0}},
                                     {.name = "Empty"}});
    file_ = w.Build();
    // Code_Load runs before the chunk walk, on the same bytes. The buffer is a member and not a
    // local, so it stays alive for the whole test.
    ASSERT_TRUE(Code_Load(file_.data(), uint32_t(file_.size())));
    ASSERT_TRUE(GameData_WalkChunks(file_.data(), uint32_t(file_.size())));
    // This has to be a fatal check: the tests index g_TextureIds[0] and [1] without looking at the
    // size.
    ASSERT_EQ(g_TextureIds.size(), 2u);
    g_NewerRuntime = true;
    kvtest::EnsureBuiltins("texture_is_ready", Texture_RegisterFunctions);
  }
  void TearDown() override {
    GR_Texture_FreeAll();
    TextureGroups_Free();
    Textures_Reset();
    // One test raises this global to 2; left set, it would change the lines logged in later tests.
    g_TextureDebugMessages = 0;
    DebugConsole = savedDebug_;
    OutputConsole = savedOutput_;
  }
  // Marks a texture resident by setting the flag directly, with no drawing or upload. The id must
  // name a live texture, since the pointer is used unchecked.
  static void SetResident(int32_t id) {
    GR_Texture_GetD3DTexture(id)->flags |= kD3DTexFlagResident;
  }
  // Turns an array result into doubles that can be compared in one step. Any other kind records a
  // failure and gives an empty list, so a caller that expects an empty array still fails when the
  // built-in answers with something else.
  static std::vector<double> Numbers(RValue v) {
    std::vector<double> out;
    EXPECT_EQ(v.Kind(), KIND_ARRAY);
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < Array_Length(v.arr); ++i) out.push_back(Num(*Array_Entry(v.arr, i)));
    return out;
  }

  std::vector<uint8_t> file_;
  Capture debug_, output_;
  tagIConsole *savedDebug_ = nullptr, *savedOutput_ = nullptr;
};

TEST_F(TextureBuiltins, ReadinessOfIdsAndGroups) {
  const int32_t a = g_TextureIds[0], b = g_TextureIds[1];
  // A number is taken as a texture id, a string as a group name.
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue(double(a))})), 0);
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue("Default")})), 0);
  SetResident(a);
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue(double(a))})), 1);
  // One resident texture out of two is not enough: the group is ready when both are.
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue("Default")})), 0);
  SetResident(b);
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue("Default")})), 1);
  // A group without textures has nothing to wait for, so it counts as ready.
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue("Empty")})), 1);
  // An id that names no texture answers 0 and logs nothing, while an unknown group name also
  // answers 0 but leaves a line. The comparison of the full debug text below proves both.
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue(77.0)})), 0);
  EXPECT_EQ(Num(CallBuiltin("texture_is_ready", {RValue("Missing")})), 0);
  EXPECT_EQ(debug_.text, "texture_is_ready(): Texture group Missing not found\n");
}

TEST_F(TextureBuiltins, FlushAndPrefetchAnswerMinusOneAndNameMissingGroups) {
  // The answer is -1 for good and bad arguments alike, so the console text is what tells a missing
  // group from a found one.
  for (const char* name : {"texture_flush", "texture_prefetch"}) {
    EXPECT_EQ(Num(CallBuiltin(name, {RValue("Default")})), -1) << name;
    EXPECT_EQ(Num(CallBuiltin(name, {RValue(double(g_TextureIds[0]))})), -1) << name;
    EXPECT_EQ(Num(CallBuiltin(name, {RValue(-1.0)})), -1) << name;
    EXPECT_EQ(Num(CallBuiltin(name, {RValue("Nope")})), -1) << name;
  }
  // The exact match also shows that the known group, the live id and the id -1 wrote no line.
  EXPECT_EQ(debug_.text,
            "texture_flush(): Texture group Nope not found\n"
            "texture_prefetch(): Texture group Nope not found\n");
}

TEST_F(TextureBuiltins, GroupContentsAsArrays) {
  // Textures come back as the ids made at load, not as the positions 0 and 1 written in the file.
  // The sprite, font and tile set numbers below come back as written.
  const std::vector<double> ids = {double(g_TextureIds[0]), double(g_TextureIds[1])};
  EXPECT_EQ(Numbers(CallBuiltin("texturegroup_get_textures", {RValue("Default")})), ids);
  EXPECT_EQ(Numbers(CallBuiltin("texturegroup_get_sprites", {RValue("Default")})),
            (std::vector<double>{5, 6}));
  EXPECT_EQ(Numbers(CallBuiltin("texturegroup_get_fonts", {RValue("Default")})),
            (std::vector<double>{2}));
  // The list is {1, 0} in the file, so a sorted result would fail here.
  EXPECT_EQ(Numbers(CallBuiltin("texturegroup_get_tilesets", {RValue("Default")})),
            (std::vector<double>{1, 0}));
  // An unknown group yields an empty array, the same shape as a known group with nothing in it, so
  // a script can loop over either.
  EXPECT_TRUE(Numbers(CallBuiltin("texturegroup_get_sprites", {RValue("Nope")})).empty());
  EXPECT_TRUE(Numbers(CallBuiltin("texturegroup_get_textures", {RValue("Empty")})).empty());
  // Without an argument each getter raises an error. The search is for a substring, so text around
  // the message does not matter.
  for (const char* name : {"texturegroup_get_textures", "texturegroup_get_sprites",
                           "texturegroup_get_fonts", "texturegroup_get_tilesets"})
    EXPECT_NE(kvtest::ErrorOf([&] {
                CallBuiltin(name, {});
              }).find(std::string(name) + "() - needs the name of the texture group"),
              std::string::npos)
        << name;
}

TEST_F(TextureBuiltins, DebugMessagesSwitchTheUngroupedLines) {
  const std::vector<uint8_t> px(16, 1);
  // Made after the load, so no group lists this texture. 2 x 2 x 4 gives the 16 bytes passed.
  const int32_t loose = GR_Texture_CreateFromPixels(2, 2, px.data(), 16);
  Texture_LogFlushed(g_TextureIds[1], 4, 4);
  // Debug messages are still at 0 here, so this ungrouped flush must leave no line, while the
  // grouped one above it does.
  Texture_LogFlushed(loose, 2, 2);
  EXPECT_EQ(Num(CallBuiltin("texture_debug_messages", {RValue(2.0)})), -1);
  Texture_LogUnpacked(loose, 2, 2);
  // Three calls, two lines: the grouped flush, then the ungrouped unpack made after the switch to
  // 2.
  EXPECT_EQ(output_.text,
            "Texture flushed - Group: \"Default\", Texture ID: " + std::to_string(g_TextureIds[1]) +
                ", Width: 4, Height 4\n"
                "Texture unpacked - Group: None, Texture ID: " +
                std::to_string(loose) + ", Width: 2, Height 2\n");
  RValue name;
  RValue index(-1.0);
  // Called directly with one argument. The index -1 names no tile set, and the result is still a
  // string.
  F_TilesetGetName(name, nullptr, nullptr, 1, &index);
  EXPECT_EQ(kvtest::Str(name), "<undefined>");
}

}  // namespace
