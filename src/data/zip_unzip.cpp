// Extracting a zip archive into a folder of the save area.
#include "data/zip_unzip.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/console.h"
#include "core/support.h"
#include "data/file_atomic.h"
#include "data/save_area.h"

namespace {

constexpr size_t kEntryPathLimit = 1023;
// Entries are inflated through one block of this size, whatever size they declare.
constexpr size_t kBlockSize = 64 * 1024;

uint64_t g_ExtractLimit = kZipDefaultExtractLimit;

// An entry name stays inside the folder: not absolute, no ".." part, not empty.
bool ZipNameIsSafe(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    if (name.compare(i, j - i, "..") == 0 && j - i == 2) return false;
    i = j + 1;
  }
  return true;
}

// True for an entry stored as a symbolic link: its data is a link target, and a link
// written into the folder would lead later writes anywhere.
bool ZipEntryIsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  return S_ISLNK(mode_t(attributes >> 16));
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Streams one entry into place through the atomic writer; the bytes counted are those
// actually inflated. False (nothing written) when the entry cannot be read whole or
// the archive's total passes the limit.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, const char* resolved, uint8_t* block,
                  uint64_t* total, const char* name) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) {
    DebugConsole->Output("UNZIP: unable to read entry %s: %s\n", name, zip_strerror(archive));
    return false;
  }
  AtomicFileWriter out(resolved);
  if (!out.Ok()) return false;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), block, kBlockSize);
    if (n == 0) break;
    if (n < 0) {
      DebugConsole->Output("UNZIP: unable to read entry %s: %s\n", name,
                           zip_file_strerror(file.get()));
      return false;
    }
    *total += uint64_t(n);
    if (*total > g_ExtractLimit) {
      DebugConsole->Output("UNZIP: refusing archive: its contents pass the limit of %llu bytes\n",
                           static_cast<unsigned long long>(g_ExtractLimit));
      return false;
    }
    if (!out.Write(block, size_t(n))) return false;
  }
  return out.Commit();
}

}  // namespace

void Zip_SetExtractLimit(uint64_t bytes) {
  g_ExtractLimit = bytes;
}

uint64_t Zip_GetExtractLimit() {
  return g_ExtractLimit;
}

int32_t Command_Unzip(const char* zipPath, const char* folder) {
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(
      zipPath && *zipPath ? zip_open(zipPath, ZIP_RDONLY, &error) : nullptr);
  if (!archive) {
    DebugConsole->Output("Unable to open %s for decompression\n", zipPath ? zipPath : "");
    return 0;
  }
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) count = 0;
  // What the entries declare is checked before anything is written, so an archive too
  // large to take is refused whole; the bytes really inflated are counted again below,
  // since a declared size may lie.
  uint64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_SIZE)) continue;
    if (st.size > g_ExtractLimit || declared > g_ExtractLimit - st.size) {
      DebugConsole->Output(
          "UNZIP: refusing archive %s: its entries declare more than the limit "
          "of %llu bytes\n",
          zipPath, static_cast<unsigned long long>(g_ExtractLimit));
      return 0;
    }
    declared += st.size;
  }
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockSize]);
  if (!block) {
    DebugConsole->Output("UNZIP: out of memory\n");
    return 0;
  }
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), 0);
    if (raw == nullptr) continue;
    std::string name(raw);
    for (char& c : name)
      if (c == '\\') c = '/';
    if (!ZipNameIsSafe(name)) {
      DebugConsole->Output("UNZIP: skipping entry outside the target folder: %s\n", raw);
      continue;
    }
    if (ZipEntryIsLink(archive.get(), zip_uint64_t(i))) {
      DebugConsole->Output("UNZIP: skipping symbolic link entry: %s\n", raw);
      continue;
    }
    std::string path = std::string(folder) + "/" + name;
    if (path.size() > kEntryPathLimit) {
      DebugConsole->Output("UNZIP: entry name too long: %s\n", raw);
      continue;
    }
    char resolved[kSavePathSize];
    LoadSave_MakeSavePath(resolved, sizeof(resolved), path.c_str());
    if (resolved[0] == '\0') continue;
    if (name.back() == '/') {
      Support_CreateDirectory(resolved);
      continue;
    }
    // Empty files are written too, so that the folder holds every file of the archive.
    if (!ExtractEntry(archive.get(), zip_uint64_t(i), resolved, block.get(), &total, raw)) {
      DebugConsole->Output("UNZIP: Failed to write compressed file entry :o");
      if (total > g_ExtractLimit) return 0;
    }
  }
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
