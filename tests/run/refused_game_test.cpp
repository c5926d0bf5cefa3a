// The game executable on damaged game files and without one: the reason on standard
// error, naming the chunk, the field and its offset, and a non-zero exit code.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "run/fixture_games.h"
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

// With no room order no room starts, and under -headless the game ends at once. A room
// order is given one room to name.
gamedata::GameDataWriter Game(std::vector<int32_t> roomOrder = {}) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.roomOrder = roomOrder;
  w.SetHeader(header);
  // The executable binds its compiled functions to the file's code entries one for one,
  // so the file carries exactly the code the executable was built with.
  gamedata::AddInkstandLibrary(w, {});
  if (!roomOrder.empty()) gamedata::WriteRooms(w, {{.name = "rm_start"}});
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

void WriteBytes(const std::string& path, const Bytes& bytes) {
  kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Runs the executable; standard output is returned and standard error kept apart.
std::string RunSplit(const std::vector<std::string>& args, int* code, std::string* err) {
  kvtest::TempDir dir;
  const std::string errFile = dir.File("stderr.txt");
  const std::string line = "f=$0; exec \"$@\" 2>\"$f\"";
  std::string out;
  switch (args.size()) {
    case 1:
      out = kvtest::RunCommand({"/bin/sh", "-c", line, errFile, args[0]}, code);
      break;
    case 2:
      out = kvtest::RunCommand({"/bin/sh", "-c", line, errFile, args[0], args[1]}, code);
      break;
    case 4:
      out = kvtest::RunCommand({"/bin/sh", "-c", line, errFile, args[0], args[1], args[2], args[3]},
                               code);
      break;
    default:
      ADD_FAILURE() << "unexpected argument count";
  }
  *err = kvtest::ReadFile(errFile);
  return out;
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
  WriteBytes(path, file);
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
  WriteBytes(path, file);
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

// The game enters the first room of the order without asking whether it exists: an entry
// there that names no room is refused when the file is read, naming the header, the entry
// and the room. A later entry naming no room is played up to: the room change that reaches
// it raises the error of a room change to a room that does not exist, and no room starts.
TEST_F(RefusedGameTest, ARoomOrderEntryThatNamesNoRoomIsRefusedWhereTheGameWouldEnterIt) {
  struct Case {
    const char* name;
    std::vector<int32_t> order;
    // Refused: the line after "chunk GEN8, offset <entry 0>: ". Played: the error.
    const char* want;
    bool played;
    std::vector<int32_t> roomsStarted;
  };
  const Case cases[] = {
      {"a room past the rooms first",
       {7, 0},
       "room order entry 0 names room 7, which the file does not hold (it holds 2 rooms)",
       false,
       {}},
      {"the largest index",
       {0x7fffffff},
       "room order entry 0 names room 2147483647, which the file does not hold (it holds 2 "
       "rooms)",
       false,
       {}},
      {"a negative index first", {-1, 0, 1}, "room order entry 0 names room -1", false, {}},
      {"a room past the rooms last", {0, 1, 7}, "Unexisting room number: 7", true, {0, 1}},
      {"a negative index after a room", {0, -1}, "Unexisting room number: -1", true, {0}},
      {"the room again, then one past the rooms",
       {0, 0, 1, 2},
       "Unexisting room number: 2",
       true,
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("order.win");
    kvtest::WriteTwoRoomGame(path, false, 0, -1, c.order);
    const std::string bytes = kvtest::ReadFile(path);
    const Bytes file(bytes.begin(), bytes.end());
    const long header = gamedata::FindChunk(file, "GEN8");
    int code = -1;
    std::string err;
    const std::string out = RunSplit({KV_RUNNER_FIXTURE, "-headless", "-game", path}, &code, &err);
    EXPECT_EQ(code, 1) << out << err;
    if (c.played) {
      EXPECT_NE(out.find("Entering main loop."), std::string::npos) << out;
      // The rooms before the entry start in order, and the room change to it starts none.
      size_t at = 0;
      for (int32_t room : c.roomsStarted) {
        at = out.find("room start " + std::to_string(room) + "\n", at);
        ASSERT_NE(at, std::string::npos) << room << "\n" << out;
        ++at;
      }
      EXPECT_EQ(out.find("room start", at), std::string::npos) << out;
      EXPECT_NE((out + err).find(c.want), std::string::npos) << out << err;
      EXPECT_EQ(err.find("Failed to load the game"), std::string::npos) << err;
    } else {
      const std::string want = "Failed to load the game " + path + ": chunk GEN8, offset " +
                               std::to_string(header + 132) + ": " + c.want;
      EXPECT_EQ(err.rfind(want, 0), 0u) << "want: " << want << "\ngot:\n" << err;
      EXPECT_EQ(out.find("room order entry"), std::string::npos) << out;
      EXPECT_EQ(out.find("Run_Start"), std::string::npos) << out;
      EXPECT_EQ(out.find("room start"), std::string::npos) << out;
    }
  }
}

// A function the file lists that nothing of the program provides: said once, on standard
// error, with its chunk and name.
TEST_F(RefusedGameTest, AFunctionThatNamesNothingIsRefusedOnceNamingIt) {
  gamedata::GameDataWriter w = Game();
  w.AddFunction({.name = "no_such_function"});
  const Bytes file = w.Build();
  const std::string path = dir_.File("function.win");
  WriteBytes(path, file);
  int code = -1;
  std::string err;
  const std::string out = RunSplit({KV_PHILTRONE, "-headless", "-game", path}, &code, &err);
  EXPECT_EQ(code, 1) << out << err;
  const std::string want = "Failed to load the game " + path + ": chunk FUNC, offset " +
                           std::to_string(gamedata::FindChunk(file, "FUNC")) +
                           ": Error on load: Unable to find function no_such_function\n";
  EXPECT_EQ(err, want) << out;
  EXPECT_EQ(out.find("no_such_function"), std::string::npos) << out;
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
  // Without -headless the open-file dialog is asked for only when something can show it:
  // with no zenity on PATH, none is offered.
  const char* searchPath = getenv("PATH");
  const std::string savedPath = searchPath ? searchPath : "";
  setenv("PATH", dir_.path().c_str(), 1);
  std::string err;
  out = RunSplit({lonely}, &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "No game file: " + looked + " (no file dialog is available)\n") << out;
  // A chooser that is cancelled (a zenity that answers as its Cancel button does).
  const std::string zenity = dir_.File("zenity");
  kvtest::WriteFile(zenity, "#!/bin/sh\nexit 1\n");
  chmod(zenity.c_str(), 0755);
  out = RunSplit({lonely}, &code, &err);
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "No game file was chosen: " + looked + "\n") << out;
  // An empty -game value replaces the data.win beside the executable: that is the cause.
  std::string empty = RunSplit({KV_PHILTRONE, "-headless", "-game", ""}, &code, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err,
            "No game file: -game was given an empty file name; give a game file with -game "
            "<file> (-headless shows no file dialog)\n")
      << empty;
  // A file that is not there is said to be missing, not to be a path the runner refuses.
  const std::string missing = dir_.File("missing.win");
  out = RunJoined({KV_PHILTRONE, "-headless", "-game", missing}, &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.find("not allowing file operation"), std::string::npos) << out;
}

// Files wrong as a whole, or no file at all: one line on standard error names the file and
// why; standard output holds only the log lines (the box's text stands in for the box under
// -headless), never the reason again.
struct WholeFileCase {
  const char* name;
  std::function<void(const std::string& path, Bytes good)> make;
  const char* want;  // follows "<prefix><path>"
  bool
      refusedByLoad;  // "Failed to load the game <path>: ..."; otherwise "The game file <path> ..."
};

// The good file as it is, made a sparse file of `size` bytes.
std::function<void(const std::string&, Bytes)> RefusedGameSparse(long long size) {
  return [size](const std::string& path, Bytes f) {
    WriteBytes(path, f);
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
  };
}

// The good file with a last chunk of four data bytes under the tag `tag`.
std::function<void(const std::string&, Bytes)> RefusedGameWithChunk(const char (&tag)[5]) {
  const std::string name(tag, 4);
  return [name](const std::string& path, Bytes f) {
    f.insert(f.end(), name.begin(), name.end());
    const uint8_t rest[] = {4, 0, 0, 0, 1, 2, 3, 4};
    f.insert(f.end(), rest, rest + sizeof rest);
    FixSizeWord(f);
    WriteBytes(path, f);
  };
}

class RefusedWholeFileTest : public ::testing::TestWithParam<WholeFileCase> {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("save").c_str(), 1); }
  kvtest::TempDir dir_;
};

TEST_P(RefusedWholeFileTest, SaysWhyOnceOnStandardErrorAndExitsWithOne) {
  const WholeFileCase& c = GetParam();
  const std::string path = dir_.File("damaged.win");
  c.make(path, Game().Build());
  int code = -1;
  std::string err;
  const std::string out = RunSplit({KV_PHILTRONE, "-headless", "-game", path}, &code, &err);
  EXPECT_EQ(code, 1) << out << err;
  const std::string want =
      (c.refusedByLoad ? "Failed to load the game " + path + ": " : "The game file " + path + " ") +
      c.want;
  EXPECT_EQ(err.rfind(want, 0), 0u) << "want: " << want << "\ngot:\n" << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The file's bytes reach the terminal only as printable text.
  for (unsigned char ch : err) EXPECT_TRUE((ch >= 0x20 && ch < 0x7f) || ch == '\n') << int(ch);
  for (unsigned char ch : out) EXPECT_NE(ch, 0x1b) << out;
  EXPECT_EQ(out.find(c.want), std::string::npos) << out;
  if (c.refusedByLoad) {
    EXPECT_NE(out.find("Failed to load the game\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to find game!!"), std::string::npos) << out;
  } else {
    // The box, once, in the words it always has.
    const std::string box = "Unable to find game!!: " + path + "\n";
    EXPECT_NE(out.find(box), std::string::npos) << out;
    EXPECT_EQ(out.find(box), out.rfind(box)) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedWholeFileTest,
    ::testing::Values(
        WholeFileCase{"EmptyForm",
                      [](const std::string& path, Bytes) {
                        WriteBytes(path, {'F', 'O', 'R', 'M', 0, 0, 0, 0});
                      },
                      "no GEN8 header chunk", true},
        WholeFileCase{"NoHeaderAmongTheChunks",
                      [](const std::string& path, Bytes f) {
                        // The header chunk renamed to one the first pass passes over.
                        const long header = gamedata::FindChunk(f, "GEN8");
                        std::memcpy(f.data() + header - 8, "DAFL", 4);
                        WriteBytes(path, f);
                      },
                      "no GEN8 header chunk", true},
        WholeFileCase{"ZerosBehindTheForm",
                      [](const std::string& path, Bytes) {
                        Bytes f(4096, 0);
                        std::memcpy(f.data(), "FORM", 4);
                        FixSizeWord(f);
                        WriteBytes(path, f);
                      },
                      "no GEN8 header chunk: the first chunk header, at offset 8, "
                      "has no tag",
                      true},
        WholeFileCase{"Zeros",
                      [](const std::string& path, Bytes) { WriteBytes(path, Bytes(4096, 0)); },
                      "it is not a game data file: it begins with the bytes 00 00 "
                      "00 00, not FORM",
                      true},
        WholeFileCase{"Text",
                      [](const std::string& path, Bytes) {
                        kvtest::WriteFile(path, "this is not a game file\n");
                      },
                      "it is not a game data file: it begins with the bytes 74 68 "
                      "69 73, not FORM",
                      true},
        WholeFileCase{"SizeWordOneShort",
                      [](const std::string& path, Bytes f) {
                        PutU32(f, 4, uint32_t(f.size() - 9));
                        WriteBytes(path, f);
                      },
                      "chunk FORM, offset 4: its size word says", true},
        WholeFileCase{"Missing", [](const std::string&, Bytes) {}, "does not exist", false},
        WholeFileCase{
            "Directory",
            [](const std::string& path, Bytes) { std::filesystem::create_directory(path); },
            "is a directory", false},
        WholeFileCase{"Fifo",
                      [](const std::string& path, Bytes) {
                        // Opening a FIFO for reading waits for a writer: it must not
                        // be opened as a game file at all.
                        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                      },
                      "is not a regular file", false},
        WholeFileCase{"OneByte", [](const std::string& path, Bytes) { WriteBytes(path, {'F'}); },
                      "it is not a game data file: it is 1 byte long", true},
        // A tag that would clear the terminal it is written to, and one of bytes of no text.
        WholeFileCase{"ControlBytesInALaterChunkTag", RefusedGameWithChunk("\x1b[2J"),
                      "chunk \\x1b[2J, offset ", true},
        WholeFileCase{"BytesOfNoTextInALaterChunkTag", RefusedGameWithChunk("\xff\xff\xff\xff"),
                      "chunk \\xff\\xff\\xff\\xff, offset ", true},
        // Sparse files: no disk space is taken, and the file is never read. The image is one
        // block of the memory manager, which holds no more than 4 GiB less 34 bytes.
        WholeFileCase{"FourGiBLessOneByte", RefusedGameSparse((4ll << 30) - 1),
                      "is 4294967295 bytes long: the runner holds game files of at most "
                      "4294967262 bytes",
                      false},
        WholeFileCase{"FourGiB", RefusedGameSparse((4ll << 30)),
                      "is 4294967296 bytes long: the runner holds game files of at most "
                      "4294967262 bytes",
                      false},
        WholeFileCase{"LargerThanFourGiB", RefusedGameSparse((5ll << 30)),
                      "is 5368709120 bytes long: the runner holds game files of at most "
                      "4294967262 bytes",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// The peak memory of the executable refusing a file, in kB, and what it said.
long RefusedGamePeakKb(const std::string& path, const std::string& log, std::string* out) {
  const pid_t pid = kvtest::Spawn({KV_PHILTRONE, "-headless", "-game", path}, {}, log);
  if (pid <= 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  *out = kvtest::ReadFile(log);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return -1;
  return usage.ru_maxrss;
}

// A file its first bytes or its chunk headers refuse is not read further, however large:
// sparse files of 3 GiB are refused for what their head, or the headers of their chunks read
// where they lie, hold, with the process's peak memory within 50 MB of the same refusal of a
// small file. (The time it takes is measured by the loading benchmark.)
TEST_F(RefusedGameTest, AFileRefusedFromItsHeadIsNotReadWhateverItsSize) {
  constexpr uint64_t kSize = 3ull << 30;
  struct Case {
    const char* name;
    Bytes head;
    bool sizeWordFits;
    std::string want;
    Bytes tail = {};  // the file's last bytes
  };
  Bytes form(8, 0);
  std::memcpy(form.data(), "FORM", 4);
  Bytes unknown = form, pastTheEnd = form;
  const uint8_t zzzz[] = {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0};
  unknown.insert(unknown.end(), zzzz, zzzz + 8);
  const uint8_t gen8[] = {'G', 'E', 'N', '8', 0xff, 0xff, 0xff, 0xff};
  pastTheEnd.insert(pastTheEnd.end(), gen8, gen8 + 8);
  Bytes oneShort = form;
  PutU32(oneShort, 4, uint32_t(kSize - 9));
  // A game's chunks, then one chunk that takes the file up to its last 12 bytes, which hold
  // garbage: a chunk whose tag is no text, or a header whose length runs past the end.
  Bytes game = Game().Build();
  const uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  const uint8_t runsPast[] = {'S', 'T', 'R', 'G', 0xf0, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  const uint32_t bigLength = uint32_t(kSize - game.size() - 8 - 12);
  const uint8_t big[] = {'D',
                         'A',
                         'F',
                         'L',
                         uint8_t(bigLength),
                         uint8_t(bigLength >> 8),
                         uint8_t(bigLength >> 16),
                         uint8_t(bigLength >> 24)};
  game.insert(game.end(), big, big + 8);
  const std::string tailAt = std::to_string(kSize - 12);
  const Case cases[] = {
      {"zeros", Bytes(16, 0), false, "it is not a game data file"},
      {"the size word one short", oneShort, false, "its size word says"},
      {"zeros behind the FORM", form, true, "has no tag"},
      {"a first chunk past the end", pastTheEnd, true, "runs past the end of the file"},
      {"a first chunk the walk does not know", unknown, true, "not one the runner knows"},
      {"a game's chunks, then a tag that is no text", game, true,
       "chunk \\xff\\xff\\xff\\xff, offset " + tailAt +
           ": the chunk's tag is not one the runner knows",
       Bytes(garbage, garbage + sizeof garbage)},
      {"a game's chunks, then a chunk past the end", game, true,
       "chunk STRG, offset " + std::to_string(kSize - 8) +
           ": its length 4294967280 runs past the end",
       Bytes(runsPast, runsPast + sizeof runsPast)},
  };
  std::string out;
  const std::string small = dir_.File("small.win");
  WriteBytes(small, Bytes(64, 0));
  const long baseline = RefusedGamePeakKb(small, dir_.File("small.txt"), &out);
  ASSERT_GT(baseline, 0) << out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("large.win");
    Bytes head = c.head;
    if (c.sizeWordFits) PutU32(head, 4, uint32_t(kSize - 8));
    WriteBytes(path, head);
    ASSERT_EQ(truncate(path.c_str(), off_t(kSize - c.tail.size())), 0);
    if (!c.tail.empty()) {
      FILE* f = fopen(path.c_str(), "ab");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(fwrite(c.tail.data(), 1, c.tail.size(), f), c.tail.size());
      ASSERT_EQ(fclose(f), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(uint64_t(st.st_size), kSize);
    if (uint64_t(st.st_blocks) * 512 > (4u << 20)) GTEST_SKIP() << "no sparse files here";
    const long peak = RefusedGamePeakKb(path, dir_.File("large.txt"), &out);
    ASSERT_GT(peak, 0) << out;
    EXPECT_NE(out.find(c.want), std::string::npos) << "want: " << c.want << "\ngot:\n" << out;
    EXPECT_LT(peak - baseline, 50l << 10) << "peak kB " << peak << ", small file " << baseline;
    unlink(path.c_str());
  }
}

// A sound file still starts (the checks refuse only damage).
TEST_F(RefusedGameTest, SoundFileStartsAndExitsWithZero) {
  Bytes file = Game().Build();
  const std::string path = dir_.File("good.win");
  WriteBytes(path, file);
  int code = -1;
  const std::string out = RunJoined({KV_PHILTRONE, "-headless", "-game", path}, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("Failed to load"), std::string::npos) << out;
}

}  // namespace
