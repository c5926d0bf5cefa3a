// The profiler's call tree, frame and step times, capture, debugger data and text dump.
#include "debug/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "data/buffer.h"
#include "data/file_atomic.h"
#include "data/save_area.h"
#include "io/platform_family.h"
#include "platform/clock/frame_clock.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"

Profiler g_Profiler;
uint64_t g_ProfilerPublishedOverhead = 0;
int64_t (*g_ProfilerClock)() = FrameClock_Now;

namespace {

const char* const kSectionNames[kProfilerSectionCount] = {
    "HandleCollision",
    "Collision_Instance",
    "Compute_BoundingBox",
    "PreciseCollision",
    "HandleStep",
    "HandleInstanceMovement",
    "PhysicsWorldUpdate",
    "UpdateActiveLists",
    "HandleAlarm",
    "HandleMouse",
    "HandleOther",
    "ParticleSystem_UpdateAll",
    "DrawRoom",
    "DrawTheRoom",
    "GraphicsFlush",
    "SpriteDraw",
    "SpriteDrawSimple",
    "SoundTick",
    "ProcessMessages",
    "Mainloop_Process",
    "RoomSpeedSync",
    "DoAStep",
    "RoundTrip",
    "ProfileCode",
    "TickDebugger",
    "Start_Frame",
    "End_Frame",
};

const char* const kOsNames[] = {
    "Win32", "MacOSX",         "PSP",         "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
    "Tizen", "Windows8Native", "WiiU",        "3DS", "PSVita",  "BB10",    "PS4",   "XboxOne",
    "PS3",   "Xbox360",        "Windows UWP",
};

// A capture bigger than this (1 GiB of words) drops its frame records instead of growing.
constexpr int64_t kMaxCaptureWords = int64_t(1) << 28;

template <typename T>
T* Allocate(int32_t count) {
  return static_cast<T*>(KV_ALLOC_ZERO(uint32_t(sizeof(T)) * uint32_t(count)));
}

template <typename T>
T* Grow(T* block, int64_t count) {
  return static_cast<T*>(KV_REALLOC(block, uint32_t(sizeof(T) * size_t(count))));
}

char* CopyText(const char* text) {
  const size_t n = strlen(text);
  char* copy = static_cast<char*>(KV_ALLOC(uint32_t(n + 1)));
  memcpy(copy, text, n + 1);
  return copy;
}

// One line of the dump: at most 1022 characters, then a line feed.
void ProfilerDumpLine(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ProfilerDumpLine(std::string& out, const char* format, ...) {
  char line[1023];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  out += line;
  out += '\n';
}

// A quotient shown in the dump; nothing counted yet shows as 0 rather than nan or inf.
float ProfilerRatio(float numerator, float denominator) {
  return denominator != 0.0f ? numerator / denominator : 0.0f;
}

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  memcpy(bytes, &value, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  PutWord(out, bits);
}

struct ProfilerAggregate {
  uint32_t id;
  uint64_t calls;
  uint64_t time;
};

}  // namespace

const char* Profiler_SectionName(int32_t index) {
  return index >= 0 && index < kProfilerSectionCount ? kSectionNames[index] : nullptr;
}

uint64_t Profiler::Now() const {
  return uint64_t(g_ProfilerClock());
}

void Profiler::Init(const char* file, int32_t seconds) {
  if (initialised) Shutdown();
  const bool toFile = file && *file;
  initialised = 1;
  enabled = paused = frameOpen = 0;
  dumpToFile = toFile ? 1 : 0;
  capture = !toFile && !g_NewerRuntime ? 1 : 0;

  lastDump = 0;
  codeNames = nullptr;
  codeNameCount = 0;
  fileName = nullptr;
  frames = 0;
  overhead = frameStart = totalFrameTime = totalFramePeriod = 0;
  stepStart = totalStepTime = lastStepTime = 0;
  interval = seconds;

  sectionCapacity = kFirstSections;
  sections = Allocate<ProfilerSection>(sectionCapacity);
  sectionCount = 0;
  entryCapacity = kFirstEntries;
  entries = Allocate<ProfilerEntry>(entryCapacity);
  g_ProfilerOn = false;
  ClearEntries();

  if (capture) {
    captureCapacity = kFirstCaptureWords;
    captureWords = Allocate<uint32_t>(captureCapacity);
    captureUsed = 0;
  }

  if (toFile) {
    enabled = 1;
    if (strchr(file, '/')) {
      fileName = CopyText(file);
    } else {
      char path[4096];
      LoadSave_MakeSavePath(path, int32_t(sizeof path), file);
      if (path[0]) {
        fileName = CopyText(path);
      } else {
        // Nothing could be written there: the profile is not taken at all.
        DebugConsole->Output("Profile dump file \"%s\" is refused by the save area\n", file);
        enabled = 0;
        dumpToFile = 0;
      }
    }
  }
}

void Profiler::ClearEntries() {
  entryCount = 0;
  AddEntry(0);
  currentEntry = 0;
}

int32_t Profiler::AddEntry(uint32_t id) {
  const int32_t n = entryCount++;
  entries[n] = ProfilerEntry{id, 0, 0, -1, -1, 0};
  if (entryCount >= entryCapacity - 1) {
    entryCapacity *= 2;
    entries = Grow(entries, entryCapacity);
  }
  return n;
}

void Profiler::StartFrame() {
  if (initialised && enabled && !paused) {
    g_ProfilerOn = true;
    frameOpen = 1;
    g_ProfilerPublishedOverhead = overhead;
    overhead = 0;
    sectionCount = 0;
    currentEntry = 0;
    const uint64_t now = Now();
    if (frameStart != 0) totalFramePeriod += now - frameStart;
    frameStart = now;
  } else {
    g_ProfilerOn = false;
    frameStart = 0;
  }
}

void Profiler::Push(int32_t kind, int32_t index) {
  if (!entries) return;
  const uint64_t t0 = Now();
  const uint32_t id = Profiler_SectionId(kind, index);
  int32_t child = entries[currentEntry].firstChild, last = -1;
  while (child >= 0 && entries[child].id != id) {
    last = child;
    child = entries[child].nextSibling;
  }
  if (child < 0) {
    const int32_t parent = currentEntry;
    child = AddEntry(id);
    if (last < 0)
      entries[parent].firstChild = child;
    else
      entries[last].nextSibling = child;
  }
  currentEntry = child;
  if (sectionCount == sectionCapacity) {
    sectionCapacity += kFirstSections;
    sections = Grow(sections, sectionCapacity);
  }
  ProfilerSection& record = sections[sectionCount++];
  record = ProfilerSection{kind, index, child, 0};
  const uint64_t t1 = Now();
  overhead += t1 - t0;
  record.start = t1 - overhead;
}

void Profiler::Pop() {
  const uint64_t t = Now() - overhead;
  if (sectionCount == 0) return;
  const ProfilerSection& record = sections[--sectionCount];
  // Taken in 32 bits: a section open for more than about 71 minutes wraps.
  const uint32_t elapsed = uint32_t(t - record.start);
  ProfilerEntry& e = entries[record.entry];
  ++e.calls;
  e.time += elapsed;
  e.frameTime += elapsed;
  currentEntry = sectionCount > 0 ? sections[sectionCount - 1].entry : 0;
}

void Profiler::BeginStep() {
  stepStart = Now() - overhead;
  lastStepTime = 0;
  Push(kProfilerKindSection, kProfilerSectionDoAStep);
}

void Profiler::EndStep() {
  Pop();
  lastStepTime = Now() - overhead - stepStart;
  totalStepTime += lastStepTime;
}

void Profiler::EndFrame() {
  frameOpen = 0;
  if (!g_ProfilerOn) return;
  ++frames;
  const uint64_t now = Now();
  const uint64_t frameTime = now - overhead - frameStart;
  totalFrameTime += frameTime;
  if (capture && captureWords) Capture(frameTime);
  if (dumpToFile && interval > 0) {
    if (lastDump == 0) lastDump = now;
    if (now - lastDump > uint64_t(interval) * 1000000u) {
      Dump();
      lastDump = now;
    }
  }
}

void Profiler::Capture(uint64_t frameTime) {
  const int64_t room = 3 + 3 * int64_t(entryCount);
  if (captureUsed + room > captureCapacity) {
    int64_t capacity = std::max<int64_t>(captureCapacity, kFirstCaptureWords);
    while (capacity < captureUsed + room) capacity *= 2;
    if (capacity > kMaxCaptureWords) return;
    captureWords = Grow(captureWords, capacity);
    captureCapacity = int32_t(capacity);
  }
  uint32_t* w = captureWords + captureUsed;
  *w++ = uint32_t(frameTime);
  *w++ = uint32_t(lastStepTime);
  *w++ = uint32_t(entryCount);
  if (entryCount > 1) {
    for (int32_t i = 0; i < entryCount; ++i) {
      ProfilerEntry& e = entries[i];
      *w++ = Profiler_DebuggerId(e.id);
      *w++ = e.frameTime;
      *w++ = ((uint32_t(e.nextSibling) & 0xFFFFu) << 16) | (uint32_t(e.firstChild) & 0xFFFFu);
      e.frameTime = 0;
    }
  }
  captureUsed = int32_t(w - captureWords);
}

void Profiler::WriteData(IBuffer* buffer) {
  if (!buffer) return;
  std::vector<uint8_t> out;
  if (frameOpen || frames == 0) {
    PutWord(out, 0);
    buffer->WriteBlock(buffer_u8, out.data(), int32_t(out.size()));
    return;
  }
  PutWord(out, uint32_t(frames));
  PutFloat(out, float(double(totalFrameTime) / 1000.0));
  PutFloat(out, float(double(totalStepTime) / 1000.0));
  PutFloat(out, float(double(totalFramePeriod) / 1000.0));
  PutWord(out, uint32_t(entryCount));
  if (entryCount > 1) {
    for (int32_t i = 0; i < entryCount; ++i) {
      const ProfilerEntry& e = entries[i];
      PutWord(out, Profiler_DebuggerId(e.id));
      PutWord(out, uint32_t(e.calls));
      PutWord(out, uint32_t(e.time));
      PutWord(out, uint32_t(e.firstChild));
      PutWord(out, uint32_t(e.nextSibling));
    }
  }
  PutWord(out, capture ? 1 : 0);
  buffer->WriteBlock(buffer_u8, out.data(), int32_t(out.size()));
  if (capture) {
    if (captureUsed > 0)
      buffer->WriteBlock(buffer_u8, captureWords, captureUsed * int32_t(sizeof(uint32_t)));
    captureUsed = 0;
  }
  Reset();
}

void Profiler::Reset() {
  frames = 0;
  totalFrameTime = totalStepTime = totalFramePeriod = 0;
  sectionCount = 0;
  if (entries) ClearEntries();
}

void Profiler::BuildCodeNames() {
  int32_t count = g_CodeListCount;
  for (const CCode* c = g_CodeList; c; c = c->next) count = std::max(count, c->codeIndex + 1);
  if (count <= 0) return;
  codeNames = Allocate<const char*>(count);
  codeNameCount = count;
  for (const CCode* c = g_CodeList; c; c = c->next)
    if (c->codeIndex >= 0 && c->codeIndex < count) codeNames[c->codeIndex] = c->name;
}

void Profiler::Dump() {
  if (!fileName) return;
  DebugConsole->Output("Dumping profile data to %s\n", fileName);
  AtomicFileWriter file(fileName);
  if (!file.Ok()) {
    DebugConsole->Output("...FAILED to open file\n");
    return;
  }
  if (!codeNames) BuildCodeNames();

  std::vector<ProfilerAggregate> sums;
  for (int32_t i = 1; i < entryCount; ++i) {
    const ProfilerEntry& e = entries[i];
    auto it = std::find_if(sums.begin(), sums.end(),
                           [&](const ProfilerAggregate& a) { return a.id == e.id; });
    if (it == sums.end())
      sums.push_back({e.id, e.calls, e.time});
    else
      it->calls += e.calls, it->time += e.time;
  }
  std::stable_sort(
      sums.begin(), sums.end(),
      [](const ProfilerAggregate& a, const ProfilerAggregate& b) { return a.time > b.time; });

  const float frameCount = float(frames);
  const float totalMs = float(totalFrameTime) * 0.001f;
  const float averageFrame = ProfilerRatio(totalMs, frameCount);
  const float averageStep = ProfilerRatio(float(totalStepTime) * 0.001f, frameCount);
  const int os = int(Platform_GetOSType());

  std::string text;
  ProfilerDumpLine(text, "%s (%s)\n", g_GameHeader.fileName.c_str(),
                   os >= 0 && os <= 18 ? kOsNames[os] : "?");
  ProfilerDumpLine(text, "%-30s %d", "Frame Count:", frames);
  ProfilerDumpLine(text, "%-30s %d", "Frame total ms:", int(totalMs));
  ProfilerDumpLine(text, "%-30s %.2f", "Average frame time(ms):", double(averageFrame));
  ProfilerDumpLine(text, "%-30s %.2f", "Average step time(ms):", double(averageStep));
  ProfilerDumpLine(text, "%s", "");
  ProfilerDumpLine(text, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const ProfilerAggregate& a : sums) {
    const int32_t kind = int32_t(a.id >> 28), index = int32_t(a.id & 0x0FFFFFFFu);
    std::string name = "<?>";
    if (kind == kProfilerKindSection && index < kProfilerSectionCount) {
      name = std::string("[") + kSectionNames[index] + "]";
    } else if (kind == kProfilerKindCode && index < codeNameCount && codeNames[index]) {
      name = codeNames[index];
    } else if (kind == kProfilerKindBuiltin) {
      if (const BuiltinFunctionRecord* r = Code_Function_GetRecord(index)) name = r->name;
    }
    const float time = float(a.time), calls = float(a.calls);
    const float perFrame = ProfilerRatio(time, frameCount) * 0.001f;
    const float perCall = ProfilerRatio(time, calls) * 0.001f;
    const float callsPerFrame = ProfilerRatio(calls, frameCount);
    ProfilerDumpLine(text, "%-50s %-12.3f %-12.3f %.3f", name.c_str(), double(perFrame),
                     double(perCall), double(callsPerFrame));
  }
  file.Write(text.data(), text.size());
  file.Commit();
}

void Profiler::DumpAtEnd() {
  if (initialised && dumpToFile && fileName) Dump();
}

void Profiler::Shutdown() {
  if (!initialised) return;
  initialised = 0;
  enabled = 0;
  frameOpen = 0;
  g_ProfilerOn = false;
  KV_FREE(sections);
  KV_FREE(entries);
  KV_FREE(captureWords);
  KV_FREE(codeNames);
  KV_FREE(fileName);
  sections = nullptr;
  entries = nullptr;
  captureWords = nullptr;
  codeNames = nullptr;
  fileName = nullptr;
  sectionCount = sectionCapacity = entryCount = entryCapacity = 0;
  captureUsed = captureCapacity = codeNameCount = 0;
  currentEntry = 0;
  frames = 0;
}

void Profiler::SetEnabled(bool on) {
  enabled = on ? 1 : 0;
  if (!on) g_ProfilerOn = false;
}

void Profiler::SetPaused(bool on) {
  paused = on ? 1 : 0;
  if (on) g_ProfilerOn = false;
}
