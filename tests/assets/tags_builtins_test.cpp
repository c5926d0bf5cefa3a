// The asset and tag built-ins: argument forms, their errors and messages, and the
// texture lines of the support routines.
#include <gtest/gtest.h>

#include <string>

#include "asset_fixture.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Works on one script, stored with the prefix and known as "go", that carries tag A. Tag B exists
// but starts unassigned, so tests can add it.
class TagBuiltinsTest : public kvtest::AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    gamedata::GameDataWriter w;
    gamedata::WriteScripts(w, {{.name = "kvl_Script_go", .code = 0}});
    gamedata::WriteTags(w, {"A", "B"}, {{.type = kAssetScript, .index = 0, .tags = {"A"}}});
    ASSERT_TRUE(LoadFile(w)) << Log();
    Code_Function_FreeAll();
    Asset_RegisterFunctions();
    Tag_RegisterFunctions();
  }
  void TearDown() override {
    Code_Function_FreeAll();
    AssetTest::TearDown();
  }
  // An unknown name fails the test and returns a default value, so the remaining checks still run.
  static RValue Call(const char* name, std::vector<RValue> args) {
    for (int i = 0; i < Code_Function_GetCount(); ++i) {
      BuiltinFunctionRecord* r = Code_Function_GetRecord(i);
      if (std::string(r->name) != name) continue;
      RValue result;
      r->routine(result, nullptr, nullptr, int(args.size()), args.data());
      return result;
    }
    ADD_FAILURE() << name;
    return RValue();
  }
  static RValue Strings(std::vector<const char*> names) {
    RValue a;
    RValue_MakeArray(&a);
    for (size_t i = 0; i < names.size(); ++i)
      RValue_SetString(RValue_ArrayElementForWrite(&a, int(i)), names[i]);
    return a;
  }
};

TEST_F(TagBuiltinsTest, AssetsByNameOrIndexAndType) {
  // Assets are found by the name without the prefix, and a script comes back as 100000 plus its
  // index.
  EXPECT_DOUBLE_EQ(Call("asset_get_index", {"go"}).val, 100000);
  EXPECT_DOUBLE_EQ(Call("asset_get_type", {"go"}).val, kAssetScript);
  EXPECT_DOUBLE_EQ(Call("asset_get_index", {"nothing"}).val, -1);
  EXPECT_DOUBLE_EQ(Call("asset_has_tags", {"go", "A"}).val, 1);
  // An index needs the asset type beside it. The script has A but not B, so the test for all tags
  // gives 0 and the test for any gives 1.
  EXPECT_DOUBLE_EQ(Call("asset_has_tags", {0.0, Strings({"A", "B"}), double(kAssetScript)}).val, 0);
  EXPECT_DOUBLE_EQ(Call("asset_has_any_tag", {0.0, Strings({"A", "B"}), double(kAssetScript)}).val,
                   1);
  // The result tells whether anything changed: B is new the first time and already there the
  // second.
  EXPECT_DOUBLE_EQ(Call("asset_add_tags", {"go", "B"}).val, 1);
  EXPECT_DOUBLE_EQ(Call("asset_add_tags", {"go", "B"}).val, 0);
  RValue tags = Call("asset_get_tags", {"go"});
  EXPECT_EQ(Array_Length(tags.arr), 2);
  EXPECT_DOUBLE_EQ(Call("asset_clear_tags", {"go"}).val, 1);
  EXPECT_EQ(Array_Length(Call("asset_get_tags", {"go"}).arr), 0);
  EXPECT_DOUBLE_EQ(Call("asset_has_any_tag", {"go", "A"}).val, 0);
  EXPECT_DOUBLE_EQ(Call("asset_has_tags", {"nothing", "A"}).val, 0);
}

TEST_F(TagBuiltinsTest, ErrorsAndMessages) {
  // Caught by hand because the text of the error is checked, not just that one is thrown. The
  // ADD_FAILURE is reached only if nothing was thrown.
  try {
    Call("asset_add_tags", {0.0, "A"});
    ADD_FAILURE();
  } catch (const VXKVLException& e) {
    EXPECT_NE(std::string(e.what()).find("asset_add_tags() - asset type argument is required"),
              std::string::npos);
  }
  EXPECT_THROW(Call("asset_has_tags", {0.0}), VXKVLException);
  EXPECT_THROW(Call("tag_get_assets", {}), VXKVLException);
  // A tag argument of the wrong kind does not throw. It returns 0 and leaves a line in the debug
  // output.
  EXPECT_DOUBLE_EQ(Call("asset_remove_tags", {"go", 5.0}).val, 0);
  EXPECT_NE(
      debug_.text.find("asset_remove_tags: parameter 2 should be string or array of strings\n"),
      std::string::npos)
      << Log();
  // The failed calls above left the tags alone, so A still leads to the script.
  RValue names = Call("tag_get_assets", {"A"});
  ASSERT_EQ(Array_Length(names.arr), 1);
  EXPECT_STREQ(RValue_GetString(Array_Entry(names.arr, 0)), "go");
}

TEST_F(TagBuiltinsTest, TextureLines) {
  // With no debug level hook set, nothing is written.
  Texture_LogFlushed(3, 64, 32);
  EXPECT_EQ(output_.text, "");
  g_ResourceSupportHooks.TextureDebugLevel = [] { return int32_t(2); };
  Texture_LogFlushed(3, 64, 32);
  // Without a group name hook the group reads None, unquoted. A name from the hook is put in
  // quotes.
  EXPECT_EQ(output_.text, "Texture flushed - Group: None, Texture ID: 3, Width: 64, Height 32\n");
  output_.text.clear();
  g_ResourceSupportHooks.TextureGroupName = [](int32_t) { return "ui"; };
  Texture_LogUnpacked(4, 8, 8);
  // A texture id of -1 writes no line, so the output holds the one for texture 4 alone.
  Texture_LogUnpacked(-1, 8, 8);
  EXPECT_EQ(output_.text, "Texture unpacked - Group: \"ui\", Texture ID: 4, Width: 8, Height 8\n");
  // The hooks are global and would otherwise carry over into later tests.
  g_ResourceSupportHooks = ResourceSupportHooks{};
  RValue missing = "nope";
  // A name that matches no sequence gives null and does not throw.
  EXPECT_EQ(Sequence_FromValue(&missing), nullptr);
}

}  // namespace
