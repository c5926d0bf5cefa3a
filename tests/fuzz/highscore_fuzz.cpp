// Fuzz target of the high-score file: an arbitrary file loaded into the table, and the
// round trip: the table (with one more entry, so that it is written) saved and loaded
// again gives the same names and scores.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/data_hooks.h"
#include "data/highscore.h"

namespace {

std::vector<uint8_t> g_File;
bool g_HaveFile = false;

uint8_t* ReadFile(const char*, int32_t* size) {
  if (!g_HaveFile) return nullptr;
  // An exact-size block (the reader is given the size; nothing past it is theirs).
  auto* block = static_cast<uint8_t*>(KV_ALLOC(g_File.size() + 1));
  if (!g_File.empty()) memcpy(block, g_File.data(), g_File.size());
  block[g_File.size()] = 0;
  *size = int32_t(g_File.size());
  return block;
}

bool WriteFile(const char*, const void* data, int32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  g_File.assign(p, p + size);
  g_HaveFile = true;
  return true;
}

void PathOf(char* out, int32_t size, const char* name) {
  snprintf(out, size_t(size), "%s", name);
}

struct Row {
  std::string name;
  int32_t score;
};

std::vector<Row> Table() {
  std::vector<Row> rows;
  for (int place = 1; place <= kHighScoreEntries; ++place)
    rows.push_back({HighScore_GetName(place), HighScore_GetValue(place)});
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ds_SaveAreaHooks = {PathOf, WriteFile, ReadFile};
  g_File.assign(data, data + size);
  g_HaveFile = true;
  HighScore_Clear();
  HighScore_Load();
  // A name longer than the file holds, placed at the top.
  std::string name(300, 'n');
  HighScore_Add(name.c_str(), INT32_MAX);
  std::vector<Row> before = Table();
  if (!HighScore_Save()) abort();
  HighScore_Clear();
  HighScore_Load();
  std::vector<Row> after = Table();
  for (int i = 0; i < kHighScoreEntries; ++i)
    if (before[size_t(i)].name != after[size_t(i)].name ||
        before[size_t(i)].score != after[size_t(i)].score)
      abort();
  HighScore_Free();
  return 0;
}
