#include "data/zip_unzip.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/support.h"
#include "data/save_area.h"

namespace {

constexpr size_t kEntryPathLimit = 1023;

// An entry name stays inside the folder: not absolute, no ".." part, not empty.
bool ZipNameIsSafe(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    if (name.compare(i, j - i, "..") == 0 && j - i == 2) return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

int32_t Command_Unzip(const char* zipPath, const char* folder) {
  int error = 0;
  zip_t* archive = zipPath && *zipPath ? zip_open(zipPath, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    DebugConsole->Output("Unable to open %s for decompression\n", zipPath ? zipPath : "");
    return 0;
  }
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, zip_uint64_t(i), 0);
    if (raw == nullptr) continue;
    std::string name(raw);
    for (char& c : name)
      if (c == '\\') c = '/';
    if (!ZipNameIsSafe(name)) {
      DebugConsole->Output("UNZIP: skipping entry outside the target folder: %s\n", raw);
      continue;
    }
    std::string path = std::string(folder) + "/" + name;
    if (path.size() > kEntryPathLimit) {
      DebugConsole->Output("UNZIP: entry name too long: %s\n", raw);
      continue;
    }
    if (name.back() == '/') {
      char resolved[kSavePathSize];
      LoadSave_MakeSavePath(resolved, sizeof(resolved), path.c_str());
      if (resolved[0]) Support_CreateDirectory(resolved);
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0) continue;
    std::vector<uint8_t> data(size_t(st.size));
    if (st.size > 0) {
      zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
      if (file == nullptr) continue;
      size_t got = 0;
      while (got < data.size()) {
        zip_int64_t n = zip_fread(file, data.data() + got, data.size() - got);
        if (n <= 0) break;
        if (size_t(n) < data.size() - got) printf("read underflow detected\n");
        got += size_t(n);
      }
      zip_fclose(file);
      data.resize(got);
    }
    // Empty files are written too, so that the folder holds every file of the archive.
    if (!LoadSave_WriteSaveFile(path.c_str(), data.data(), int32_t(data.size())))
      DebugConsole->Output("UNZIP: Failed to write compressed file entry :o");
  }
  zip_close(archive);
  return int32_t(count);
}

int32_t Zip_Unzip(const char* archive, const char* target) {
  char zipPath[kSavePathSize];
  if (LoadSave_SaveFileExists(archive) || !LoadSave_BundleFileExists(archive))
    LoadSave_MakeSavePath(zipPath, sizeof(zipPath), archive);
  else
    LoadSave_MakeBundlePath(zipPath, sizeof(zipPath), archive);
  char folder[kSavePathSize];
  LoadSave_MakeSavePath(folder, sizeof(folder), target);
  if (folder[0] == '\0') return 0;
  std::string f(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return Command_Unzip(zipPath, f.c_str());
}
