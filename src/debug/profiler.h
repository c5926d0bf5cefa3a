// The profiler: section marks kept as a call tree, frame and step times, capture and dumps.
#pragma once
#include <cstdint>

class IBuffer;

// A section's id inside the profiler: the kind in the top 4 bits, the index below.
constexpr uint32_t Profiler_SectionId(int32_t kind, int32_t index) {
  return (uint32_t(kind) << 28) | (uint32_t(index) & 0x0FFFFFFFu);
}
// The same section as the debugger names it.
constexpr uint32_t Profiler_DebuggerId(uint32_t id) {
  return (id >> 28) * 100000u + (id & 0x0FFFFFFFu);
}

// Kind 6: the runner's own sections, numbered as in Profiler_SectionName.
constexpr int32_t kProfilerKindBuiltin = 0;
constexpr int32_t kProfilerKindCode = 1;
constexpr int32_t kProfilerKindSection = 6;
constexpr int32_t kProfilerSectionCount = 27;
constexpr int32_t kProfilerSectionDoAStep = 21;
constexpr int32_t kProfilerSectionStartFrame = 25;
constexpr int32_t kProfilerSectionEndFrame = 26;

// The name of a kind-6 section, null outside the table.
const char* Profiler_SectionName(int32_t index);

// One call path of a section (the table position is its entry number).
struct ProfilerEntry {
  uint32_t id;
  uint64_t calls;
  uint64_t time;  // microseconds
  int32_t firstChild;
  int32_t nextSibling;
  uint32_t frameTime;  // microseconds inside during the current frame
};

struct ProfilerSection {
  int32_t kind;
  int32_t index;
  int32_t entry;
  uint64_t start;  // overhead-corrected microseconds
};

// The instrumented code brackets its work with Push and Pop while g_ProfilerOn is set; each
// distinct call path of a section is one entry, a child of the entry open when it was first
// pushed. The debugger reads the profile through WriteData, "-profiledump" through Dump.
class Profiler {
 public:
  static constexpr int32_t kFirstSections = 10;  // the section stack grows by as many
  static constexpr int32_t kFirstEntries = 128;
  static constexpr int32_t kFirstCaptureWords = 32768;

  void Init(const char* file, int32_t seconds);
  void StartFrame();
  void Push(int32_t kind, int32_t index);
  void Pop();
  void BeginStep();
  void EndStep();
  void EndFrame();
  // The profile data of the debugger's reply at the buffer's cursor, then a reset.
  void WriteData(IBuffer* buffer);
  void Reset();
  void Dump();
  void DumpAtEnd();
  void Shutdown();
  void SetEnabled(bool on);
  void SetPaused(bool on);

  uint64_t overhead = 0;  // microseconds spent inside Push since the frame began
  ProfilerSection* sections = nullptr;
  int32_t sectionCount = 0;
  int32_t sectionCapacity = 0;
  ProfilerEntry* entries = nullptr;
  int32_t entryCount = 0;
  int32_t entryCapacity = 0;
  uint8_t initialised = 0;
  uint8_t enabled = 0;
  uint8_t paused = 0;
  uint8_t frameOpen = 0;
  uint8_t capture = 0;
  uint8_t dumpToFile = 0;
  char* fileName = nullptr;  // memory-manager copy, resolved
  uint64_t lastDump = 0;
  const char** codeNames = nullptr;  // by code index; the names belong to the code entries
  int32_t codeNameCount = 0;
  int32_t interval = 0;  // seconds between dumps
  int32_t frames = 0;
  uint64_t frameStart = 0;
  uint64_t totalFrameTime = 0;
  uint64_t totalFramePeriod = 0;
  uint64_t stepStart = 0;
  uint64_t totalStepTime = 0;
  uint64_t lastStepTime = 0;
  int32_t currentEntry = 0;
  uint32_t* captureWords = nullptr;
  int32_t captureCapacity = 0;  // words
  int32_t captureUsed = 0;

 private:
  uint64_t Now() const;
  int32_t AddEntry(uint32_t id);
  void ClearEntries();
  void Capture(uint64_t frameTime);
  void BuildCodeNames();
};

extern Profiler g_Profiler;
// The overhead of the last finished frame, which the frame tick takes out of its frame
// time while profiling. The active flag itself is g_ProfilerOn (vm/code_object.h).
extern uint64_t g_ProfilerPublishedOverhead;
// The clock the profiler reads (microseconds): FrameClock_Now unless a test puts its own.
extern int64_t (*g_ProfilerClock)();

// Fills the interpreter's, the renderer's, the sprites', the frame tick's and the
// shutdown's profiler hooks. Called once by the executable's module registration.
void Profiler_RegisterModule();
