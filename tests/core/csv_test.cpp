/*
 * Tests loading CSV text into grids, with in-memory maps as files and a vector as the grid table.
 * SetUp points Support_CsvHooks at these globals; Support_LoadCSV then finds and reads a file,
 * creates a grid and fills it through the hooks, and Dump turns the result into one string to
 * compare. TearDown empties the globals and the hooks, so CsvNoHooks, which has no fixture, finds
 * none set.
 */
#include "core/support_csv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/memory_manager.h"

namespace {

// Fake save area, bundle and grid table standing in for the data-structure module.
struct FakeGrid {
  int32_t width, height;
  std::vector<std::string> cells;  // "" for never set
  // Tells a cell set to an empty string from one never set, which cells alone cannot: Dump prints
  // nothing for the first and "~" for the second.
  std::vector<bool> set;
};
std::map<std::string, std::string> g_save, g_bundle;
std::vector<FakeGrid*> g_grids;
bool g_failCreate = false;

char* ReadFrom(const std::map<std::string, std::string>& files, const char* name, int* size) {
  // at() throws for an unknown name, so the loader has to ask the matching exists hook first.
  const std::string& data = files.at(name);
  // The extra byte holds a terminator that *size does not count. No pointer to the block is kept
  // here, so it is the caller's to release.
  char* block = static_cast<char*>(KV_ALLOC(data.size() + 1));
  memcpy(block, data.data(), data.size());
  block[data.size()] = '\0';
  *size = static_cast<int>(data.size());
  return block;
}

class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Support_CsvHooks.saveFileExists = [](const char* n) { return g_save.count(n) > 0; };
    Support_CsvHooks.readSaveFile = [](const char* n, int* size) {
      return ReadFrom(g_save, n, size);
    };
    Support_CsvHooks.bundleFileExists = [](const char* n) { return g_bundle.count(n) > 0; };
    Support_CsvHooks.readBundleFile = [](const char* n, int* size) {
      return ReadFrom(g_bundle, n, size);
    };
    Support_CsvHooks.gridCreate = [](int32_t w, int32_t h) {
      auto* g = new FakeGrid{w, h, std::vector<std::string>(w * h), std::vector<bool>(w * h)};
      g_grids.push_back(g);
      if (g_failCreate) {
        // A slot that is not filled: the grid does not exist.
        delete g;
        // The slot stays in the table as null and its index is still returned; the loader learns
        // of the failure when gridSize returns false.
        g_grids.back() = nullptr;
      }
      return static_cast<int32_t>(g_grids.size() - 1);
    };
    Support_CsvHooks.gridSize = [](int32_t i, int32_t* w, int32_t* h) {
      if (i < 0 || i >= static_cast<int32_t>(g_grids.size()) || !g_grids[i]) return false;
      *w = g_grids[i]->width;
      *h = g_grids[i]->height;
      return true;
    };
    Support_CsvHooks.gridSetString = [](int32_t i, int32_t x, int32_t y, const char* text) {
      FakeGrid* g = g_grids.at(i);
      // A failed assertion returns from the lambda, so a cell outside the grid fails the test
      // without being stored.
      ASSERT_TRUE(x >= 0 && x < g->width && y >= 0 && y < g->height);
      g->cells[y * g->width + x] = text;
      g->set[y * g->width + x] = true;
    };
    Support_CsvHooks.gridDestroy = [](int32_t i) {
      if (i >= 0 && i < static_cast<int32_t>(g_grids.size())) {
        delete g_grids[i];
        g_grids[i] = nullptr;
      }
    };
  }
  void TearDown() override {
    // Slots may be null after a failed create or a destroy, which delete accepts.
    for (FakeGrid* g : g_grids) delete g;
    g_grids.clear();
    g_save.clear();
    g_bundle.clear();
    g_failCreate = false;
    Support_CsvHooks = {};
  }
};

// Renders the grid as rows of cells separated by '|', rows joined by '/'.
std::string Dump(int32_t index) {
  const FakeGrid& g = *g_grids.at(index);
  std::string out = std::to_string(g.width) + "x" + std::to_string(g.height) + ":";
  for (int y = 0; y < g.height; ++y) {
    if (y) out += "/";
    for (int x = 0; x < g.width; ++x) {
      if (x) out += "|";
      out += g.set[y * g.width + x] ? g.cells[y * g.width + x] : "~";
    }
  }
  return out;
}

// The first line fixes the width: "a,b" followed by "c,d,e,f" drops e and f, while "a,b,c"
// followed by "d" leaves two cells unset. Blank lines make no row, and "," alone makes two cells
// that are set but empty.
TEST_F(CsvTest, Cases) {
  const struct {
    const char* text;
    const char* grid;
  } cases[] = {
      {"a,\"b,c\"\nd,\"say \"\"hi\"\"\"", "2x2:a|b,c/d|say \"hi\""},
      {"a,b\n\nc,d", "2x2:a|b/c|d"},
      {"a,b\r\n\r\nc,d\r\n", "2x2:a|b/c|d"},
      {"a,b\rc,d\r", "2x2:a|b/c|d"},
      {"a,b\nc,d,e,f\n", "2x2:a|b/c|d"},
      {"a,b,c\nd\n", "3x2:a|b|c/d|~|~"},
      {",\n", "2x1:|"},
      {"\"x,y\",z", "2x1:x,y|z"},
      // A lone stray quote is dropped; a pending quote waits for the next one.
      {"ab\"c", "1x1:abc"},
      {"a\"b\"c", "1x1:ab\"c"},
      // A quote that is not at a field's start does not protect a comma, and stays
      // pending across it.
      {"x\"a,b\"", "2x1:xa|b\""},
      // Quotes stay open to the end of the line when never closed.
      {"\"a,b", "1x1:a,b"},
      {"\xC3\xA9t\xC3\xA9,caf\xC3\xA9", "2x1:\xC3\xA9t\xC3\xA9|caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same name is overwritten each round, so every case is read afresh.
    g_save["t.csv"] = c.text;
    int32_t grid = Support_LoadCSV("t.csv");
    ASSERT_GE(grid, 0);
    EXPECT_EQ(Dump(grid), c.grid);
  }
}

TEST_F(CsvTest, SourcesAndFailures) {
  g_bundle["b.csv"] = "bundle";
  g_save["both.csv"] = "save";
  g_bundle["both.csv"] = "bundle";
  g_save["empty.csv"] = "";
  // Nothing but line ends gives no row at all, which fails just as an empty file does.
  g_save["blank.csv"] = "\r\n\n\r";
  EXPECT_EQ(Dump(Support_LoadCSV("b.csv")), "1x1:bundle");
  // The save area wins when both places hold the name.
  EXPECT_EQ(Dump(Support_LoadCSV("both.csv")), "1x1:save");
  EXPECT_EQ(Support_LoadCSV("missing.csv"), -1);
  EXPECT_EQ(Support_LoadCSV("empty.csv"), -1);
  EXPECT_EQ(Support_LoadCSV("blank.csv"), -1);
  EXPECT_EQ(Support_LoadCSV(nullptr), -1);

  size_t before = g_grids.size();
  g_failCreate = true;
  g_save["x.csv"] = "a,b";
  EXPECT_EQ(Support_LoadCSV("x.csv"), -1);
  // The create hook ran exactly once and left a null slot, yet the loader answered -1 and not that
  // slot's index.
  EXPECT_EQ(g_grids.size(), before + 1);
  EXPECT_EQ(g_grids.back(), nullptr);
}

TEST_F(CsvTest, GridSetStringChecks) {
  int32_t grid = Support_CsvHooks.gridCreate(2, 2);
  // In a 2x2 grid the valid indices are 0 and 1, so 2 and -1 are the nearest values outside on
  // either side.
  Support_GridSetString(grid, 1, 1, "in");
  Support_GridSetString(grid, 2, 0, "x");
  Support_GridSetString(grid, 0, 2, "x");
  Support_GridSetString(grid, -1, 0, "x");
  Support_GridSetString(grid, 0, -1, "x");
  Support_GridSetString(grid, 0, 0, nullptr);
  // One past the newest grid, so no such slot exists; reaching the set hook with it would make
  // at() throw.
  Support_GridSetString(grid + 1, 0, 0, "no grid");
  EXPECT_EQ(Dump(grid), "2x2:~|~/~|in");
}

TEST(CsvNoHooks, Fails) {
  EXPECT_EQ(Support_LoadCSV("t.csv"), -1);
}

}  // namespace
