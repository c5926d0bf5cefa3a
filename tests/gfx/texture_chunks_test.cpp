// A game file from the writer with texture pages, textures, embedded images and texture
// groups: the pages and groups name the texture ids made, lookups by name, and the
// chunks that fail the load.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/textures.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/texture_chunks.h"
#include "gfx/d3d_textures.h"
#include "gfx/embedded_images.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "sprite/sprite_module.h"

namespace {

using gamedata::GameDataWriter;

// Gathers the debug lines of a load, so that a failed ASSERT on Load can print them as the reason.
// Lines over 511 characters are cut.
struct Quiet : tagIConsole {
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

// Builds a game file in memory, loads it and looks at both the tables and the file bytes
// afterwards. Sprite atlas pages come from hooks that SetUp fills in, so no real skeleton sprite
// is needed.
class TextureChunks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DebugConsole;
    DebugConsole = &log_;
    g_GameDataHooks = GameDataHooks{};
    Sprite_RegisterModule();
    // Sprite 4 alone has atlas pages, three of them, with texture ids 90, 91 and 92. The group
    // "Default" lists sprite 4 as a skeleton sprite and should pick up these ids.
    g_TextureGroupHooks.AtlasPageCount = [](int32_t sprite) { return sprite == 4 ? 3 : 0; };
    g_TextureGroupHooks.AtlasPageTexture = [](int32_t, int32_t page) { return 90 + page; };
    GR_Texture_FreeAll();
    // Two textures made before the file: the pages' ids differ from their positions.
    const std::vector<uint8_t> px(16, 1);
    // These take ids 0 and 1, so textures 0 and 1 of the file become 2 and 3. Code that confused a
    // position with an id would then give a visibly wrong number.
    GR_Texture_CreateFromPixels(2, 2, px.data(), 16);
    GR_Texture_CreateFromPixels(2, 2, px.data(), 16);
  }
  void TearDown() override {
    GR_Texture_FreeAll();
    TextureGroups_Free();
    EmbeddedImages_Reset();
    Textures_Reset();
    // The hooks are global; a default value here keeps the fake atlas pages out of other tests.
    g_TextureGroupHooks = TextureGroupHooks{};
    DebugConsole = saved_;
  }
  // Both steps run even if the first fails, and the load counts as good when both return true and
  // no pass reported a failure. The buffer is not const because loading writes texture ids into
  // its page entries. It must outlive the checks that follow, as handles point into it.
  bool Load(std::vector<uint8_t>& file) {
    const bool first = Code_Load(file.data(), uint32_t(file.size()));
    const bool walk = GameData_WalkChunks(file.data(), uint32_t(file.size()));
    return first && walk && !GameData_PassFailed();
  }
  // Reads the texture number a page entry holds now. The chunk data starts with a four-byte count,
  // then a table of four-byte offsets from the start of the file: item 1 has its offset at tpag +
  // 8. The number is the 16-bit value 20 bytes into the entry.
  static int16_t PageTexture(const std::vector<uint8_t>& file, int item) {
    const long tpag = gamedata::FindChunk(file, "TPAG");
    uint32_t at;
    std::memcpy(&at, &file[size_t(tpag) + 4 + 4 * size_t(item)], 4);
    int16_t v;
    std::memcpy(&v, &file[at + 20], 2);
    return v;
  }
  // Pages, textures, images and groups; the group version and the EMBI version as asked.
  static GameDataWriter Writer(uint32_t groupVersion = 1, uint32_t imageVersion = 1) {
    GameDataWriter w;
    gamedata::HeaderSpec h;
    h.runtimeGeneration = 2;
    w.SetHeader(h);
    const std::vector<uint8_t> px(8 * 8 * 4, 0x7F);
    // The pages name the textures crosswise, page 0 texture 1 and page 1 texture 0, so matching
    // each page to its own position would be caught.
    w.AddTexturePageEntry({.width = 8, .height = 8, .cropWidth = 8, .cropHeight = 8, .texture = 1});
    w.AddTexturePageEntry({.width = 4, .height = 4, .texture = 0});
    // The extra word 2 should turn up as mipCap 2 on this texture; the next one leaves it out and
    // should show 0.
    w.AddTexture({.flags = 1, .extra = 2, .image = gamedata::MakePngBlob(8, 8, px.data())});
    w.AddTexture({.image = gamedata::MakeRawBlob(8, 8, px.data())});
    // The order matters: the longer disk name stands first, so a partial search for
    // "pt_shape_disk" reaches it before the exact one. The third entry has a name but no image
    // data.
    gamedata::WriteEmbeddedImages(
        w,
        {{.name = "pt_shape_disk_big", .image = gamedata::MakeRawBlob(8, 8, px.data())},
         {.name = "pt_shape_disk", .image = gamedata::MakePngBlob(8, 8, px.data())},
         {.name = "PT_SHAPE_SNOW", .image = {}}},
        imageVersion);
    gamedata::WriteTextureGroups(w,
                                 {{.name = "Default",
                                   .textures = {0, 1},
                                   .sprites = {1, 2},
                                   .skeletonSprites = {4},
                                   .fonts = {3},
                                   .tileSets = {0}},
                                  {.name = "Empty"}},
                                 groupVersion);
    return w;
  }

  Quiet log_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(TextureChunks, PagesAndGroupsNameTheTexturesMade) {
  GameDataWriter w = Writer();
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << log_.text;
  ASSERT_EQ(g_TextureIds, (std::vector<int>{2, 3}));
  // Entry 0 held 1 in the file and now holds 3, the id made for texture 1. The load changed the
  // entry in place.
  EXPECT_EQ(PageTexture(file, 0), 3);
  EXPECT_EQ(PageTexture(file, 1), 2);
  // The newer file's mip count marks its page.
  EXPECT_EQ(GR_Texture_GetD3DTexture(2)->mipCap, 2);
  EXPECT_EQ(GR_Texture_GetD3DTexture(3)->mipCap, 0);
  EXPECT_EQ(GR_Texture_Get(2)->width, 8);
  // The file's entries are live texture handles naming their pages' textures.
  const long tpag = gamedata::FindChunk(file, "TPAG");
  uint32_t first;
  std::memcpy(&first, &file[size_t(tpag) + 4], 4);
  // The address of an entry inside the loaded buffer serves as the handle itself, passed as a
  // pointer value.
  ASSERT_TRUE(TextureHandles_IsEntry(file.data() + first));
  RValue handle;
  handle.kind = KIND_PTR;
  handle.ptr = file.data() + first;
  // Starts at -1 so that a resolve which writes nothing cannot pass the check for 3.
  int32_t named = -1;
  EXPECT_EQ(TextureHandle_Resolve(&handle, &named), TextureHandleKind::kTexture);
  EXPECT_EQ(named, 3);

  ASSERT_EQ(TextureGroup_Count(), 2);
  const TextureGroup* g = TextureGroup_FindByName("Default");
  ASSERT_NE(g, nullptr);
  // Two textures listed in the file plus three atlas pages of sprite 4.
  EXPECT_EQ(g->textureCount, 5);
  EXPECT_EQ(std::vector<int>(g->textures, g->textures + 5), (std::vector<int>{2, 3, 90, 91, 92}));
  // The skeleton sprite adds textures to the group but is not counted among its sprites.
  EXPECT_EQ(g->spriteCount, 2);
  EXPECT_EQ(LoadListEntry(g->sprites, 1), 2u);
  EXPECT_EQ(LoadListEntry(g->fonts, 0), 3u);
  EXPECT_EQ(TextureGroup_FindByTexture(3), g);
  // Atlas page textures lead back to the group just as listed ones do. Id 0, made before the load,
  // belongs to none.
  EXPECT_EQ(TextureGroup_FindByTexture(91), g);
  EXPECT_EQ(TextureGroup_FindByTexture(0), nullptr);
  // Group names are compared with case, and a null name is answered with null.
  EXPECT_EQ(TextureGroup_FindByName("default"), nullptr);
  EXPECT_EQ(TextureGroup_FindByName(nullptr), nullptr);
  EXPECT_EQ(TextureGroup_FindByName("Empty")->textureCount, 0);
}

TEST_F(TextureChunks, EmbeddedImagesByExactAndPartialName) {
  GameDataWriter w = Writer();
  auto file = w.Build();
  ASSERT_TRUE(Load(file)) << log_.text;
  ASSERT_EQ(EmbeddedImages_Count(), 3);
  // A null in found means the search must miss. A partial search takes the first entry in file
  // order that contains the text: "pt_shape_disk" gives the big disk when partial and the plain
  // one when exact. Case counts in both, so lower-case "pt_shape_snow" finds nothing.
  const struct {
    const char* name;
    bool partial;
    const char* found;
  } cases[] = {
      {"pt_shape_disk", false, "pt_shape_disk"},
      {"pt_shape_disk", true, "pt_shape_disk_big"},
      {"shape_disk_b", true, "pt_shape_disk_big"},
      {"shape_disk_b", false, nullptr},
      {"pt_shape_snow", true, nullptr},
      {"PT_SHAPE_DISK", true, nullptr},
      {nullptr, true, nullptr},
  };
  for (const auto& c : cases) {
    const EmbeddedImage* e = EmbeddedImage_Find(c.name, c.partial);
    if (!c.found) {
      EXPECT_EQ(e, nullptr) << (c.name ? c.name : "null");
      // Expected misses stop here, because the checks below read through the pointer.
      continue;
    }
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_STREQ(e->name, c.found);
    int32_t width, height;
    // Entries in raw and in PNG form are both measured from their own bytes.
    EXPECT_TRUE(ImageBlob_GetSize(e->image, e->size, &width, &height));
    EXPECT_EQ(width, 8);
  }
  // An entry without image data is still found by name; its image pointer is null, so a caller has
  // to test that as well as the entry.
  EXPECT_EQ(EmbeddedImage_Find("PT_SHAPE_SNOW", false)->image, nullptr);
}

TEST_F(TextureChunks, UnknownVersionsAndDamagedListsFailTheLoad) {
  {
    // Group version 2 is refused, and no group may remain from the attempt.
    GameDataWriter w = Writer(2, 1);
    auto file = w.Build();
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(TextureGroup_Count(), 0);
  }
  {
    // The same for version 2 of the embedded images, with the groups at a version that loads.
    GameDataWriter w = Writer(1, 2);
    auto file = w.Build();
    EXPECT_FALSE(Load(file));
  }
  {
    // A group's sprite list whose length runs past the file.
    GameDataWriter w = Writer();
    auto file = w.Build();
    const long tgin = gamedata::FindChunk(file, "TGIN");
    uint32_t record, list;
    // The offset of the first group record follows two four-byte words. The word 8 bytes into the
    // record leads to the sprite list, which starts with its length.
    std::memcpy(&record, &file[size_t(tgin) + 8], 4);
    std::memcpy(&list, &file[record + 8], 4);
    // About 268 million entries, far more than the file can hold, so the length has to be checked
    // against the file before the list is read.
    const uint32_t huge = 0x10000000;
    std::memcpy(&file[list], &huge, 4);
    EXPECT_FALSE(Load(file));
  }
  {
    // An embedded image's name offset outside the file.
    GameDataWriter w = Writer();
    auto file = w.Build();
    const long embi = gamedata::FindChunk(file, "EMBI");
    // Ten bytes past the end. Reading a name there would leave the buffer, so the offset must be
    // refused first.
    const uint32_t outside = uint32_t(file.size() + 10);
    std::memcpy(&file[size_t(embi) + 8], &outside, 4);
    EXPECT_FALSE(Load(file));
  }
}

}  // namespace
