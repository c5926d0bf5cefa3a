// The game executable on damaged game files and without one: the reason on standard
// error, naming the chunk, the field and its offset, and a non-zero exit code.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/inkstand_library.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& file, size_t at, uint32_t value) {
  std::memcpy(file.data() + at, &value, 4);
}
void FixSizeWord(Bytes& file) {
  PutU32(file, 4, uint32_t(file.size() - 8));
}

gamedata::GameDataWriter Game() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.roomOrder = {0};
  w.SetHeader(header);
  // The executable binds its compiled functions to the file's code entries one for one,
  // so the file carries exactly the code the executable was built with.
  gamedata::AddInkstandLibrary(w, {});
  return w;
}

// Runs the executable with standard error joined to standard output.
std::string RunJoined(const std::vector<std::string>& args, int* code) {
  std::string line = "exec \"$0\" \"$@\" 2>&1";
  switch (args.size()) {
    case 1:
      return kvtest::RunCommand({"/bin/sh", "-c", line, args[0]}, code);
    case 2:
      return kvtest::RunCommand({"/bin/sh", "-c", line, args[0], args[1]}, code);
    case 4:
      return kvtest::RunCommand({"/bin/sh", "-c", line, args[0], args[1], args[2], args[3]}, code);
  }
  ADD_FAILURE() << "unexpected argument count";
  return "";
}

struct DamageCase {
  const char* name;
  // Damages a good file; returns the offset the message must name.
  std::function<long(Bytes&)> damage;
  const char* chunk;
  const char* field;  // a word of the message naming what was wrong
};

class RefusedGameTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("save").c_str(), 1); }
  kvtest::TempDir dir_;
};

TEST_P(RefusedGameTest, NamesChunkFieldAndOffsetAndExitsNonZero) {
  const DamageCase& c = GetParam();
  Bytes file = Game().Build();
  const long offset = c.damage(file);
  const std::string path = dir_.File("damaged.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  int code = -1;
  const std::string out = RunJoined({KV_PHILTRONE, "-headless", "-game", path}, &code);
  EXPECT_EQ(code, 1) << out;
  const std::string want = std::string("chunk ") + c.chunk + ", offset " + std::to_string(offset);
  EXPECT_NE(out.find("Failed to load the game " + path + ": " + want), std::string::npos)
      << "want: " << want << "\ngot:\n"
      << out;
  EXPECT_NE(out.find(c.field), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedGameTest,
    ::testing::Values(DamageCase{"SizeWord",
                                 [](Bytes& f) {
                                   PutU32(f, 4, uint32_t(f.size()));
                                   return 4L;
                                 },
                                 "FORM", "size word"},
                      DamageCase{"TruncatedChunk",
                                 [](Bytes& f) {
                                   // A last chunk that says 100 bytes follow, but 4 do.
                                   const size_t at = f.size();
                                   const uint8_t chunk[] = {'D', 'A', 'F', 'L', 100, 0,
                                                            0,   0,   1,   2,   3,   4};
                                   f.insert(f.end(), chunk, chunk + sizeof chunk);
                                   FixSizeWord(f);
                                   return long(at + 4);
                                 },
                                 "DAFL", "its length 100 runs past the end"},
                      DamageCase{"OffsetPastTheEnd",
                                 [](Bytes& f) {
                                   const long code = gamedata::FindChunk(f, "CODE");
                                   PutU32(f, size_t(code) + 4, uint32_t(f.size() + 100));
                                   return code + 4;
                                 },
                                 "CODE", "code entry 0"},
                      DamageCase{"CountPastTheChunk",
                                 [](Bytes& f) {
                                   const long glob = gamedata::FindChunk(f, "GLOB");
                                   PutU32(f, size_t(glob), 1000);
                                   return glob;
                                 },
                                 "GLOB", "count"},
                      DamageCase{"RoomOrderCountPastTheHeader",
                                 [](Bytes& f) {
                                   const long header = gamedata::FindChunk(f, "GEN8");
                                   PutU32(f, size_t(header) + 128, 0x10000);
                                   return header + 128;
                                 },
                                 "GEN8", "room order count"},
                      DamageCase{"UnknownChunk",
                                 [](Bytes& f) {
                                   const size_t at = f.size();
                                   const uint8_t chunk[] = {'Z', 'Z', 'Z', 'Z', 4, 0,
                                                            0,   0,   1,   2,   3, 4};
                                   f.insert(f.end(), chunk, chunk + sizeof chunk);
                                   FixSizeWord(f);
                                   return long(at);
                                 },
                                 "ZZZZ", "not one the runner knows"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefusedGameTest, ARoomNumberThatIsNotFiniteIsNamedWithItsRoomAndField) {
  gamedata::GameDataWriter w = Game();
  gamedata::WriteObjects(w, {{.name = "obj_placed"}});
  gamedata::RoomSpec room{.name = "rm_damaged"};
  room.instances = {{.x = 10, .y = 20, .object = 0, .id = 100001}};
  room.instances[0].angle = std::numeric_limits<float>::quiet_NaN();
  gamedata::WriteRooms(w, {room});
  const Bytes file = w.Build();
  const std::string path = dir_.File("damaged.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  int code = -1;
  const std::string out = RunJoined({KV_PHILTRONE, "-headless", "-game", path}, &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("Failed to load the game " + path + ": chunk ROOM, offset "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("room rm_damaged: instance 100001: image angle is nan, not a finite number"),
            std::string::npos)
      << out;
}

TEST_F(RefusedGameTest, MissingOrUnchosenGameSaysSoAndExitsWithOne) {
  // The build puts a data.win beside the executable: a copy elsewhere has none.
  const std::string lonely = dir_.File("philtrone");
  std::filesystem::copy_file(KV_PHILTRONE, lonely);
  int code = -1;
  std::string out = RunJoined({lonely, "-headless"}, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("No game file"), std::string::npos) << out;
  // Which file was looked for, and how to name one.
  const std::string looked =
      "there is no " + dir_.File("data.win") + "; give a game file with -game <file>";
  EXPECT_NE(out.find(looked), std::string::npos) << out;
  // Without -headless the open-file dialog is asked for; with no zenity on PATH to show
  // it, it answers cancel.
  const char* searchPath = getenv("PATH");
  const std::string savedPath = searchPath ? searchPath : "";
  setenv("PATH", dir_.path().c_str(), 1);
  out = RunJoined({lonely}, &code);
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("No game file was chosen: " + looked), std::string::npos) << out;
  // A file that is not there is said to be missing, not to be a path the runner refuses.
  const std::string missing = dir_.File("missing.win");
  out = RunJoined({KV_PHILTRONE, "-headless", "-game", missing}, &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("The game file " + missing + " does not exist"), std::string::npos) << out;
  EXPECT_NE(out.find("Unable to find game!!: " + missing), std::string::npos) << out;
  EXPECT_EQ(out.find("not allowing file operation"), std::string::npos) << out;
}

// Files wrong as a whole: no chunk holds the fault, so the message names only the file
// and what is wrong with it.
struct WholeFileCase {
  const char* name;
  std::function<void(const std::string& path, Bytes good)> make;
  const char* want;    // follows "<prefix><path>"
  bool refusedByLoad;  // "Failed to load the game"; otherwise the file cannot be read
};

class RefusedWholeFileTest : public ::testing::TestWithParam<WholeFileCase> {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("save").c_str(), 1); }
  kvtest::TempDir dir_;
};

void WriteBytes(const std::string& path, const Bytes& bytes) {
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// 2.5 GiB of zeros behind a FORM header whose size word fits them, sparse: no disk space
// is taken.
void WriteLargeZerosBehindTheForm(const std::string& path) {
  const uint64_t size = 5ull << 29;
  Bytes head(16, 0);
  std::memcpy(head.data(), "FORM", 4);
  PutU32(head, 4, uint32_t(size - 8));
  WriteBytes(path, head);
  ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
}

TEST_P(RefusedWholeFileTest, SaysWhyAndExitsWithOne) {
  const WholeFileCase& c = GetParam();
  const std::string path = dir_.File("damaged.win");
  c.make(path, Game().Build());
  int code = -1;
  const std::string out = RunJoined({KV_PHILTRONE, "-headless", "-game", path}, &code);
  EXPECT_EQ(code, 1) << out;
  const std::string want =
      (c.refusedByLoad ? "Failed to load the game " : "Unable to find game!!: ") + path + c.want;
  EXPECT_NE(out.find(want), std::string::npos) << "want: " << want << "\ngot:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedWholeFileTest,
    ::testing::Values(WholeFileCase{"EmptyForm",
                                    [](const std::string& path, Bytes) {
                                      WriteBytes(path, {'F', 'O', 'R', 'M', 0, 0, 0, 0});
                                    },
                                    ": no GEN8 header chunk", true},
                      WholeFileCase{"NoHeaderAmongTheChunks",
                                    [](const std::string& path, Bytes f) {
                                      // The header chunk renamed to one the first pass passes over.
                                      const long header = gamedata::FindChunk(f, "GEN8");
                                      std::memcpy(f.data() + header - 8, "DAFL", 4);
                                      WriteBytes(path, f);
                                    },
                                    ": no GEN8 header chunk", true},
                      WholeFileCase{"ZerosBehindTheForm",
                                    [](const std::string& path, Bytes) {
                                      Bytes f(4096, 0);
                                      std::memcpy(f.data(), "FORM", 4);
                                      FixSizeWord(f);
                                      WriteBytes(path, f);
                                    },
                                    ": no GEN8 header chunk", true},
                      WholeFileCase{"LargeZerosBehindTheForm",
                                    [](const std::string& path, Bytes) {
                                      // Refused from its first chunk header.
                                      WriteLargeZerosBehindTheForm(path);
                                    },
                                    ": no GEN8 header chunk", true},
                      WholeFileCase{"Directory",
                                    [](const std::string& path, Bytes) {
                                      std::filesystem::create_directory(path);
                                    },
                                    ": is a directory", false},
                      WholeFileCase{"Fifo",
                                    [](const std::string& path, Bytes) {
                                      // Opening a FIFO for reading waits for a writer: it must not
                                      // be opened as a game file at all.
                                      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                                    },
                                    ": is not a regular file", false},
                      WholeFileCase{"LargerThanFourGiB",
                                    [](const std::string& path, Bytes f) {
                                      // Sparse: no disk space is taken, and the file is never read.
                                      WriteBytes(path, f);
                                      ASSERT_EQ(truncate(path.c_str(), (5ll << 30)), 0);
                                    },
                                    ": is larger than 4 GiB", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A large file that cannot be a game (its first chunk header has no tag) is refused without
// being read: the process's peak memory stays far below the file's 2.5 GiB.
TEST_F(RefusedGameTest, ALargeFileWhoseFirstChunkHasNoTagIsNotReadWhole) {
  const std::string path = dir_.File("zeros.win");
  WriteLargeZerosBehindTheForm(path);
  const pid_t pid =
      kvtest::Spawn({KV_PHILTRONE, "-headless", "-game", path}, {}, dir_.File("zeros.txt"));
  ASSERT_GT(pid, 0);
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  const std::string out = kvtest::ReadFile(dir_.File("zeros.txt"));
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_NE(out.find(": no GEN8 header chunk"), std::string::npos) << out;
  EXPECT_LT(usage.ru_maxrss, 1l << 20) << "peak kB";  // under 1 GiB
}

// A sound file still starts (the checks refuse only damage).
TEST_F(RefusedGameTest, SoundFileStartsAndExitsWithZero) {
  Bytes file = Game().Build();
  const std::string path = dir_.File("good.win");
  kvtest::WriteFile(path, std::string(file.begin(), file.end()));
  int code = -1;
  const std::string out = RunJoined({KV_PHILTRONE, "-headless", "-game", path}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("Failed to load"), std::string::npos) << out;
}

}  // namespace
