// The built-in variable order the loader's name binding relies on.
#include "run/builtin_var_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Joins the three groups in a fixed order: instance, global, platform. An entry's index in the
// result is its position across all groups, so swapping the groups or inserting an entry shifts
// everything after it.
std::vector<BuiltinVarEntry> All() {
  std::vector<BuiltinVarEntry> all;
  for (auto group : {BuiltinVarTable_Instance, BuiltinVarTable_Global, BuiltinVarTable_Platform}) {
    int32_t n = 0;
    // The group returns its first entry and writes its length to n.
    const BuiltinVarEntry* e = group(&n);
    all.insert(all.end(), e, e + n);
  }
  return all;
}

// Gives the first match, or -1 for an unknown name.
int IndexOf(const std::vector<BuiltinVarEntry>& all, const std::string& name) {
  for (size_t i = 0; i < all.size(); ++i)
    if (name == all[i].name) return int(i);
  return -1;
}

TEST(BuiltinVarTable, PositionsAndSetters) {
  const auto all = All();
  struct Case {
    const char* name;
    int index;
    bool canSet;
  };
  const Case cases[] = {
      {"x", 0, true},
      {"gravity_direction", 12, true},
      {"in_collision_tree", 13, false},
      {"object_index", 14, false},
      {"id", 15, false},
      {"alarm", 16, true},
      {"bbox_left", 21, false},
      {"path_index", 40, false},
      {"sequence_instance", 87, false},
      {"argument_relative", 88, false},
      {"instance_count", 88 + 40, false},
      {"background_colour", 88 + 49, true},
  };
  for (const Case& c : cases) {
    // A wrong position ends the test here, before the index is used to read the entry's canSet.
    ASSERT_EQ(IndexOf(all, c.name), c.index) << c.name;
    EXPECT_EQ(all[size_t(c.index)].canSet, c.canSet) << c.name;
  }
  // The two names must be neighbours, so an entry added between them fails here.
  EXPECT_EQ(IndexOf(all, "os_type"), IndexOf(all, "font_texture_page_size") + 1);
  EXPECT_EQ(IndexOf(all, "no_such_variable"), -1);
}

TEST(BuiltinVarTable, NamesAreUniqueAndFitTheTable) {
  const auto all = All();
  std::set<std::string> names;
  // insert reports false in second when the name is already in the set, which catches duplicates
  // across groups too.
  for (const auto& e : all) EXPECT_TRUE(names.insert(e.name).second) << e.name;
  EXPECT_LE(all.size(), 500u);
  for (const char* platform :
       {"os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height"})
    EXPECT_FALSE(all[size_t(IndexOf(all, platform))].canSet) << platform;
}

}  // namespace
