// The library's part of a game data file: code entries in list order, script records for
// its named functions, and its global scripts in the selectable order.
#include <cstring>

#include "assets/script.h"
#include "inkstand_test_util.h"

using inkstand_test::InkstandCoreTest;

namespace {

// Reads the chunk as a 32-bit count followed by that many 32-bit code indices, kept in file order
// because the order is what the tests compare. A file without the chunk gives an empty list.
std::vector<uint32_t> GlobalScriptList(const std::vector<uint8_t>& file) {
  const long at = gamedata::FindChunk(file, "GLOB");
  std::vector<uint32_t> codes;
  if (at < 0) return codes;
  uint32_t count;
  std::memcpy(&count, file.data() + at, 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code;
    // Skips the 4-byte count: index 2, for example, is read 12 bytes past the chunk's offset.
    // memcpy puts no alignment demand on that offset.
    std::memcpy(&code, file.data() + at + 4 + 4 * i, 4);
    codes.push_back(code);
  }
  return codes;
}

// A name's position in the library's list serves as its code index. A name that is not in the list
// yields names.size(), one past the last library entry.
uint32_t Entry(const char* name) {
  const auto& names = gamedata::InkstandCodeNames();
  return uint32_t(std::find(names.begin(), names.end(), name) - names.begin());
}

class InkstandCoreFile : public InkstandCoreTest {};

TEST_F(InkstandCoreFile, NamedFunctionsHaveScriptRecordsMethodsHaveNone) {
  const auto& names = gamedata::InkstandCodeNames();
  // Fatal, since the fixed subscripts below and the indices taken from Entry rely on this length.
  ASSERT_EQ(int(names.size()), gamedata::kInkstandEntries);
  EXPECT_EQ(names[0], "kvl_GlobalScript___inkstand_init");
  EXPECT_EQ(names[11],
            "kvl_Script_anon___inkstand_class_font_kvl_GlobalScript___inkstand_class_font_775141___"
            "inkstand_class_font_kvl_GlobalScript___inkstand_class_font");
  int records = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    CScript* script = Script_Data(Script_Find(names[i].c_str()));
    // rfind with position 0 can match only at the start, so each test is a prefix check. Anonymous
    // methods and struct functions share the general script prefix and have to be excluded
    // explicitly.
    const bool named = names[i].rfind("kvl_Script_", 0) == 0 &&
                       names[i].rfind("kvl_Script_anon_", 0) != 0 &&
                       names[i].rfind("kvl_Script____struct___", 0) != 0;
    // Checked in both directions: a missing record for a named function fails, and so does a
    // record for a method or a global script.
    ASSERT_EQ(script != nullptr, named);
    if (!script) continue;
    ++records;
    // The low 31 bits hold the code index and the top bit marks a constructor, so a constructor at
    // entry 5 would read 0x80000005. The mask keeps the flag out of the index comparison.
    EXPECT_EQ(script->codeIndex & 0x7FFFFFFF, int32_t(i));
    const bool constructor = names[i].rfind("kvl_Script___inkstand_class_", 0) == 0;
    EXPECT_EQ((uint32_t(script->codeIndex) & 0x80000000u) != 0, constructor);
  }
  // The start-up file's six utilities, six functions of files of their own (the model
  // generator among them), the collector's three functions, eight constructors, the twelve
  // font operations and the typewriter's two registrations.
  EXPECT_EQ(records, 37);
  // The plain function name resolves to an asset number, which is the script's index offset by
  // 100000.
  EXPECT_EQ(Script_FindAsset("inkstand_rgb_to_bgr"),
            100000 + Script_Find("kvl_Script_inkstand_rgb_to_bgr"));
  // The test's own global script runs after the library's.
  const std::vector<uint32_t> expected = {
      Entry("kvl_GlobalScript___inkstand_init"),
      Entry("kvl_GlobalScript___inkstand_config_macros"),
      Entry("kvl_GlobalScript___inkstand_config_colours"),
      Entry("kvl_GlobalScript___inkstand_class_font"),
      Entry("kvl_GlobalScript_inkstand_rgb_to_bgr"),
      Entry("kvl_GlobalScript_inkstand_font_has_character"),
      Entry("kvl_GlobalScript_inkstand_font_add"),
      Entry("kvl_GlobalScript_inkstand_font_add_from_sprite"),
      Entry("kvl_GlobalScript_inkstand_font_add_all"),
      Entry("kvl_GlobalScript_inkstand_font_set_default"),
      Entry("kvl_GlobalScript_inkstand_font_set_style_family"),
      Entry("kvl_GlobalScript_inkstand_font_scale"),
      Entry("kvl_GlobalScript_inkstand_glyph_get"),
      Entry("kvl_GlobalScript_inkstand_glyph_set"),
      Entry("kvl_GlobalScript_inkstand_font_combine"),
      Entry("kvl_GlobalScript_inkstand_font_add_msdf"),
      Entry("kvl_GlobalScript_inkstand_font_bake_shader"),
      Entry("kvl_GlobalScript_inkstand_font_bake_outline"),
      Entry("kvl_GlobalScript___inkstand_config_default_template"),
      Entry("kvl_GlobalScript___inkstand_class_null_element"),
      Entry("kvl_GlobalScript___inkstand_class_element"),
      Entry("kvl_GlobalScript___inkstand_class_null_model"),
      Entry("kvl_GlobalScript_inkstand"),
      Entry("kvl_GlobalScript___inkstand_class_page"),
      Entry("kvl_GlobalScript___inkstand_class_line"),
      Entry("kvl_GlobalScript___inkstand_class_vertex_buffer"),
      Entry("kvl_GlobalScript___inkstand_class_model"),
      Entry("kvl_GlobalScript___inkstand_generate_model"),
      Entry("kvl_GlobalScript___inkstand_gc_collect"),
      Entry("kvl_GlobalScript_inkstand_flush_everything"),
      Entry("kvl_GlobalScript_inkstand_typewriter_add_event"),
      Entry("kvl_GlobalScript_inkstand_typewriter_add_character_delay"),
      uint32_t(gamedata::kInkstandEntries)};
  // Library codes run from 0 to kInkstandEntries - 1, so the final expected value is the first
  // code added after the library.
  EXPECT_EQ(GlobalScriptList(game.FileBytes()), expected);
}

// Builds a file holding the library alone, without the fixture's own script. The option moves the
// colours from third place to first; start-up and macros keep their relative order.
TEST(InkstandCoreFileOrder, TheColourConfigurationCanRunFirst) {
  gamedata::GameDataWriter w;
  gamedata::AddInkstandLibrary(w, {.coloursBeforeStartUp = true});
  const std::vector<uint32_t> list = GlobalScriptList(w.Build());
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], Entry("kvl_GlobalScript___inkstand_config_colours"));
  EXPECT_EQ(list[1], Entry("kvl_GlobalScript___inkstand_init"));
  EXPECT_EQ(list[2], Entry("kvl_GlobalScript___inkstand_config_macros"));
  // The same 32 library scripts as in the default order, so moving one neither drops nor repeats
  // an entry.
  EXPECT_EQ(list.size(), 32u);

  // The library's code indices equal its list positions only if its entries start at 0, so a
  // writer that already holds a code entry is refused.
  gamedata::GameDataWriter late;
  late.AddCodeEntry({.name = "kvl_Script_first"});
  EXPECT_THROW(gamedata::AddInkstandLibrary(late, {}), std::invalid_argument);
}

}  // namespace
