// The bundle and save resolvers, the sandbox and the whole-file services.
#include <filesystem>
#include <string>

#include "core/memory_manager.h"
#include "file_test_util.h"

using namespace filetest;

namespace {

// Checks how a name given by the game becomes a full path in the bundle or the save area, and how
// names outside the permitted places are turned away. An empty path is the sign of refusal, which
// the two helpers pass on as an empty string. The outcome also depends on shared state that the
// tests change: the root hooks, the read and write whitelists, the sandbox switch and the current
// directory. The last test uses the services that read, write, find and delete whole files on top
// of those paths.
class SaveAreaTest : public FileTest {
 protected:
  std::string BundlePath(const std::string& name) {
    char out[kSavePathSize];
    LoadSave_MakeBundlePath(out, sizeof(out), name.c_str());
    return out;
  }
  std::string SavePath(const std::string& name) {
    char out[kSavePathSize];
    LoadSave_MakeSavePath(out, sizeof(out), name.c_str());
    return out;
  }
};

// Has no closing slash, while the other two roots do, so the path checks cover both forms.
const char* RootB() {
  return "/srv/kv_game";
}
const char* RootS() {
  return "/srv/kv_save/PHILTRONE/";
}
const char* RootW() {
  return "/srv/kv_work/";
}

TEST_F(SaveAreaTest, RootsComeFromTheStartUpHooksWhenSet) {
  // The order is bundle, save, working folder. A path in the working folder is moved to the root
  // asked for, so /srv/kv_work/a.txt becomes a.txt under the bundle or the save root.
  SaveArea_RootHooks = {RootB, RootS, RootW};
  EXPECT_EQ(BundlePath("/srv/kv_work/a.txt"), "/srv/kv_game/a.txt");
  EXPECT_EQ(SavePath("/srv/kv_work/a.txt"), "/srv/kv_save/PHILTRONE/a.txt");
  // With a separate working folder set, a path in the bundle is not moved into the save area but
  // refused.
  EXPECT_EQ(SavePath("/srv/kv_game/a.txt"), "");
  // Null hooks bring back the default roots, which the following checks rely on.
  SaveArea_RootHooks = {nullptr, nullptr, nullptr};
  EXPECT_EQ(SavePath("x.txt"), std::string(SaveArea_GetSaveDirectory()) + "x.txt");
  char* copy = LoadSave_NewSavePath("x.txt");
  EXPECT_EQ(std::string(copy), save_ + "/x.txt");
  // LoadSave_NewSavePath hands over an allocated string that the caller frees with KV_FREE.
  KV_FREE(copy);
}

TEST_F(SaveAreaTest, NamesResolveIntoTheBundleAndTheSaveArea) {
  struct Case {
    const char* name;
    std::string bundle;  // expected bundle resolution
    std::string save;    // expected save resolution
  } cases[] = {
      {"save.ini", bundle_ + "/save.ini", save_ + "/save.ini"},
      {"dir\\sub\\file.txt", bundle_ + "/dir/sub/file.txt", save_ + "/dir/sub/file.txt"},
      {"./a/../b.txt", bundle_ + "/b.txt", save_ + "/b.txt"},
  };
  // An absolute path into the install directory is re-rooted for writing.
  std::string absolute = bundle_ + "/levels/one.dat";
  EXPECT_EQ(BundlePath(absolute), absolute);
  EXPECT_EQ(SavePath(absolute), save_ + "/levels/one.dat");
  std::string inSave = save_ + "/slot1.sav";
  EXPECT_EQ(SavePath(inSave), inSave);
  for (const Case& c : cases) {
    EXPECT_EQ(BundlePath(c.name), c.bundle) << c.name;
    EXPECT_EQ(SavePath(c.name), c.save) << c.name;
  }
  EXPECT_EQ(SavePath(""), "");
}

// Started from a folder inside the game's folder (or the save area), a relative name still
// names a file of the root, not of that folder; an absolute name keeps its place.
TEST_F(SaveAreaTest, RelativeNamesIgnoreACurrentFolderInsideTheRoot) {
  std::filesystem::create_directories(bundle_ + "/sub");
  std::filesystem::create_directories(save_ + "/slots");
  // Moves the whole process, so relative names would now resolve into /sub if the current folder
  // were used as it stands.
  ASSERT_EQ(chdir((bundle_ + "/sub").c_str()), 0);
  EXPECT_EQ(BundlePath("f_main.vx"), bundle_ + "/f_main.vx");
  EXPECT_EQ(BundlePath("fonts/../a.txt"), bundle_ + "/a.txt");
  // The "sub" part stays, because an absolute name already says where it belongs.
  EXPECT_EQ(BundlePath(bundle_ + "/sub/x.txt"), bundle_ + "/sub/x.txt");
  EXPECT_EQ(SavePath("game.sav"), save_ + "/game.sav");
  ASSERT_EQ(chdir((save_ + "/slots").c_str()), 0);
  EXPECT_EQ(SavePath("game.sav"), save_ + "/game.sav");
  EXPECT_EQ(SavePath(save_ + "/slots/one.sav"), save_ + "/slots/one.sav");
  EXPECT_EQ(BundlePath("a.txt"), bundle_ + "/a.txt");
}

TEST_F(SaveAreaTest, SandboxRefusesNamesOutsideEveryRoot) {
  // In "a/../../escape.txt" the first ".." cancels "a" and the second climbs above the root, so
  // counting just the leading dots would miss it.
  const char* outside[] = {"/etc/passwd", "../escape.txt", "a/../../escape.txt", "..\\..\\x"};
  for (const char* name : outside) {
    EXPECT_EQ(BundlePath(name), "") << name;
    EXPECT_EQ(SavePath(name), "") << name;
    EXPECT_FALSE(LoadSave_WriteSaveFile(name, "x", 1)) << name;
  }
  EXPECT_FALSE(Exists(root_ + "/escape.txt"));
  // A root admits what lies inside it, not a sibling sharing its leading letters.
  std::string sibling = root_ + "/bundle2/file.txt";
  Put(sibling, "x");
  EXPECT_EQ(BundlePath(sibling), "");
  EXPECT_EQ(SavePath(save_ + "2/file.txt"), "");
  // With the sandbox off, an absolute path passes through both resolvers unchanged.
  SaveArea_SetSandboxOff(true);
  EXPECT_EQ(BundlePath("/etc/passwd"), "/etc/passwd");
  EXPECT_EQ(SavePath("/etc/passwd"), "/etc/passwd");
}

TEST_F(SaveAreaTest, WhitelistsAdmitDialogPicksAndPrefixFolders) {
  std::string picked = root_ + "/elsewhere/picked.txt";
  // Reading and writing have separate lists, so a path allowed for both is added twice. The last
  // argument chooses between this exact path and a whole folder.
  FileWhitelist_Add(&FileReadWhitelist, picked.c_str(), false);
  FileWhitelist_Add(&FileWriteWhitelist, picked.c_str(), false);
  EXPECT_EQ(BundlePath(picked), picked);
  EXPECT_EQ(SavePath(picked), picked);
  EXPECT_EQ(SavePath(root_ + "/elsewhere/other.txt"), "");

  std::string folder = root_ + "/group";
  // As a folder entry it admits itself and what lies below it, but not the sibling "group2".
  FileWhitelist_Add(&FileWriteWhitelist, folder.c_str(), true);
  EXPECT_EQ(SavePath(folder + "/a/b.sav"), folder + "/a/b.sav");
  EXPECT_EQ(SavePath(folder), folder);
  EXPECT_EQ(SavePath(root_ + "/group2/b.sav"), "");
  EXPECT_TRUE(FileWhitelist_ContainsPrefix(&FileWriteWhitelist, (folder + "/x").c_str()));
  // The picked file is on the list, yet as an exact entry it does not count as a folder prefix.
  EXPECT_FALSE(FileWhitelist_ContainsPrefix(&FileWriteWhitelist, picked.c_str()));
  // A picked path under the current directory is still re-rooted into the save area.
  std::string local = bundle_ + "/picked.txt";
  FileWhitelist_Add(&FileWriteWhitelist, local.c_str(), false);
  EXPECT_EQ(SavePath(local), save_ + "/picked.txt");
}

TEST_F(SaveAreaTest, BundleFallsBackToACaseInsensitiveMatch) {
  Bundle("Data/Levels.TXT", "level");
  EXPECT_EQ(BundlePath("data/levels.txt"), bundle_ + "/Data/Levels.TXT");
  EXPECT_EQ(BundlePath("Data/Levels.TXT"), bundle_ + "/Data/Levels.TXT");
  // With no match in any case, the path comes back as it was asked for and not as an empty string,
  // so a missing file is not confused with a refused name.
  EXPECT_EQ(BundlePath("data/missing.txt"), bundle_ + "/data/missing.txt");
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadBundleFile("DATA\\levels.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(size)), "level");
  KV_FREE(data);
}

TEST_F(SaveAreaTest, PathsLongerThanTheBuffersAreRefusedWithAnError) {
  std::string name(3000, 'a');
  char out[kSavePathSize];
  // The marker shows that the buffer is emptied on failure; otherwise a leftover zero byte could
  // pass the last check.
  out[0] = 'x';
  std::string error = ErrorOf([&] { LoadSave_MakeSavePath(out, sizeof(out), name.c_str()); });
  EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
  EXPECT_EQ(out[0], '\0');
  char small[16];
  // The name has 7 characters and would fit in 16 bytes. It is the full path with the bundle
  // folder in front that does not.
  EXPECT_NE(ErrorOf([&] { LoadSave_MakeBundlePath(small, sizeof(small), "abc.txt"); }), "");
  EXPECT_NE(ErrorOf([&] { Call("file_exists", {RValue(name.c_str())}); }), "");
}

TEST_F(SaveAreaTest, WholeFileServices) {
  // The folders "deep" and "er" do not exist beforehand, so the write has to create them.
  EXPECT_TRUE(LoadSave_WriteSaveFile("deep/er/file.bin", "abc", 3));
  EXPECT_EQ(kvtest::ReadFile(save_ + "/deep/er/file.bin"), "abc");
  EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/file.bin"));
  EXPECT_FALSE(LoadSave_BundleFileExists("deep/er/file.bin"));
  EXPECT_FALSE(LoadSave_SaveFileExists("deep/er"));  // a directory is no file
  Save("empty.txt", "");
  // Starts at -1, so that a 0 afterwards must come from the call.
  int32_t size = -1;
  uint8_t* data = LoadSave_ReadSaveFile("empty.txt", &size);
  // An empty file gives a block of its own with a closing zero byte, while a missing file gives a
  // null pointer. Callers can tell the two apart and still have to free the block.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data[0], 0);
  KV_FREE(data);
  EXPECT_EQ(LoadSave_ReadSaveFile("none.txt", &size), nullptr);
  EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/file.bin"));
  // Deleting a second time returns false, so the result reports whether a file was removed.
  EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/file.bin"));
}

}  // namespace
