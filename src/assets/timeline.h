// Timelines: moments (a step and the code to run when an instance's timeline position
// passes it), kept in ascending step order; the timeline table and its built-ins.
#pragma once
#include <cstdint>
#include <vector>

class CEvent;
struct GameImage;

class CTimeLine {
 public:
  CTimeLine() : self(this) {}
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  bool Prepare();
  int32_t GetMomentCount() const { return int32_t(steps.size()); }
  int32_t GetMomentStep(int32_t i) const;
  // A moment's event word: a CEvent pointer (even), or script value * 2 + 1 (odd).
  uintptr_t GetMomentEvent(int32_t i) const;
  int32_t FindMoment(double position) const;
  int32_t FindLastMomentAtOrBefore(double position) const;
  int32_t FindMomentAt(int32_t step) const;
  void AddMomentScript(int32_t step, int32_t script);
  void SetMomentScript(int32_t step, int32_t script);
  void ClearMoment(int32_t step);
  void Clear();
  // Loaded moments keep the order of the file.
  void AddLoadedMoment(int32_t step, CEvent* event);

  CTimeLine* self;
  std::vector<uintptr_t> events;
  std::vector<int32_t> steps;
};

void TimeLine_Init();
bool TimeLine_Load(uint8_t* data, uint32_t length, const GameImage& image);
CTimeLine* TimeLine_Data(int32_t index);
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_GetCount();
int32_t Timeline_CountUsed();
int32_t TimeLine_Find(const char* name);
int32_t TimeLine_Add();
// Destroys the timeline; its slot becomes empty and every other timeline keeps its index.
bool TimeLine_Delete(int32_t index);
bool TimeLine_Prepare();
void TimeLine_Free();

// The current-event globals of event dispatch (game loop), set while moments prepare.
extern void (*g_TimeLineSetEventContext)(int type, int number, int object);

void TimeLine_RegisterFunctions();
