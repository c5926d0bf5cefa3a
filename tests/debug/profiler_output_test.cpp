// The profiler's debugger data and text dump read back by Python, its dump times and names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "data/buffer.h"
#include "data/save_area.h"
#include "profiler_fixture.h"
#include "support/test_support.h"
#include "vm/function_registry.h"

namespace profilertest {
namespace {

// The bytes written, as Python's struct reads them: one field or entry a line.
const char* const kProfilerDataReader = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
if len(d) == 4:
    print('zero' if struct.unpack('<i', d)[0] == 0 else 'short')
    sys.exit(0)
frames, ft, st, per, n = struct.unpack_from('<ifffi', d, 0)
print('frames %d times %.3f %.3f %.3f n %d' % (frames, ft, st, per, n))
off = 20
if n > 1:
    for i in range(n):
        print('entry %d %d %d %d %d' % struct.unpack_from('<IIIii', d, off))
        off += 20
cap, = struct.unpack_from('<I', d, off)
off += 4
words = struct.unpack_from('<%dI' % ((len(d) - off) // 4), d, off)
print('capture %d words %s' % (cap, ' '.join(str(w) for w in words)))
)";

// Only usedSize bytes are written out, since the buffer may have grown beyond its content. The
// script is run as program text, so a sys.argv is built in front of it with the path as argument
// 1; the path goes between single quotes unescaped and must hold none itself.
std::string ProfilerReadData(const IBuffer& buffer) {
  kvtest::TempDir dir;
  const std::string data = dir.File("data.bin");
  kvtest::WriteFile(
      data, std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.usedSize)));
  const std::string program =
      std::string("import sys\nsys.argv = ['', '") + data + "']\n" + kProfilerDataReader;
  return kvtest::RunPython(program);
}

using ProfilerData = ProfilerFixture;

// One frame from 1005 to 1010 lasts 5 µs, printed as 0.005 ms. The period stays 0 because it is
// measured from one frame start to the next. The capture holds frame time 5, step time 0 and entry
// count 1, with no triple for a lone root.
TEST_F(ProfilerData, OnlyTheRootThenResetThenZero) {
  Start();
  g_Profiler.StartFrame();  // reads 1005
  g_Profiler.EndFrame();    // reads 1010
  // The result takes 20 + 4 + 12 = 36 bytes, more than the 16 the buffer is made with, so the
  // write also depends on the buffer growing.
  Buffer_Standard buffer(16, buffer_grow, 1);
  g_Profiler.WriteData(&buffer);
  EXPECT_EQ(ProfilerReadData(buffer),
            "frames 1 times 0.005 0.000 0.000 n 1\n"
            "capture 1 words 5 0 1\n");
  // Writing the data starts a new profile: frames and capture go back to 0, while the root entry
  // stays, hence a count of 1.
  EXPECT_EQ(g_Profiler.frames, 0);
  EXPECT_EQ(g_Profiler.captureUsed, 0);
  EXPECT_EQ(g_Profiler.entryCount, 1);

  // With no finished frame since the reset, a single 32-bit zero stands for the whole record.
  Buffer_Standard again(16, buffer_grow, 1);
  g_Profiler.WriteData(&again);
  EXPECT_EQ(again.usedSize, 4);
  EXPECT_EQ(ProfilerReadData(again), "zero\n");
}

// The header carries totals, not averages: frames of 1325 and 5 µs give 1.330 ms. The period is
// 2345 - 1005 = 1340 µs, with the overhead left in. An entry line is id, calls, time, first child
// and next sibling; the id is the kind times 100000 plus the index, so code 12 becomes 100012.
// Section 15 ran from 2025 - 10 to 2330 - 10, which is 305 µs.
TEST_F(ProfilerData, EntriesByteForByte) {
  g_NewerRuntime = true;  // no capture: the flag is 0 and nothing follows it
  Start();
  g_Profiler.StartFrame();                 // 1005
  g_Profiler.Push(kProfilerKindCode, 12);  // 1010, 1015
  Work(1000);
  g_Profiler.Push(kProfilerKindSection, 15);  // 2020, 2025
  Work(300);
  g_Profiler.Pop();         // 2330 - 10 - 2015
  g_Profiler.Pop();         // 2335 - 10 - 1010
  g_Profiler.EndFrame();    // 2340 - 10 - 1005
  g_Profiler.StartFrame();  // 2345
  g_Profiler.EndFrame();    // 2350
  Buffer_Standard buffer(16, buffer_grow, 1);
  g_Profiler.WriteData(&buffer);
  EXPECT_EQ(ProfilerReadData(buffer),
            "frames 2 times 1.330 0.000 1.340 n 3\n"
            "entry 0 0 0 1 -1\n"
            "entry 100012 1 1315 2 -1\n"
            "entry 600015 1 305 -1 -1\n"
            "capture 0 words \n");
}

// The second frame is still open at the write, so the finished first one is neither sent nor
// thrown away: one frame and two entries, the root and section 4, remain.
TEST_F(ProfilerData, WhileFrameOpenOnlyZeroAndProfileKept) {
  Start();
  g_Profiler.StartFrame();
  g_Profiler.Push(kProfilerKindSection, 4);
  g_Profiler.Pop();
  g_Profiler.EndFrame();
  g_Profiler.StartFrame();
  Buffer_Standard buffer(16, buffer_grow, 1);
  g_Profiler.WriteData(&buffer);
  EXPECT_EQ(ProfilerReadData(buffer), "zero\n");
  EXPECT_EQ(g_Profiler.frames, 1);
  EXPECT_EQ(g_Profiler.entryCount, 2);
}

// Reads the dump: checks its fixed lines and prints each data line as name|columns.
const char* const kProfilerDumpReader = R"(
import re, sys
lines = open(sys.argv[1]).read().split('\n')
def check(ok, what):
    if not ok:
        print('BAD', what, repr(lines))
        sys.exit(0)
check(lines[0] == sys.argv[2], 'title')
check(lines[1] == '', 'empty line after the title')
check(re.fullmatch(r'Frame Count: {18} \d+', lines[2]) is not None, 'frame count')
check(re.fullmatch(r'Frame total ms: {15} \d+', lines[3]) is not None, 'total')
check(re.fullmatch(r'Average frame time\(ms\): {7} \d+\.\d\d', lines[4]) is not None, 'frame')
check(re.fullmatch(r'Average step time\(ms\): {8} \d+\.\d\d', lines[5]) is not None, 'step')
check(lines[6] == '', 'empty line before the columns')
check(lines[7] == '%-50s %-12s %-12s %s' % ('CALL', 'MS/FRAME', 'MS/CALL', 'CALLS/FRAME'), 'columns')
check(lines[-1] == '', 'last line ends')
print('|'.join(l.split()[-1] for l in lines[2:6]))
per_frame = []
for l in lines[8:-1]:
    m = re.fullmatch(r'(.{50}) (\d+\.\d{3}) {1,12}(\d+\.\d{3}) {1,12}(\d+\.\d{3})', l)
    check(m is not None, 'data line ' + l)
    print('%s|%s|%s|%s' % (m.group(1).rstrip(), m.group(2), m.group(3), m.group(4)))
    per_frame.append(float(m.group(2)))
check(per_frame == sorted(per_frame, reverse=True), 'order by time')
)";

// The title is compared with the dump's first line. A failed check in the script prints BAD and
// stops, so the mismatch shows up in the text the test compares.
std::string ProfilerReadDump(const std::string& path, const std::string& title) {
  const std::string program = std::string("import sys\nsys.argv = ['', '") + path + "', '" + title +
                              "']\n" + kProfilerDumpReader;
  return kvtest::RunPython(program);
}

// Looks the name up before adding it, so that repeated calls in one process reuse the same record.
// The index returned after an addition relies on Function_Add appending at the end of the
// registry.
int32_t ProfilerTestBuiltin() {
  const char* name = "profiler_test_builtin";
  for (int i = 0; i < Code_Function_GetCount(); ++i)
    if (strcmp(Code_Function_GetRecord(i)->name, name) == 0) return i;
  Function_Add(
      name, [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 0);
  return Code_Function_GetCount() - 1;
}

class ProfilerDump : public ProfilerFixture {
 protected:
  // The base SetUp sets the clock step to 5, so the 0 has to be assigned after it.
  void SetUp() override {
    ProfilerFixture::SetUp();
    savedName_ = g_GameHeader.fileName;
    g_GameHeader.fileName = "fixture";
    g_clockStep = 0;  // times set by Work alone
  }
  // The base TearDown shuts the profiler down while dir_ still exists, as members are destroyed
  // only after TearDown.
  void TearDown() override {
    g_GameHeader.fileName = savedName_;
    ProfilerFixture::TearDown();
  }
  // With a clock step of 0, Push and Pop take no time, so the section lasts exactly the given
  // work.
  void Section(int32_t kind, int32_t index, int64_t work) {
    g_Profiler.Push(kind, index);
    Work(work);
    g_Profiler.Pop();
  }
  std::string path() const { return dir_.File("prof.txt"); }

  kvtest::TempDir dir_;
  std::string savedName_;
};

// The frames last 5900 and 1000 µs: the total of 6900 prints as 6 whole ms and averages 3.45.
// Times include nested sections, so section 12 has 3000 + 1000 + 1000 = 5000 µs, or 2.500 a frame.
// Section 15 has two tree entries, under section 12 and under code 77, which the dump merges into
// one line of 2000 µs. Code 99999 and section 30 have no name to show and stay two separate lines.
TEST_F(ProfilerDump, ReadByPython) {
  // Push receives only the index 77; the name is found through this object at dump time, so it
  // must live until Dump has run.
  CCode* code = new CCode(77, 0);
  code->name = "obj_cauldron_Step_0";
  const int32_t builtin = ProfilerTestBuiltin();
  g_Profiler.Init(path().c_str(), 0);

  g_Profiler.StartFrame();
  g_Profiler.Push(kProfilerKindSection, 12);
  Work(3000);
  Section(kProfilerKindSection, 15, 1000);
  g_Profiler.Pop();
  g_Profiler.Push(kProfilerKindCode, 77);
  Work(500);
  Section(kProfilerKindSection, 15, 1000);
  g_Profiler.Pop();
  Section(kProfilerKindBuiltin, builtin, 250);
  Section(kProfilerKindCode, 99999, 100);
  Section(kProfilerKindSection, 30, 50);
  g_Profiler.EndFrame();
  g_Profiler.StartFrame();
  Section(kProfilerKindSection, 12, 1000);
  g_Profiler.EndFrame();

  console_.Clear();
  g_Profiler.Dump();
  EXPECT_EQ(console_.text(), "Dumping profile data to " + path() + "\n");
  EXPECT_EQ(ProfilerReadDump(path(), "fixture (Win32)"),
            "2|6|3.45|0.00\n"
            "[DrawRoom]|2.500|2.500|1.000\n"
            "[SpriteDraw]|1.000|1.000|1.000\n"
            "obj_cauldron_Step_0|0.750|1.500|0.500\n"
            "profiler_test_builtin|0.125|0.250|0.500\n"
            "<?>|0.050|0.100|0.500\n"
            "<?>|0.025|0.050|0.500\n");
  // A dump does not reset the profile.
  EXPECT_EQ(g_Profiler.frames, 2);
  delete code;
}

// Sections pushed outside a frame are still timed. With a frame count of 0 the per-frame columns
// print 0 instead of dividing by it, while the per-call time is 2000 µs over one call.
TEST_F(ProfilerDump, NoFramesWritesZeros) {
  g_Profiler.Init(path().c_str(), 0);
  Section(kProfilerKindSection, 4, 2000);
  g_Profiler.DumpAtEnd();
  EXPECT_EQ(ProfilerReadDump(path(), "fixture (Win32)"),
            "0|0|0.00|0.00\n"
            "[HandleStep]|0.000|2.000|0.000\n");
}

TEST_F(ProfilerDump, EveryIntervalAndAgainAtTheEnd) {
  g_Profiler.Init(path().c_str(), 1);
  ASSERT_EQ(g_Profiler.enabled, 1);
  // Counts over all the text captured so far, so the expected numbers accumulate until the console
  // is cleared.
  const auto dumps = [&] {
    const std::string& t = console_.text();
    int n = 0;
    for (size_t at = t.find("Dumping"); at != std::string::npos; at = t.find("Dumping", at + 1))
      ++n;
    return n;
  };
  // Frames end at 601000, 1201000, 1801000, 2401000 and 3001000. The first end starts the
  // interval; 1200000 µs have passed at the third, which dumps and starts it anew, and again at
  // the fifth.
  for (int frame = 1; frame <= 5; ++frame) {
    g_Profiler.StartFrame();
    Work(600000);
    g_Profiler.EndFrame();
    // The first frame end starts the interval; a dump once more than a second has passed.
    EXPECT_EQ(dumps(), frame < 3 ? 0 : frame < 5 ? 1 : 2) << "frame " << frame;
  }
  // The dump at the end does not wait for the interval, even right after the one made by frame 5.
  g_Profiler.DumpAtEnd();
  EXPECT_EQ(dumps(), 3);
  EXPECT_TRUE(std::filesystem::exists(path()));

  // An interval of 0 gives the shutdown dump alone.
  g_Profiler.Init(path().c_str(), 0);
  console_.Clear();
  // Each frame lasts two seconds, which would trigger a dump at an interval of 1.
  for (int frame = 0; frame < 5; ++frame) {
    g_Profiler.StartFrame();
    Work(2000000);
    g_Profiler.EndFrame();
  }
  EXPECT_EQ(dumps(), 0);
  g_Profiler.DumpAtEnd();
  EXPECT_EQ(dumps(), 1);
}

// A regular file stands where the path needs a folder, so the open fails whatever the user's
// rights are.
TEST_F(ProfilerDump, UnopenableFileIsTriedAgain) {
  const std::string blocker = dir_.File("sub");
  kvtest::WriteFile(blocker, "a file where the folder should be");
  const std::string file = blocker + "/prof.txt";
  g_Profiler.Init(file.c_str(), 0);
  g_Profiler.StartFrame();
  g_Profiler.EndFrame();
  console_.Clear();
  g_Profiler.Dump();
  const std::string text = console_.text();
  // A search from the end limited to position 0 tests for a prefix; more text follows it here.
  EXPECT_EQ(text.rfind("Dumping profile data to " + file + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("...FAILED to open file\n"), std::string::npos) << text;
  EXPECT_EQ(g_Profiler.frames, 1);

  // Nothing named sub is left now, so the dump that succeeds has to create the folder as well.
  std::filesystem::remove(blocker);
  console_.Clear();
  g_Profiler.DumpAtEnd();
  EXPECT_EQ(console_.text(), "Dumping profile data to " + file + "\n");
  EXPECT_EQ(ProfilerReadDump(file, "fixture (Win32)"), "1|0|0.00|0.00\n");
}

// A name without a folder is resolved against the save area, while a full path is kept as given.
TEST_F(ProfilerDump, BareNameGoesIntoTheSaveArea) {
  char expected[4096];
  LoadSave_MakeSavePath(expected, int32_t(sizeof expected), "prof.txt");
  ASSERT_NE(expected[0], '\0');
  g_Profiler.Init("prof.txt", 5);
  ASSERT_NE(g_Profiler.fileName, nullptr);
  EXPECT_STREQ(g_Profiler.fileName, expected);
  EXPECT_EQ(g_Profiler.interval, 5);
  g_Profiler.Init(path().c_str(), 5);
  EXPECT_STREQ(g_Profiler.fileName, path().c_str());
}

}  // namespace
}  // namespace profilertest
