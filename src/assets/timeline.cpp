// The timeline table: moments and the code they run.
#include "assets/timeline.h"

#include <cstdio>
#include <string>

#include "assets/asset_reader.h"
#include "assets/event.h"
#include "assets/game_image.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"

// Keeps the table of timelines and lets the game's scripts create, edit and delete them. A
// timeline is two parallel vectors, steps in ascending order and one event word for each step. The
// word is either an owned CEvent pointer, as loaded from the game file, or a script number marked
// by its lowest bit. Loading appends moments in file order, while the built-ins insert or replace
// script moments at the right place. Deleting a timeline leaves an empty slot, so the indices of
// the others do not change.
void (*g_TimeLineSetEventContext)(int type, int number, int object) = nullptr;

namespace {

// Owns its timelines; a null slot is one the file left empty or a script deleted.
std::vector<CTimeLine*> g_timelines;
// Same length and indexing as g_timelines, so both must be resized together.
std::vector<std::string> g_timelineNames;

// Works because an allocated CEvent sits at an even address, which leaves the lowest bit free as a
// mark.
bool IsScriptWord(uintptr_t word) {
  return (word & 1) != 0;
}

// Deletes loaded events only; a script word owns nothing and must not reach delete.
void ReleaseWord(uintptr_t word) {
  if (word && !IsScriptWord(word)) delete reinterpret_cast<CEvent*>(word);
}

// Widened before doubling, so a large index does not overflow where pointers have 64 bits. Script
// 7 becomes 15, and even -1 gives an odd word.
uintptr_t ScriptWord(int32_t script) {
  return uintptr_t(intptr_t(script) * 2 + 1);
}

}  // namespace

CTimeLine::~CTimeLine() {
  Clear();
}

bool CTimeLine::Prepare() {
  for (size_t i = 0; i < steps.size(); ++i)
    if (g_TimeLineSetEventContext) g_TimeLineSetEventContext(100000, int(events[i]), -1);
  return true;
}

// Answers 0 outside the range, which can also be a real step, so check against the moment count
// when the difference matters.
int32_t CTimeLine::GetMomentStep(int32_t i) const {
  return i >= 0 && i < GetMomentCount() ? steps[size_t(i)] : 0;
}

// Here 0 is unambiguous: script words are odd and loaded events are not null.
uintptr_t CTimeLine::GetMomentEvent(int32_t i) const {
  return i >= 0 && i < GetMomentCount() ? events[size_t(i)] : 0;
}

// First moment at or after the position, or the count when there is none. With steps 0, 10, 20,
// position 10.5 gives 2 and 20.5 gives 3.
int32_t CTimeLine::FindMoment(double position) const {
  for (int32_t i = 0; i < GetMomentCount(); ++i)
    if (double(steps[size_t(i)]) >= position) return i;
  return GetMomentCount();
}

// The backward counterpart: with steps 0, 10, 20, position 10.5 gives 1, and anything below 0
// gives -1.
int32_t CTimeLine::FindLastMomentAtOrBefore(double position) const {
  for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
    if (double(steps[size_t(i)]) <= position) return i;
  return -1;
}

int32_t CTimeLine::FindMomentAt(int32_t step) const {
  for (int32_t i = 0; i < GetMomentCount(); ++i)
    if (steps[size_t(i)] == step) return i;
  return -1;
}

// Leaves an existing moment at this step alone; SetMomentScript is the call that replaces one.
void CTimeLine::AddMomentScript(int32_t step, int32_t script) {
  int32_t i = GetMomentCount() - 1;
  while (i >= 0 && double(steps[size_t(i)]) > double(step)) --i;
  if (i >= 0 && steps[size_t(i)] == step) return;
  // i is the last step below the new one, or -1. Adding 25 to 10, 20, 30 stops at i = 1 and
  // inserts at 2. Both vectors must get the same position.
  steps.insert(steps.begin() + (i + 1), step);
  events.insert(events.begin() + (i + 1), ScriptWord(script));
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
  const int32_t i = FindMomentAt(step);
  if (i < 0) return;
  // The old event must go first, as overwriting its word would lose the only pointer to it.
  ReleaseWord(events[size_t(i)]);
  events[size_t(i)] = ScriptWord(script);
}

void CTimeLine::ClearMoment(int32_t step) {
  const int32_t i = FindMomentAt(step);
  if (i < 0) return;
  ReleaseWord(events[size_t(i)]);
  events.erase(events.begin() + i);
  steps.erase(steps.begin() + i);
}

void CTimeLine::Clear() {
  for (uintptr_t w : events) ReleaseWord(w);
  events.clear();
  steps.clear();
}

// Takes ownership of the event and does not sort, so callers must add moments in ascending order
// for the searches to work.
void CTimeLine::AddLoadedMoment(int32_t step, CEvent* event) {
  steps.push_back(step);
  events.push_back(reinterpret_cast<uintptr_t>(event));
}

// Also serves as the clean-up before a load and at shutdown. Empty slots need no test, since
// deleting null does nothing.
void TimeLine_Init() {
  for (CTimeLine* t : g_timelines) delete t;
  g_timelines.clear();
  g_timelineNames.clear();
}

void TimeLine_Free() {
  TimeLine_Init();
}

bool TimeLine_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> records;
  // An unreadable list leaves the current table untouched, as it is cleared only after this.
  if (!AssetList_Read(ByteRange{data, length}, 0, &records)) return true;
  TimeLine_Init();
  // All slots exist from the start, so a timeline's index equals its position in the file even
  // when some records are empty.
  g_timelines.assign(records.size(), nullptr);
  g_timelineNames.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t r = records[i];
    if (r == 0) continue;
    // A damaged record ends the loop but not the load: what was read before it stays, and the
    // result is still true.
    if (!AssetRecord_Check(image, r, 8, "timeline record")) break;
    auto* t = new CTimeLine;
    // Stored before its contents are read, so the table owns it even if a later check leaves the
    // loop.
    g_timelines[i] = t;
    const char* name = AssetName_Read(image, image.U32(r));
    g_timelineNames[i] = name ? name : "";
    const uint32_t moments = image.U32(r + 4);
    // Each moment takes 8 bytes, a step and an event offset, starting at r + 8; moment 2 is at r +
    // 24. The 64-bit product keeps a huge count from wrapping.
    if (!AssetRecord_Check(image, r + 8, uint64_t(moments) * 8, "timeline moments")) break;
    bool ok = true;
    for (uint32_t m = 0; m < moments && ok; ++m) {
      const uint32_t at = r + 8 + 8 * m;
      CEvent* e = CEvent::LoadFromChunk(image, image.U32(at + 4), int32_t(i));
      ok = e != nullptr;
      if (ok) t->AddLoadedMoment(image.I32(at), e);
    }
    if (!ok) break;
  }
  return true;
}

CTimeLine* TimeLine_Data(int32_t index) {
  if (index < 0 || index >= int32_t(g_timelines.size())) return nullptr;
  return g_timelines[size_t(index)];
}
bool TimeLine_Exists(int32_t index) {
  return TimeLine_Data(index) != nullptr;
}
// The pointer refers to the table's own string and is good only until the names change, for
// instance when a timeline is added.
const char* TimeLine_GetName(int32_t index) {
  return TimeLine_Data(index) ? g_timelineNames[size_t(index)].c_str() : "<undefined>";
}
// Counts empty slots too, so it is the bound for indices and not the number of timelines.
int32_t TimeLine_GetCount() {
  return int32_t(g_timelines.size());
}
int32_t Timeline_CountUsed() {
  int32_t n = 0;
  for (CTimeLine* t : g_timelines) n += t != nullptr;
  return n;
}
int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  // The slot test matters because empty slots have an empty name, which an empty search text would
  // otherwise match.
  for (size_t i = 0; i < g_timelines.size(); ++i)
    if (g_timelines[i] && g_timelineNames[i] == name) return int32_t(i);
  return -1;
}

int32_t TimeLine_Add() {
  const size_t n = g_timelines.size();
  g_timelines.push_back(new CTimeLine);
  char name[64];
  // Named after its slot: with two slots already present, the new one is "__newtimeline2".
  snprintf(name, sizeof(name), "__newtimeline%d", int(n));
  g_timelineNames.push_back(name);
  return int32_t(n);
}

bool TimeLine_Delete(int32_t index) {
  CTimeLine* t = TimeLine_Data(index);
  if (!t) return false;
  delete t;
  g_timelines[size_t(index)] = nullptr;
  g_timelineNames[size_t(index)].clear();
  return true;
}

bool TimeLine_Prepare() {
  for (int32_t i = 0; i < TimeLine_GetCount(); ++i) {
    CTimeLine* t = g_timelines[size_t(i)];
    if (!t) continue;
    // The hook hears the timeline's own index before Prepare reports its moments.
    if (g_TimeLineSetEventContext) g_TimeLineSetEventContext(100000, 0, i);
    if (!t->Prepare()) return false;
  }
  return true;
}

// ---- built-ins --------------------------------------------------------------------

namespace {

CTimeLine* ArgTimeLine(RValue* a) {
  return TimeLine_Data(VXGetInt32(a, 0));
}

// Gives the number to store for a script argument, which may be a plain number or a method value;
// -1 when a method leads to no known function.
int32_t ScriptArgument(RValue* a, int i) {
  const RValue& v = a[i];
  if (v.Kind() == KIND_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_METHOD) {
    // The method's function: a script's value or a built-in's index.
    auto* ref = static_cast<CScriptRef*>(v.obj);
    // A built-in is matched by its routine address through a search of the function table; only if
    // that fails is the name tried.
    if (ref->builtinFunction) {
      for (int k = 0; k < Code_Function_GetCount(); ++k)
        if (Code_Function_GetRecord(k)->routine == ref->builtinFunction) return k;
    }
    if (ref->name) {
      int index;
      if (Code_Function_Find(ref->name, &index)) return index;
    }
    return -1;
  }
  return VXGetInt32(a, i);
}

void F_TimelineExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = ArgTimeLine(a) ? 1.0 : 0.0;
}
void F_TimelineName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, TimeLine_GetName(VXGetInt32(a, 0)));
}
void F_TimelineAdd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(TimeLine_Add());
}
void F_TimelineDelete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  if (!TimeLine_Delete(VXGetInt32(a, 0))) {
    // Set before the error is raised, so the result already holds 0.
    r = 0.0;
    VM_ThrowError("Trying to delete non-existing timeline.");
  }
  r = 1.0;
}
void F_Size(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  CTimeLine* t = ArgTimeLine(a);
  // -1 means no such timeline, while 0 is an existing one without moments.
  r = t ? double(t->GetMomentCount()) : -1.0;
}
void F_MaxMoment(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  CTimeLine* t = ArgTimeLine(a);
  // Steps are in ascending order, so the last is the largest.
  r = !t ? -1.0 : t->steps.empty() ? 0.0 : double(t->steps.back());
}
void F_Clear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CTimeLine* t = ArgTimeLine(a)) t->Clear();
}
void F_MomentClear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CTimeLine* t = ArgTimeLine(a)) t->ClearMoment(VXGetInt32(a, 1));
}
void F_MomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* a) {
  CTimeLine* t = ArgTimeLine(a);
  if (!t) return;
  const int32_t step = VXGetInt32(a, 1);
  const int32_t script = ScriptArgument(a, 2);
  // The two calls complement each other: adding ignores a step already present and setting ignores
  // a missing one, so the choice must be made here.
  if (t->FindMomentAt(step) < 0) {
    t->AddMomentScript(step, script);
  } else {
    t->SetMomentScript(step, script);
  }
}
void F_MomentAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}

}  // namespace

void TimeLine_RegisterFunctions() {
  Function_Add("timeline_exists", F_TimelineExists, 1);
  Function_Add("timeline_get_name", F_TimelineName, 1);
  Function_Add("timeline_name", F_TimelineName, 1);
  Function_Add("timeline_add", F_TimelineAdd, 0);
  Function_Add("timeline_delete", F_TimelineDelete, 1);
  Function_Add("timeline_size", F_Size, 1);
  Function_Add("timeline_max_moment", F_MaxMoment, 1);
  Function_Add("timeline_clear", F_Clear, 1);
  Function_Add("timeline_moment_clear", F_MomentClear, 2);
  Function_Add("timeline_moment_add_script", F_MomentAddScript, 3);
  Function_Add("timeline_moment_add", F_MomentAdd, 3);
}
