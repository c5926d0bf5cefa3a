// Tags and asset lookup: TAGS through the writer, the tag built-ins' answers and
// lookup by name across the tables.
#include <gtest/gtest.h>

#include "asset_fixture.h"

namespace {

using gamedata::GameDataWriter;

// Loads a small game data file whose tag chunk gives lists to a sprite, an object and a sound,
// then checks the answers of the global g_TagManager and of the name lookups. Tag lists are keyed
// by asset index and type together, so a list can belong to an index that no table holds. LoadTags
// has to run first in a test, because it fills both the tag lists and the object and path tables
// that the lookups search.
class TagsTest : public kvtest::AssetTest {
 protected:
  // The version goes straight into the tag chunk; a value other than 1 lets a test see how the
  // reader treats a format it does not know.
  bool LoadTags(uint32_t version = 1) {
    GameDataWriter w;
    gamedata::WriteObjects(w, {{.name = "shared"}, {.name = "obj_b"}});
    gamedata::WritePaths(w, {{.name = "pth"}});
    gamedata::WriteTags(w, {"A", "B", "C"},
                        {{.type = kAssetSprite, .index = 3, .tags = {"A"}},
                         {.type = kAssetObject, .index = 1, .tags = {"A", "C"}},
                         {.type = kAssetSound, .index = 0, .tags = {"C"}}},
                        version);
    return LoadFile(w);
  }
  std::vector<const char*> Names(std::initializer_list<const char*> names) { return names; }
};

TEST_F(TagsTest, HasAllAndHasAny) {
  ASSERT_TRUE(LoadTags()) << Log();
  auto ab = Names({"A", "B"});
  EXPECT_FALSE(g_TagManager.HasTags(3, kAssetSprite, ab.data(), 2, true));
  ab = Names({"A", "B"});
  EXPECT_TRUE(g_TagManager.HasTags(3, kAssetSprite, ab.data(), 2, false));
  auto unknown = Names({"nope"});
  // With "all" asked for, a name that no tag has does not count as missing, so the answer is true;
  // with "any" the same name gives false.
  EXPECT_TRUE(g_TagManager.HasTags(3, kAssetSprite, unknown.data(), 1, true));
  unknown = Names({"nope"});
  EXPECT_FALSE(g_TagManager.HasTags(3, kAssetSprite, unknown.data(), 1, false));
  auto a = Names({"A"});
  EXPECT_FALSE(g_TagManager.HasTags(4, kAssetSprite, a.data(), 1, true));  // no list
}

TEST_F(TagsTest, AddRemoveClear) {
  ASSERT_TRUE(LoadTags()) << Log();
  auto n = Names({"new"});
  // The file holds one path, index 0, yet tagging path 2 works: the asset need not exist. Only the
  // negative index further down is refused.
  EXPECT_TRUE(g_TagManager.AddTags(2, kAssetPath, n.data(), 1));
  n = Names({"new"});
  EXPECT_FALSE(g_TagManager.AddTags(2, kAssetPath, n.data(), 1));
  n = Names({"A"});
  EXPECT_FALSE(g_TagManager.RemoveTags(2, kAssetPath, n.data(), 1));
  n = Names({"new", ""});
  // One removed tag is enough for true, even with an empty name beside it.
  EXPECT_TRUE(g_TagManager.RemoveTags(2, kAssetPath, n.data(), 2));
  EXPECT_FALSE(g_TagManager.AddTags(-1, kAssetPath, n.data(), 1));
  EXPECT_TRUE(g_TagManager.ClearTags(1, kAssetObject));
  // Clearing leaves an empty list rather than none, so GetTags still returns a pointer here.
  EXPECT_EQ(g_TagManager.GetTags(1, kAssetObject)->count, 0);
  n = Names({"A", "C"});
  EXPECT_FALSE(g_TagManager.HasTags(1, kAssetObject, n.data(), 2, false));
  EXPECT_FALSE(g_TagManager.ClearTags(7, kAssetObject));
}

TEST_F(TagsTest, AssetsByTag) {
  ASSERT_TRUE(LoadTags()) << Log();
  auto c = Names({"C"});
  // Type -1 searches across types. The ids come back without their type, so sound 0 and object 1
  // are told apart only by number; sorting keeps the check free of the result's order.
  auto ids = g_TagManager.GetAssetIdsWithTags(c.data(), -1, 1);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));  // the sound and the object
  c = Names({"C"});
  EXPECT_EQ(g_TagManager.GetAssetIdsWithTags(c.data(), kAssetObject, 1), (std::vector<int32_t>{1}));
  c = Names({"C"});
  auto names = g_TagManager.GetAssetNamesWithTags(c.data(), 1);
  ASSERT_EQ(names.size(), 1u);  // sounds have no name lookup
  EXPECT_STREQ(names[0], "obj_b");
}

TEST_F(TagsTest, OtherVersionsLeaveEverythingUntagged) {
  LoadTags(2);
  EXPECT_NE(debug_.text.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << Log();
  EXPECT_EQ(g_TagManager.GetTags(3, kAssetSprite), nullptr);
}

TEST_F(TagsTest, LookupByNameTakesTheFirstTable) {
  ASSERT_TRUE(LoadTags()) << Log();
  static const char* sprite = "shared";
  // The lambda can use the name without a capture because it is static. The hook would answer 9
  // for "shared", so getting 0 and the object type shows that objects are searched before sprites.
  g_AssetHooks.SpriteFind = [](const char* n) { return std::string(n) == sprite ? 9 : -1; };
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName("shared", &type), 0);
  EXPECT_EQ(type, kAssetObject);
  EXPECT_EQ(Asset_FindByName("pth", &type), 0);
  EXPECT_EQ(type, kAssetPath);
  // A marker value: a failed lookup must leave the caller's type as it was.
  type = 77;
  EXPECT_EQ(Asset_FindByName("missing", &type), -1);
  EXPECT_EQ(type, 77);
  // The hooks are global, so the fake sprite lookup is taken out again once it has served.
  g_AssetHooks = AssetHooks{};
  EXPECT_STREQ(Asset_GetName(0, kAssetPath), "pth");
  EXPECT_EQ(Asset_GetName(0, kAssetSound), nullptr);
  EXPECT_EQ(Asset_GetName(5, kAssetObject), nullptr);
}

}  // namespace
