// Fuzz target of zip extraction: an arbitrary archive extracted into a folder of a
// scratch save area. Whatever the archive holds, nothing may appear outside that folder,
// no link may appear inside it, and no more than the extraction limit is written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/console.h"
#include "data/save_area.h"
#include "data/zip_unzip.h"

namespace fs = std::filesystem;

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

constexpr uint64_t kLimit = 1 << 20;

std::string g_Root;

void Install() {
  char pattern[] = "/tmp/kv-zip-fuzz-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) abort();
  g_Root = made;
  fs::create_directories(g_Root + "/save/out");
  SaveArea_Reset();
  SaveArea_SetSaveDirectory((g_Root + "/save").c_str());
  SaveArea_SetBundleDirectory((g_Root + "/bundle").c_str());
  Zip_SetExtractLimit(kLimit);
  atexit([] {
    std::error_code e;
    fs::remove_all(g_Root, e);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = (Install(), true);
  (void)installed;
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  const std::string zip = g_Root + "/save/in.zip";
  FILE* f = fopen(zip.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  const std::string folder = g_Root + "/save/out";
  Command_Unzip(zip.c_str(), folder.c_str());
  uint64_t written = 0;
  for (auto it = fs::recursive_directory_iterator(g_Root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (path == zip || path == g_Root + "/save" || path == folder) continue;
    if (path.compare(0, folder.size() + 1, folder + "/") != 0) abort();  // outside the folder
    if (it->is_symlink()) abort();
    if (it->is_regular_file()) written += it->file_size();
  }
  if (written > kLimit) abort();
  std::error_code e;
  fs::remove_all(folder, e);
  fs::create_directories(folder);
  return 0;
}
