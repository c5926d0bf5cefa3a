// A bundle and a save area inside a scratch directory, with the file built-ins
// registered; the current directory is the bundle while a test runs.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/support_csv.h"
#include "data/buffer_hooks.h"
#include "data/data_hooks.h"
#include "data/file_builtins.h"
#include "data/save_area.h"
#include "ds_test_util.h"
#include "support/test_support.h"

namespace filetest {

using dstest::Call;
using dstest::CallN;
using dstest::ErrorOf;
using dstest::Num;
using dstest::Str;

inline void EnsureFileFunctions() {
  dstest::EnsureRegistered();
  kvtest::EnsureBuiltins("file_text_open_read", InitFileFunctions);
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file hooks of the earlier modules point at the resolvers only while a test of
    // this fixture runs; other tests of the binary keep their own.
    savedDs_ = Ds_SaveAreaHooks;
    savedBuffer_ = Buffer_FileHooks;
    savedCsv_ = Support_CsvHooks;
    EnsureFileFunctions();
    SaveArea_RegisterHooks();
    char* cwd = getcwd(nullptr, 0);
    savedCwd_ = cwd;
    free(cwd);
    const char* xdg = getenv("XDG_DATA_HOME");
    hadXdg_ = xdg != nullptr;
    if (xdg) savedXdg_ = xdg;
    char* real = realpath(dir_.path().c_str(), nullptr);
    root_ = real;
    free(real);
    bundle_ = root_ + "/bundle";
    save_ = root_ + "/xdg/PHILTRONE";
    std::filesystem::create_directories(bundle_);
    setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
    ASSERT_EQ(chdir(bundle_.c_str()), 0);
    SaveArea_Reset();
    SaveArea_SetBundleDirectory(bundle_.c_str());
    SaveArea_SetSaveDirectory(save_.c_str());
    SaveArea_SetWorkingDirectory(bundle_.c_str());
  }
  void TearDown() override {
    File_CloseAll();
    Call("ini_close");
    if (chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "cwd";
    if (hadXdg_)
      setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    SaveArea_Reset();
    Ds_FreeAll();
    Ds_SaveAreaHooks = savedDs_;
    Buffer_FileHooks = savedBuffer_;
    Support_CsvHooks.saveFileExists = savedCsv_.saveFileExists;
    Support_CsvHooks.readSaveFile = savedCsv_.readSaveFile;
    Support_CsvHooks.bundleFileExists = savedCsv_.bundleFileExists;
    Support_CsvHooks.readBundleFile = savedCsv_.readBundleFile;
  }
  // Writes a file into the bundle or the save area (directories made as needed).
  void Bundle(const std::string& name, const std::string& data) { Put(bundle_ + "/" + name, data); }
  void Save(const std::string& name, const std::string& data) { Put(save_ + "/" + name, data); }
  static void Put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(path.substr(0, path.find_last_of('/')));
    kvtest::WriteFile(path, data);
  }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  kvtest::TempDir dir_;
  std::string root_;  // the scratch directory without symbolic links
  std::string bundle_;
  std::string save_;

 private:
  std::string savedCwd_;
  std::string savedXdg_;
  bool hadXdg_ = false;
  DsSaveAreaHooks savedDs_;
  BufferFileHooks savedBuffer_;
  SupportCsvHooks savedCsv_;
};

}  // namespace filetest
