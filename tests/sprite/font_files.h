// A scratch save area and bundle holding a copy of DejaVu Sans, for fonts added from a
// file by name; the save area's roots come back when the object goes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "data/save_area.h"

namespace kvtest {

class FontFiles {
 public:
  FontFiles() {
    char pattern[] = "/tmp/kv_fonts_XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    saved_ = SaveArea_RootHooks;
    SaveArea_RootHooks = {nullptr, nullptr, nullptr};
    SaveArea_SetSaveDirectory(dir_.c_str());
    SaveArea_SetBundleDirectory(dir_.c_str());
    SaveArea_RegisterHooks();
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir_ + "/DejaVuSans.ttf");
  }
  ~FontFiles() {
    SaveArea_RootHooks = saved_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FontFiles(const FontFiles&) = delete;
  FontFiles& operator=(const FontFiles&) = delete;

  // The folder fonts are added from by name.
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  SaveAreaRootHooks saved_{};
};

}  // namespace kvtest
