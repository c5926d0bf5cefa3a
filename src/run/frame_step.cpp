// One game frame: input, the event stages, motion, collisions and drawing.
#include "run/frame_step.h"

#include <cstdio>
#include <vector>

#include "assets/event_lists.h"
#include "assets/game_header.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "platform/clock/frame_clock.h"
#include "platform/window/window_event.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/frame_hooks.h"
#include "run/game_clock.h"
#include "run/game_flow.h"
#include "run/instance_lists.h"
#include "run/main_loop.h"
#include "run/motion.h"
#include "run/pass_events.h"
#include "run/pass_standard.h"
#include "run/runner_state.h"
#include "run/walk_hint.h"
#include "vm/gc.h"
#include "vm/instance.h"

int64_t DeltaTime = 0;
int64_t LastStepTime = 0;
bool ResizePending = false;
bool Run_MemoryOrderWalks = true;

void Run_WindowProc(const WindowEvent& event) {
  if (event.kind == WindowEventKind::kSize && event.size_state != SizeState::kMinimised)
    ResizePending = true;
  Call(g_FrameHooks.WindowEvent, event);
}
bool DataFileTestDone = false;
bool DataFileTestFailed = false;

namespace {

// An open timing marker of the debug overlay, closed when the scope ends.
class Marker {
 public:
  Marker(const char* name, uint32_t colour) { Call(g_FrameHooks.MarkerOpen, name, colour); }
  ~Marker() { Call(g_FrameHooks.MarkerClose); }
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;
};

bool RoomChangePending() {
  return RoomChangeRequest != -1;
}

// Update lists, then check: true when the step must end here.
bool AfterStage() {
  Run_UpdateInstanceLists();
  return RoomChangePending();
}

void RemoveDestroyed() {
  if (g_RunRoom) g_RunRoom->RemoveDestroyedInstances();
}

int32_t FrameCount(int32_t sprite) {
  return Ask(g_FrameHooks.SpriteFrameCount, 0, sprite);
}

// The members ReorderByDepth moves, kept for the next frame's (no allocation once grown).
std::vector<CInstance*> g_Reordered;

void ReorderByDepth(const InstancePointerList& changed) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  // Only the room's members move: an instance outside the room (one a layer's or a
  // camera's script runs as) must not join it, as the room would free it when it ends.
  auto movable = [room](CInstance* i) {
    return !(i->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagInDeactivatedList)) &&
           InstanceList_Holds(&room->active, i);
  };
  // The same instances go and come back: the list's members stay what they were.
  MemoryOrder& order = MemoryOrder::For(&room->active);
  const bool known = order.Members(room->active) != nullptr;
  // Every listed instance leaves the list first, so that each is re-inserted among
  // instances that already hold their places.
  std::vector<CInstance*>& moving = g_Reordered;
  moving.clear();
  for (int32_t k = 0; k < changed.count; ++k)
    if (movable(changed.items[k])) moving.push_back(changed.items[k]);
  for (CInstance* i : moving) InstanceList_Remove(&room->active, i);
  for (CInstance* i : moving) InstanceList_InsertByDepth(&room->active, i);
  if (known) order.Resorted(room->active);
}

// How far ahead a walk in memory order asks for records.
constexpr size_t kMemoryAhead = 32;

// A walk of the room's active list asks for the line of the instance kAhead steps on
// that the walks of the depth order read (vm/instance.h), and records where it is for
// the next walk.
void Ahead(WalkHint& hint, size_t step, CInstance* present) {
  if (const void* ahead = hint.Ahead(step)) __builtin_prefetch(ahead);
  hint.Visit(step, &present->roomNext);
}

template <class Visit>
void VisitInMemoryOrder(const std::vector<CInstance*>& members, const Visit& visit) {
  const size_t n = members.size();
  CInstance* const* at = members.data();
  for (size_t k = 0; k < n; ++k) {
    // Records lie a few lines apart: the lines a few records on are asked for while
    // this one is worked on.
    if (k + kMemoryAhead < n) __builtin_prefetch(&at[k + kMemoryAhead]->roomNext);
    visit(at[k]);
  }
}

// Visits every member of the room's list `list` once: in the order their records lie in
// memory where the caller says the visit shows no order and the members are known (see
// MemoryOrder), else along the links, as the depth order has them.
template <class Visit>
void WalkMembers(RoomInstanceList* list, bool showsNoOrder, const Visit& visit) {
  MemoryOrder& order = MemoryOrder::For(list);
  if (showsNoOrder && Run_MemoryOrderWalks) {
    if (const std::vector<CInstance*>* members = order.Members(*list))
      return VisitInMemoryOrder(*members, visit);
  }
  WalkHint& hint = WalkHint::For(list);
  const bool taking = order.Begin(*list);
  size_t step = 0;
  for (CInstance* i = list->first; i; ++step) {
    Ahead(hint, step, i);
    CInstance* next = i->roomNext;
    if (taking) order.Met(i);
    visit(i);
    i = next;
  }
  hint.End(step);
  order.End(*list, taking);
}

// The first walk's work on an instance acts on it alone, unless an animation end can be
// dispatched, or a sprite timed by a sequence can collect its messages and end its
// animation by event.
bool FirstWalkShowsNoOrder() {
  if (ObjectLists_Count(kEvOther, kOtherAnimationEnd) > 0) return false;
  return !(g_NewerRuntime && g_FrameHooks.SpriteSpeed && g_FrameHooks.AdvanceSequenceSprite);
}

// What the paths given so far numbered when the step's first walk found no instance on a
// path (kPathsUnknown: it found one, or no first walk came before the motion walk).
constexpr uint64_t kPathsUnknown = ~uint64_t(0);
uint64_t g_PathsWhenNoneOnPath = kPathsUnknown;

// A move marks the instance for the instance tree, whose lists take each marked instance
// at their head: the order of marks shows. While the motion walk visits in memory order
// the marks are held, one bit a record place, and made after it in the list's order.
// Marking an instance again before any other leaves those lists as marking it once.
std::vector<uint64_t> g_HeldMarks;
size_t g_HeldMarkCount = 0;

void HoldMark(CInstance* instance) {
  const size_t place = Instance_RecordPlace(instance);
  g_HeldMarks[place / 64] |= uint64_t(1) << (place % 64);
  ++g_HeldMarkCount;
}

// The motion walk in memory order, when the members are known, and so is their list
// order wherever the instance tree is to be told of moves; false, with nothing done,
// otherwise.
bool MoveInMemoryOrder(const MemoryOrder& order, const RoomInstanceList& list) {
  const std::vector<CInstance*>* members = order.Members(list);
  if (!members) return false;
  void (*const mark)(CInstance*) = g_InstanceRunHooks.rtreeMarkInstanceDirty;
  const std::vector<CInstance*>* inListOrder = order.InListOrder();
  if (mark && !inListOrder) return false;
  if (mark) {
    g_HeldMarks.resize((Instance_RecordPlaces() + 63) / 64);
    g_HeldMarkCount = 0;
    g_InstanceRunHooks.rtreeMarkInstanceDirty = HoldMark;
  }
  VisitInMemoryOrder(*members, [](CInstance* i) {
    Motion_ApplyFrictionAndGravity(i);
    // No instance is on a path: advancing one would leave it as it is.
    Motion_SetPosition(i, i->x + i->hspeed, i->y + i->vspeed);
  });
  if (!mark) return true;
  g_InstanceRunHooks.rtreeMarkInstanceDirty = mark;
  if (g_HeldMarkCount == 0) return true;
  for (CInstance* i : *inListOrder) {
    const size_t place = Instance_RecordPlace(i);
    uint64_t& word = g_HeldMarks[place / 64];
    const uint64_t bit = uint64_t(1) << (place % 64);
    if (!(word & bit)) continue;
    word &= ~bit;
    mark(i);
  }
  return true;
}

}  // namespace

void Run_UpdateInstanceLists() {
  const InstancePointerList& activation = Instance_PendingList(kPendingActivationChanged);
  const InstancePointerList& objects = Instance_PendingList(kPendingObjectChanged);
  const InstancePointerList& depths = Instance_PendingList(kPendingDepthChanged);
  if (activation.count == 0 && objects.count == 0 && depths.count == 0 &&
      !g_FrameHooks.ParticlesRehome)
    return;
  PassProfileScope profile(6, 7);
  if (activation.count > 0) {
    if (g_RunRoom) g_RunRoom->UpdateActiveLists();
    Instance_ClearPendingList(kPendingActivationChanged);
  }
  if (objects.count > 0) Instance_CompletePendingObjectChanges();
  if (depths.count > 0) {
    if (g_NewerRuntime) {
      for (int32_t k = 0; k < depths.count; ++k)
        Call(g_FrameHooks.LayersOnDepthChanged, depths.items[k]);
    } else {
      ReorderByDepth(depths);
    }
    Instance_ClearPendingList(kPendingDepthChanged);
  }
  Call(g_FrameHooks.ParticlesRehome);
}

void Run_AdvanceAnimation(CInstance* inst) {
  const int32_t sprite = inst->sprite_index;
  float speed = 0;
  int kind = 1;
  const bool hasSprite =
      g_NewerRuntime && g_FrameHooks.SpriteSpeed && g_FrameHooks.SpriteSpeed(sprite, &speed, &kind);
  if (!hasSprite) {
    inst->image_index += inst->image_speed;
  } else {
    if (g_FrameHooks.AdvanceSequenceSprite && g_FrameHooks.AdvanceSequenceSprite(inst)) return;
    if (kind == 1) {
      inst->image_index += speed * inst->image_speed;
    } else {
      const double fps = g_GameClock.GetFps();
      if (fps != 0) inst->image_index += float(speed / fps) * inst->image_speed;
    }
  }
  const float frames = float(FrameCount(sprite));
  if (inst->image_index >= frames) {
    inst->image_index -= frames;
  } else if (inst->image_index < 0) {
    inst->image_index += frames;
  } else {
    return;
  }
  // The dispatch looks the object and its handler up in two maps (and reads a line of
  // the instance the step's first walk has no other need of): an animation end that no
  // object handles, as the per-event object lists tell, is not dispatched.
  if (ObjectLists_Count(kEvOther, kOtherAnimationEnd) > 0)
    Event_Perform(inst, inst, kEvOther, kOtherAnimationEnd);
}

bool Run_UpdateMotion(bool anyOnPath) {
  PassProfileScope profile(6, 5);
  CRoom* room = g_RunRoom;
  if (!room) return false;
  if (room->physicsWorld && g_FrameHooks.PhysicsWorldUpdate) {
    const int32_t speed = g_NewerRuntime ? Double_SaturateInt32(g_GameClock.GetFps()) : room->speed;
    g_FrameHooks.PhysicsWorldUpdate(room, speed, anyOnPath);
    return true;
  }
  const uint64_t serial = Pass_TakeSerial();
  // With no instance on a path no event can be performed, and each instance's motion
  // reads and writes that instance alone.
  const bool noneOnPath = !anyOnPath && g_PathsWhenNoneOnPath == Motion_PathsGiven();
  g_PathsWhenNoneOnPath = kPathsUnknown;
  if (noneOnPath && Run_MemoryOrderWalks &&
      MoveInMemoryOrder(MemoryOrder::For(&room->active), room->active))
    return false;
  WalkMembers(&room->active, false, [serial](CInstance* i) {
    Motion_ApplyFrictionAndGravity(i);
    if (Motion_AdvancePath(i) && i->CreationSerial() <= serial)
      Event_Perform(i, i, kEvOther, kOtherEndOfPath);
    Motion_SetPosition(i, i->x + i->hspeed, i->y + i->vspeed);
  });
  return false;
}

void Run_FrameStep() {
  const FrameHooks& h = g_FrameHooks;
  const int64_t now = FrameClock_Now();
  DeltaTime = now - LastStepTime;
  LastStepTime = now;
  { Marker gc("Garbage Collector", 0xFFFF0000u); }
  Call(h.InvalidateRenderStates);
  Call(h.GameSaveApplyQueued);
  {
    Marker io("IO&Vexo", 0xFF00FF00u);
    Call(h.IOUpdate);
    Call(h.PlatformStep);
  }
  if (h.FreezeWhenUnfocused && h.FreezeWhenUnfocused() && h.WindowInFront && !h.WindowInFront())
    return;

  bool anyTimeline = false, anyOnPath = false;
  {
    Marker update("Update", 0xFF0000FFu);
    if (ResizePending) {
      ResizePending = false;
      RemoveDestroyed();
      Event_PerformForAll(kEvDraw, 65);
      Run_UpdateInstanceLists();
      RemoveDestroyed();
    }
    if (CRoom* room = g_RunRoom) {
      WalkMembers(&room->active, FirstWalkShowsNoOrder(), [&](CInstance* i) {
        i->xprevious = i->x;
        i->yprevious = i->y;
        if (i->pathState) i->pathState->pathPositionPrevious = i->pathState->pathPosition;
        Run_AdvanceAnimation(i);
        if (i->instanceFlags & kInstanceFlagTimelineRunning) anyTimeline = true;
        if (i->pathState && i->pathState->pathIndex >= 0) anyOnPath = true;
      });
    }
    g_PathsWhenNoneOnPath = anyOnPath ? kPathsUnknown : Motion_PathsGiven();
    if (g_RunRoom) g_RunRoom->StepLayers();

    Call(h.SequencesBeginStep);
    Run_PerformStepEvents(kEvStepBegin);
    if (AfterStage()) return;
    Call(h.NetworkStep);
    Call(h.SteamStep);
    if (AfterStage()) return;
    if (anyTimeline) Run_AdvanceTimelines();
    if (AfterStage()) return;
    Run_PerformAlarmEvents();
    if (AfterStage()) return;
    IO_HandleKeyboardEvents();
    if (AfterStage()) return;
    IO_JoystickEvents();
    if (AfterStage()) return;
    HandleMouse();
    if (AfterStage()) return;
    Call(h.SequencesUpdate);
    Call(h.SequencesStep);
    Run_PerformStepEvents(kEvStepNormal);
    if (AfterStage()) return;
    Call(h.SequencesBroadcast);
    const bool physicsStepped = Run_UpdateMotion(anyOnPath);
    if (AfterStage()) return;
    Run_PerformOtherEvents();
    if (AfterStage()) return;
    Call(h.AsyncProcessRequests);
    if (AfterStage()) return;
    if (!physicsStepped) {
      Call(h.CollisionPerformEvents);
      if (AfterStage()) return;
    }
    Call(h.SequencesEndStep);
    Run_PerformStepEvents(kEvStepEnd);
    if (AfterStage()) return;
    Call(h.ParticlesUpdateAll);
  }
  {
    Marker draw("Draw", 0xFF00FFFFu);
    RemoveDestroyed();
    if (g_RunnerGlobals.drawEvents) Call(h.DrawRoom);
    Run_UpdateInstanceLists();
  }
  if (!DataFileTestDone && GameData_HasIntegrityData()) {
    DataFileTestDone = true;
    DataFileTestFailed = !GameData_IntegrityTest();
    if (DataFileTestFailed) {
      // The game ends quietly below; whoever started it is told why, and the process
      // does not end as a success.
      fprintf(stderr, "The game %s failed its integrity check: the game data file is damaged\n",
              g_GameFilePath ? g_GameFilePath : "");
      fflush(stderr);
      g_ExitCode = 1;
    }
  }
  {
    Marker scroll("Scroll", 0xFF008080u);
    if (g_RunRoom) g_RunRoom->ScrollBackgrounds();
    Run_UpdateInstanceLists();
    ++StepCounter;
    g_CursorImageIndex = g_CursorImageIndex == INT32_MAX ? 0 : g_CursorImageIndex + 1;
  }
  {
    Marker gc("Garbage Collector", 0xFFFF0000u);
    GC_Collect(-1);
  }
  if (DataFileTestFailed) {
    // A damaged game file ends the game the way game_end does, game-end events included.
    DataFileTestFailed = false;
    Command_GameEnd();
  }
}
