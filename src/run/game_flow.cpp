// Moving the game between rooms: the first room, room changes, restart and the end.
#include "run/game_flow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/event_lists.h"
#include "assets/game_header.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "platform/clock/frame_clock.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/game_clock.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "run/main_loop.h"
#include "run/physics_setup.h"
#include "run/rtree.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "vm/code_object.h"
#include "vm/gc.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"

bool RoomStarted = false;
std::string PendingSaveGameName;

namespace {

// A persistent instance on its way to the next room, with the name of the layer it was
// on (none when that layer did not exist or was made at run time).
struct Carried {
  CInstance* instance;
  bool hasLayer;
  std::string layer;
};
std::vector<Carried> g_carried;

void UpdateAndPurge() {
  Run_UpdateInstanceLists();
  if (g_RunRoom) g_RunRoom->RemoveDestroyedInstances();
}

bool CollectorOn() {
  return g_RoomHooks.CollectorOn && g_RoomHooks.CollectorOn();
}

// An instance nothing refers to any more: the collector's to free when it runs, else
// freed here.
void Release(CInstance* inst) {
  Run_RemoveFromPendingLists(inst);
  if (!CollectorOn()) {
    delete inst;
  } else if (g_RoomHooks.RemoveRoot) {
    g_RoomHooks.RemoveRoot(inst);
  }
}

void ReleaseCarried() {
  for (const Carried& c : g_carried) Release(c.instance);
  g_carried.clear();
}

bool DebuggingBuild() {
  return g_GameHeader.debugByte == 0;
}

// Takes a carried instance out of the room it leaves without freeing it: off its
// layers, out of the id map, the room's list and its object's lists.
void Detach(CRoom* room, CInstance* inst) {
  Call(g_RoomHooks.RemoveInstanceFromLayers, room, inst);
  InstanceIdMap_Remove(inst->id, inst);
  bool listed = false;
  for (CInstance* i = room->active.first; i && !listed; i = i->roomNext) listed = i == inst;
  if (listed) InstanceList_Remove(&room->active, inst);
  if (inst->object) inst->object->RemoveInstance(inst);
}

// An object without collision flags of its own that inherits one is kept in the index.
void InheritCollisionFlag(CObject* o) {
  if (!o) return;
  const uint32_t kept = kObjectCollides | kObjectKeptIndexed;
  if (o->flags & kept) return;
  for (CObject* a = o->parent; a; a = a->parent)
    if (a->flags & kept) {
      o->flags |= kObjectKeptIndexed;
      return;
    }
}

CInstance* FindActive(CRoom* room, int32_t id) {
  for (CInstance* i = room->active.first; i; i = i->roomNext)
    if (i->id == id) return i;
  return nullptr;
}

void PutOnLayer(CRoom* room, CInstance* inst, const Carried& c) {
  if (g_FrameHooks.PutOnNamedLayer) {
    g_FrameHooks.PutOnNamedLayer(room, inst, c.hasLayer ? c.layer.c_str() : nullptr);
  } else if (!c.hasLayer) {
    inst->layer = -1;
  }
}

void ArriveCarried(CRoom* room, const Carried& c) {
  CInstance* carried = c.instance;
  if (CInstance* own = FindActive(room, carried->id)) {
    // A persistent instance that was also placed in this revisited room: the room's own
    // instance takes over the travelling state, and the traveller is freed.
    if (g_NewerRuntime) {
      own->depth = carried->depth;
      Call(g_FrameHooks.RemoveInstanceElement, room, own);
    }
    // The copy takes the instance out of its object's lists; it stays in the room, so it
    // must be filed under its (copied) object again.
    own->CopyFrom(carried, true);
    Instance_RecreatePhysicsObject(own, room);
    own->layer = -1;
    own->instanceFlags &= ~kInstanceFlagOnLayer;
    own->instanceFlags |= kInstanceFlagCarried;
    PutOnLayer(room, own, c);
    own->instanceFlags &= ~kInstanceFlagIndexed;
    Release(carried);
    return;
  }
  if (carried->object) carried->object->AddInstance(carried);
  carried->instanceFlags |= kInstanceFlagBBoxDirty;
  RTree_MarkInstanceDirty(carried);
  Call(g_FrameHooks.RemoveInstanceElement, room, carried);
  Instance_RecreatePhysicsObject(carried, room);
  InstanceList_InsertByDepth(&room->active, carried);
  InstanceIdMap_Insert(carried->id, carried);
  PutOnLayer(room, carried, c);
  carried->instanceFlags |= kInstanceFlagCarried;
  carried->instanceFlags &= ~kInstanceFlagIndexed;
  InheritCollisionFlag(carried->object);
}

// The code of a placed instance's entry at `offset`: its creation code (16) or its
// pre-creation code (44), or null.
CCode* EntryCode(const uint8_t* entry, uint32_t offset) {
  if (!entry) return nullptr;
  int32_t slot;
  memcpy(&slot, entry + offset, 4);
  return slot >= 0 ? Code_GetCreationCode(slot) : nullptr;
}

void RunCode(CCode* code, CInstance* self) {
  if (!code) return;
  RValue result;
  Code_ExecuteWithErrorReport(self, self, code, &result, 0);
}

void CreatePlacedInstances(CRoom* room) {
  std::unordered_map<int32_t, const uint8_t*> entries;
  for (const uint8_t* e : room->instanceEntries) {
    int32_t id;
    memcpy(&id, e + 12, 4);
    entries.emplace(id, e);
  }
  const std::vector<int32_t> ids = room->newInstanceIds;
  for (int32_t id : ids) {
    CInstance* inst = InstanceIdMap_Find(id);
    if (!inst || (inst->instanceFlags & (kInstanceFlagCarried | kInstanceFlagDestroyed))) continue;
    const auto found = entries.find(id);
    const uint8_t* entry = found == entries.end() ? nullptr : found->second;
    Event_Perform(inst, inst, kEvPreCreate, 0);
    RunCode(EntryCode(entry, 44), inst);
    Event_Perform(inst, inst, kEvCreate, 0);
    RunCode(EntryCode(entry, 16), inst);
    inst->instanceFlags |= kInstanceFlagCreated;
  }
  room->newInstanceIds.clear();
}

void RunRoomCreationCode(CRoom* room) {
  const int32_t type = CurrentEventType, number = CurrentEventNumber, object = CurrentEventObject;
  CurrentEventObject = -1;
  CurrentEventType = -2;
  CurrentEventNumber = -1;
  if (g_GameHeader.jsMode) {
    RunCode(room->creationCode, GlobalObject_AsSelf());
  } else {
    // A throwaway instance of the runner's internal object stands in as self.
    auto* self = new CInstance(0, 0, 0, g_ObjectInternalIndex, false);
    RunCode(room->creationCode, self);
    if (!CollectorOn()) delete self;
  }
  CurrentEventType = type;
  CurrentEventNumber = number;
  CurrentEventObject = object;
}

void ReattachPersistentRoom(CRoom* room) {
  for (CInstance* i = room->active.first; i; i = i->roomNext) {
    if (i->object) i->object->AddInstance(i);
    Instance_RecreatePhysicsObject(i, room);
    InstanceIdMap_Insert(i->id, i);
    i->instanceFlags &= ~kInstanceFlagIndexed;
    RTree_AddInstance(i);
  }
  for (CInstance* i = room->deactivated.first; i; i = i->roomNext) {
    Instance_RecreatePhysicsObject(i, room);
    i->instanceFlags &= ~kInstanceFlagIndexed;
  }
  RTree_Rebuild(0);
}

}  // namespace

int32_t Run_CarriedCount() {
  return int32_t(g_carried.size());
}

CInstance* Run_CarriedInstance(int32_t index) {
  return index >= 0 && index < Run_CarriedCount() ? g_carried[size_t(index)].instance : nullptr;
}

bool Run_IsCarriedOver(int32_t id) {
  for (const Carried& c : g_carried)
    if (c.instance->id == id) return true;
  return false;
}

void Run_Prepare() {
  Command_ResetGameEnd();
  if (g_NewerRuntime) {
    Call(g_FrameHooks.SetDefaultDrawAlpha);
    g_GameClock.SetFps(g_GameHeader.gameSpeed);
  }
  g_RunnerGlobals.score = 0;
  g_RunnerGlobals.lives = -1;
  g_RunnerGlobals.cursorSprite = -1;
  StepCounter = 0;
  g_RunnerGlobals.transitionKind = 0;
  const bool showCursor = !g_FrameHooks.ShowCursorOption || g_FrameHooks.ShowCursorOption();
  Call(g_FrameHooks.SetCursor, showCursor ? 0 : -1);
  Call(g_FrameHooks.SetTextureInterpolation,
       g_FrameHooks.InterpolateOption && g_FrameHooks.InterpolateOption());
}

void Run_Start() {
  if (g_RunState == 0) {
    g_RunState = 1;
    Run_StartFirstRoom();
  }
  g_RunState = 1;
  g_RunnerGlobals.debuggerPaused = 0;
  Run_BeginMainLoop();
  // A debugging build (debugger byte 0) is the one the profiler can capture.
  if (DebuggingBuild())
    Call(g_FrameHooks.ProfilerStartCapture, static_cast<const char*>(g_ProfileDumpFile),
         g_ProfileDumpSeconds);
  if (g_FrameHooks.DebuggerWaitsForConnection && g_FrameHooks.DebuggerWaitsForConnection()) {
    g_RunnerGlobals.debuggerPaused = 1;
    OutputConsole->Output("...Waiting for debugger to connect...\n");
  }
}

void Run_BeginMainLoop() {
  LastFrameTime = SecondStart = FrameClock_Now();
  Fps = 0;
  FramesThisSecond = 0;
  ProcessMessages();
  OutputConsole->Output("**********************************.\n");
  OutputConsole->Output("Entering main loop.\n");
  OutputConsole->Output("**********************************.\n");
  OutputConsole->Output("Current Memory Stats\n");
  MemoryManager_DumpTotal();
  LastStepTime = FrameClock_Now();
}

void Run_StartFirstRoom() {
  Call(g_FrameHooks.RestoreGpuState);
  ObjectLists_Build();
  if (g_FrameHooks.ExtensionsInitialise && !g_FrameHooks.ExtensionsInitialise()) return;
  g_LiveRooms.assign(size_t(Room_GetCount()), nullptr);
  ReleaseCarried();
  const bool waiting =
      g_FrameHooks.DebuggerWaitsForConnection && g_FrameHooks.DebuggerWaitsForConnection();
  // An empty room order starts no room.
  if (!waiting && Room_First() >= 0) {
    RoomChangeRequest = Room_First();
    Run_StartRoom(RoomChangeRequest, true);
    // The first room asked for another before the first frame: switch at once.
    if (RoomChangeRequest >= 0) Run_SwitchRoom(RoomChangeRequest);
  }
  MemoryManager_DumpTotal();
}

void Run_SwitchRoom(int32_t n) {
  if (g_NewerRuntime && DebuggingBuild() && g_FrameHooks.DebugOutputLine) {
    char line[512];
    snprintf(line, sizeof line, "Room switch from %s to %s", Room_GetName(CurrentRoomIndex),
             Room_GetName(n));
    g_FrameHooks.DebugOutputLine(2, line);
  }
  MemoryManager_LogEvent("SwitchRoom to %s", Room_GetName(n));
  Run_EndRoom(false);
  Run_StartRoom(n, false);
}

void Run_EndRoom(bool gameEnding) {
  CRoom* room = g_RunRoom;
  if (!room) return;
  for (auto& view : room->views)
    if (view && view->camera != -1)
      Call(g_FrameHooks.MarkCameraPersistent, view->camera, room->persistent);
  if (g_NewerRuntime) Call(g_FrameHooks.RemoveRoomCameras);
  UpdateAndPurge();

  // Room end (and game end) run for every instance although a change is pending.
  const int32_t request = RoomChangeRequest;
  RoomChangeRequest = -1;
  Event_PerformForAll(kEvOther, kOtherRoomEnd);
  UpdateAndPurge();
  if (gameEnding) {
    room->RunPersistentCleanUp();
    Event_PerformForAll(kEvOther, kOtherGameEnd);
    UpdateAndPurge();
  }
  RoomChangeRequest = request;

  Call(g_FrameHooks.ParticlesRoomEnd);
  Call(g_FrameHooks.FreeVirtualKeys);
  Run_ApplyRoomListChanges();

  g_carried.clear();
  g_carried.reserve(10);
  for (CInstance* i = room->active.first; i; i = i->roomNext) {
    if (i->physicsObject) Call(g_FrameHooks.DestroyPhysicsObject, i);
    if ((i->instanceFlags & (kInstanceFlagPersistent | kInstanceFlagDestroyed |
                             kInstanceFlagDeactivated)) != kInstanceFlagPersistent)
      continue;
    const char* layer = Ask(g_FrameHooks.InstanceLayerName, nullptr, i);
    g_carried.push_back(Carried{i, layer != nullptr, layer ? layer : ""});
  }
  // The travellers leave the room whatever it is, so that neither a kept room nor the
  // freeing of a finished one holds on to them.
  for (const Carried& c : g_carried) Detach(room, c.instance);
  UpdateAndPurge();
  Call(g_FrameHooks.MarkInstanceSnapshotsStale);

  if (room->persistent) {
    for (CInstance* i = room->active.first; i; i = i->roomNext) {
      if (i->instanceFlags &
          (kInstanceFlagDestroyed | kInstanceFlagDeactivated | kInstanceFlagPersistent))
        continue;
      if (i->object) i->object->RemoveInstance(i);
      Call(g_FrameHooks.TakeOffLayerKeepId, room, i);
      InstanceIdMap_Remove(i->id, i);
    }
    Call(g_FrameHooks.LayersClearRuntime, room);
    RTree_Reset();
  } else {
    Call(g_FrameHooks.LayersClearRuntime, room);
    room->Clear();
    if (CurrentRoomIndex >= 0 && size_t(CurrentRoomIndex) < g_LiveRooms.size() &&
        g_LiveRooms[size_t(CurrentRoomIndex)] == room)
      g_LiveRooms[size_t(CurrentRoomIndex)] = nullptr;
    delete room;
    g_RunRoom = nullptr;
  }
  Instance_ClearPendingList(kPendingActivationChanged);
}

void Run_StartRoom(int32_t n, bool gameStarting) {
  RoomChangeRequest = -1;
  // A negative index names no room (the request table's own values are handled before).
  if (n < 0) return;
  if (gameStarting) Call(g_FrameHooks.IOClear);
  Call(g_FrameHooks.ClearEffectParticles);
  if (g_LiveRooms.size() < size_t(n) + 1) g_LiveRooms.resize(size_t(n) + 1, nullptr);
  CurrentRoomIndex = n;
  CRoom* room = g_LiveRooms[size_t(n)];
  g_RunRoom = room;
  const bool created = room == nullptr;
  if (!created) {
    ReattachPersistentRoom(room);
  } else {
    room = new CRoom;
    g_LiveRooms[size_t(n)] = room;
    g_RunRoom = room;
    room->Assign(Room_Data(n), false, true);
  }

  RTree_Rebuild(0);
  if (g_NewerRuntime) Call(g_FrameHooks.CameraBeginRoom, room);
  Call(g_FrameHooks.LayersBuildRuntime, room);
  Call(g_FrameHooks.ParticlesRoomStart, room);
  Call(g_FrameHooks.SizeWindowForRoom, room);

  const std::vector<Carried> carried = std::move(g_carried);
  g_carried.clear();
  for (const Carried& c : carried) ArriveCarried(room, c);

  if (created) CreatePlacedInstances(room);
  UpdateAndPurge();
  if (gameStarting) {
    Event_PerformForAll(kEvOther, kOtherGameStart);
    UpdateAndPurge();
  }
  if (created && room->creationCode) RunRoomCreationCode(room);
  Event_PerformForAll(kEvOther, kOtherRoomStart);
  UpdateAndPurge();
  RoomStarted = true;
}

void Run_EndGame() {
  Run_EndRoom(true);
  // No room follows: the persistent instances that were leaving go with the game.
  ReleaseCarried();
  for (CRoom*& r : g_LiveRooms) {
    if (!r) continue;
    CRoom* room = r;
    r = nullptr;
    room->Clear();
    delete room;
  }
  g_LiveRooms.clear();
  g_RunRoom = nullptr;
  CurrentRoomIndex = -1;
  if (g_FrameHooks.ExtensionsFinalise && !g_FrameHooks.ExtensionsFinalise()) return;
  Call(g_FrameHooks.SetCursor, 0);
  Call(g_FrameHooks.StopAllSounds);
  Call(g_FrameHooks.ResetDrawDefaults);
  Call(g_FrameHooks.ResetRenderStates);
  RTree_Reset();
  GC_Collect(4);
}

void Run_LoadPendingGame() {
  RoomChangeRequest = -1;
  Call(g_FrameHooks.IOClear);
  Call(g_FrameHooks.GameSaveLoadFile, PendingSaveGameName.c_str());
}

void Run_FreeRunTables() {
  ReleaseCarried();
  g_carried.shrink_to_fit();
  PendingSaveGameName.clear();
}

void Run_ApplyRoomListChanges() {
  if (g_RunRoom) g_RunRoom->UpdateActiveLists();
  Instance_ClearPendingList(kPendingActivationChanged);
}

void GameFlow_RegisterHooks() {
  g_RoomHooks.IsCarriedOver = Run_IsCarriedOver;
  g_RoomHooks.ForEachCarriedOver = [](void (*visit)(CInstance*, void*), void* context) {
    for (const Carried& c : g_carried) visit(c.instance, context);
  };
  g_RoomResetFrameCounter = [] { FrameCounter = 0; };
}
