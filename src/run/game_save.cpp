// Writing the saved-game stream, the load queue, and restoring a queued game.
#include "run/game_save.h"

#include <cstring>

#include "assets/game_header.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "data/buffer_table.h"
#include "data/save_area.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/game_save_internal.h"
#include "run/instance_map.h"
#include "run/main_loop.h"
#include "run/rtree.h"
#include "run/runner_state.h"
#include "vm/globals_save.h"
#include "vm/instance.h"
#include "vm/variable_registry.h"

int32_t QueuedLoadBuffer = -1;
int32_t PendingLoadFileBuffer = -1;
GameSaveHooks g_GameSaveHooks = {};

namespace {

constexpr int32_t kSaveFileBufferSize = 131072;
constexpr int32_t kSavePathLimit = 1024;
constexpr int32_t kDebuggerLineKind = 2;

using Writer = BufferValueWriter;

// Debugging builds of the newer runtime tell the debugger about saves and loads.
void ReportToDebugger(const char* line) {
  if (g_NewerRuntime && g_GameHeader.debugByte == 0 && g_GameSaveHooks.DebugOutputLine)
    g_GameSaveHooks.DebugOutputLine(kDebuggerLineKind, line);
}

void WriteRooms(IBuffer* buffer) {
  Writer w{buffer};
  const int32_t count = int32_t(g_LiveRooms.size());
  w.S32(count);
  w.S32(g_RoomLastInstanceId);
  w.S32(g_RoomLastTileId);
  for (int32_t i = 0; i < count; ++i) {
    CRoom* room = g_LiveRooms[size_t(i)];
    w.Flag(room != nullptr);
    if (room) room->SaveToBuffer(buffer);
  }
}

// An instance left in the id map when a game is loaded: deleted, or handed to the
// collector when it owns the instances.
void DropMappedInstance(CInstance* instance) {
  if (g_RoomHooks.CollectorOn && g_RoomHooks.CollectorOn()) {
    Call(g_RoomHooks.RemoveRoot, instance);
    return;
  }
  delete instance;
}

void DeleteLiveRooms() {
  g_RunRoom = nullptr;
  for (CRoom*& room : g_LiveRooms) {
    if (!room) continue;
    // The view cameras belong to the camera manager, whose cameras the save restored.
    if (g_NewerRuntime)
      for (auto& view : room->views)
        if (view) view->camera = -1;
    delete room;
    room = nullptr;
  }
}

void ReadRooms(IBuffer* buffer) {
  if (g_RunRoom) {
    g_RunRoom->FreeActiveInstances();
    g_RunRoom->FreeDeactivatedInstances();
  }
  Object_ClearAllInstanceLists();
  while (auto* node = g_InstanceIdMap.First()) {
    CInstance* instance = node->value;
    g_InstanceIdMap.Delete(node->key);
    if (instance) DropMappedInstance(instance);
  }
  SaveStreamReader r(buffer);
  const int32_t count = r.S32();
  g_RoomLastInstanceId = r.S32();
  g_RoomLastTileId = r.S32();
  // Every old room goes before any saved one is read, so that no old room's release
  // can take a restored instance's id out of the map.
  DeleteLiveRooms();
  g_LiveRooms.assign(size_t(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    if (r.S32() == 0) continue;
    auto* room = new CRoom();
    g_LiveRooms[size_t(i)] = room;
    room->LoadFromBuffer(buffer, i == CurrentRoomIndex);
    // The instance reader files every loaded instance with its object; those of a room
    // that is not current wait, detached, for the next visit as a left room's do.
    if (i != CurrentRoomIndex)
      for (CInstance* inst = room->active.first; inst; inst = inst->roomNext)
        if (inst->object) inst->object->RemoveInstance(inst);
  }
  g_RunRoom = CurrentRoomIndex >= 0 && CurrentRoomIndex < count
                  ? g_LiveRooms[size_t(CurrentRoomIndex)]
                  : nullptr;
  Call(g_GameSaveHooks.ResizeWindowForRoom);
  if (g_RunRoom) {
    for (CInstance* i = g_RunRoom->active.first; i; i = i->roomNext) {
      if (i->instanceFlags & kInstanceDestroyed) continue;  // kept out by the room
      if (InstanceIdMap_Find(i->id)) continue;
      InstanceIdMap_Insert(i->id, i);
      RTree_AddInstance(i);
      Call(g_RoomHooks.AddInstanceToLayers, g_RunRoom, i);
    }
  }
  RTree_Rebuild(1);
}

// Deletes the buffer game_load made once its load is over, however it ended.
class PendingFileRelease {
 public:
  PendingFileRelease() = default;
  ~PendingFileRelease() {
    if (PendingLoadFileBuffer == -1) return;
    Buffer_Free(PendingLoadFileBuffer);
    PendingLoadFileBuffer = -1;
  }
  PendingFileRelease(const PendingFileRelease&) = delete;
  PendingFileRelease& operator=(const PendingFileRelease&) = delete;
};

// Frees a buffer index when the scope ends.
class BufferRelease {
 public:
  explicit BufferRelease(int32_t index) : index_(index) {}
  ~BufferRelease() { Buffer_Free(index_); }
  BufferRelease(const BufferRelease&) = delete;
  BufferRelease& operator=(const BufferRelease&) = delete;

 private:
  int32_t index_;
};

bool Refuse() {
  DebugConsole->Output("WARNING: Game load failed, saved game is damaged\n");
  return false;
}

}  // namespace

// ---- section 1 ------------------------------------------------------------------------

void GameSave_WriteRunnerGlobals(IBuffer* buffer) {
  const RunnerGlobals& g = g_RunnerGlobals;
  Writer w{buffer};
  w.S32(kSaveGameMark);
  w.S32(int32_t(g_GameHeader.gameId));
  w.S32(CurrentRoomIndex);
  w.S32(RoomChangeRequest);
  w.S32(g.transitionKind);
  w.S32(int32_t(g.score));
  w.Flag(g.showScore);
  w.Flag(g.scoreFlag2);
  w.Text(g.captionScore);
  w.S32(int32_t(g.lives));
  w.Flag(g.showLives);
  w.Text(g.captionLives);
  w.F64(g.health);
  w.Flag(g.showHealth);
  w.Text(g.captionHealth);
  w.S32(g.cursorSprite);
  w.S32(StepCounter);
  w.Flag(g.drawEvents);
}

bool GameSave_ReadRunnerGlobals(IBuffer* buffer, SavedRunnerGlobals* out) {
  SaveStreamReader r(buffer);
  if (r.S32() != kSaveGameMark || !r.ok()) return false;
  SavedRunnerGlobals& s = *out;
  s.gameId = r.S32();
  s.room = r.S32();
  s.roomChangeRequest = r.S32();
  s.transitionKind = r.S32();
  s.score = r.S32();
  s.showScore = r.S32() != 0;
  s.scoreFlag2 = r.S32() != 0;
  s.captionScore = r.Text();
  s.lives = r.S32();
  s.showLives = r.S32() != 0;
  s.captionLives = r.Text();
  s.health = r.F64();
  s.showHealth = r.S32() != 0;
  s.captionHealth = r.Text();
  s.cursorSprite = r.S32();
  s.stepCounter = r.S32();
  s.drawEvents = r.S32() != 0;
  return r.ok();
}

void GameSave_ApplyRunnerGlobals(const SavedRunnerGlobals& s) {
  RunnerGlobals& g = g_RunnerGlobals;
  g_GameHeader.gameId = uint32_t(s.gameId);
  g.gameId = s.gameId;
  CurrentRoomIndex = s.room;
  RoomChangeRequest = s.roomChangeRequest;
  g.transitionKind = s.transitionKind;
  g.score = s.score;
  g.showScore = s.showScore;
  g.scoreFlag2 = s.scoreFlag2;
  CmdLine_SetString(&g.captionScore, s.captionScore.c_str());
  g.lives = s.lives;
  g.showLives = s.showLives;
  CmdLine_SetString(&g.captionLives, s.captionLives.c_str());
  g.health = s.health;
  g.showHealth = s.showHealth;
  CmdLine_SetString(&g.captionHealth, s.captionHealth.c_str());
  g.cursorSprite = s.cursorSprite;
  StepCounter = s.stepCounter;
  g.drawEvents = s.drawEvents;
}

// ---- saving ----------------------------------------------------------------------------

void GameSave_Write(IBuffer* buffer) {
  GameSave_WriteRunnerGlobals(buffer);
  Variable_SerialiseGlobals(buffer);
  Writer w{buffer};
  if (g_GameSaveHooks.WriteCameras) {
    g_GameSaveHooks.WriteCameras(buffer);
  } else {
    w.S32(0);
  }
  WriteRooms(buffer);
  if (g_GameSaveHooks.WriteVirtualKeys) {
    g_GameSaveHooks.WriteVirtualKeys(buffer);
  } else {
    w.S32(kSaveGameMark);
    w.S32(0);
  }
}

bool GameSave_SaveBuffer(int32_t bufferIndex) {
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) return false;
  ReportToDebugger("Save game");
  GameSave_Write(buffer);
  return true;
}

bool GameSave_SaveFile(const char* fileName) {
  const int32_t index = Buffer_Create(kSaveFileBufferSize, buffer_grow, 1);
  BufferRelease release(index);
  GameSave_SaveBuffer(index);
  char path[kSavePathLimit];
  path[0] = 0;
  LoadSave_MakeSavePath(path, kSavePathLimit, fileName ? fileName : "");
  if (path[0] == 0) return false;
  const IBuffer* buffer = Buffer_Get(index);
  // Written whole or not at all: a failed save leaves the previous one in place, and
  // the writer names the file and the reason on the debug console.
  return LoadSave_WriteSaveFile(path, buffer->data, buffer->cursor);
}

// ---- the load queue --------------------------------------------------------------------

bool GameSave_QueueLoadBuffer(int32_t bufferIndex) {
  if (PendingLoadFileBuffer != -1) {
    DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(bufferIndex)) {
    DebugConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  QueuedLoadBuffer = bufferIndex;
  ReportToDebugger("Load game");
  return true;
}

void GameSave_LoadFile(const char* fileName) {
  if (!fileName) {
    DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
    return;
  }
  int32_t size = 0;
  uint8_t* bytes = nullptr;
  if (LoadSave_SaveFileExists(fileName)) {
    bytes = LoadSave_ReadSaveFile(fileName, &size);
  } else if (LoadSave_BundleFileExists(fileName)) {
    bytes = LoadSave_ReadBundleFile(fileName, &size);
  }
  if (!bytes) {
    DebugConsole->Output("WARNING: Game load failed, %s not found\n", fileName);
    return;
  }
  const int32_t index = Buffer_Create(size, buffer_grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (size > 0) std::memcpy(buffer->data, bytes, size_t(size));
  buffer->MarkUsed(size);
  KV_FREE(bytes);
  // A refused load gives its own buffer back and leaves the waiting one queued.
  if (!GameSave_QueueLoadBuffer(index)) {
    Buffer_Free(index);
    return;
  }
  PendingLoadFileBuffer = index;
}

void GameSave_Reset() {
  QueuedLoadBuffer = -1;
  if (PendingLoadFileBuffer != -1) Buffer_Free(PendingLoadFileBuffer);
  PendingLoadFileBuffer = -1;
}

// ---- restoring -------------------------------------------------------------------------

bool GameSave_ApplyQueued() {
  if (QueuedLoadBuffer == -1) return false;
  const int32_t index = QueuedLoadBuffer;
  QueuedLoadBuffer = -1;
  PendingFileRelease release;
  // The script may have deleted its buffer since it queued it.
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    DebugConsole->Output("WARNING: No buffer available for %d\n", index);
    return false;
  }
  if (buffer->cursor != 0) buffer->Seek(buffer_seek_start, 0);

  // Everything is read and checked before anything is replaced.
  SavedRunnerGlobals runner;
  if (!GameSave_ReadRunnerGlobals(buffer, &runner)) return false;
  SavedGlobals globals;
  if (!Variable_ReadSavedGlobals(buffer, &globals)) return Refuse();
  const int32_t cameras = buffer->cursor;
  if (!GameSave_CheckCameras(buffer) || !GameSave_CheckRooms(buffer) ||
      !GameSave_CheckVirtualKeys(buffer))
    return Refuse();

  GameSave_ApplyRunnerGlobals(runner);
  Variable_ApplySavedGlobals(&globals);
  buffer->Seek(buffer_seek_start, cameras);
  if (g_GameSaveHooks.ReadCameras) {
    g_GameSaveHooks.ReadCameras(buffer);
  } else {
    GameSave_CheckCameras(buffer);
  }
  ReadRooms(buffer);
  if (g_GameSaveHooks.ReadVirtualKeys) return g_GameSaveHooks.ReadVirtualKeys(buffer);
  return GameSave_CheckVirtualKeys(buffer);
}
