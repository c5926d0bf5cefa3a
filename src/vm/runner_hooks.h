// Services that the script runtime needs from modules built on top of it (assets, the
// game loop, the platform layer, the debugger link). Those modules are later in the
// build order, so they register their routines here at start-up; until they do, each
// hook is null and the runtime answers as if the table or the service were empty.
#pragma once
#include <cstdint>

class CInstance;
class VXObjectBase;
class CCode;
struct RValue;
struct CScript;  // the script record of the asset tables, opaque here

using TCompiledRoutine = RValue& (*)(CInstance* self, CInstance* other, RValue& result, int argc,
                                     RValue** args);

// Where an error happened: the event being processed (type -2 room creation code, -1 a
// shader being compiled, 100000 a time line whose step is the event number).
struct VMEventContext {
  int eventType = 0;
  int eventNumber = 0;
  int eventObjectIndex = -1;
  int eventAction = 0;
  int roomIndex = -1;
};

// Visitor used by the instance iterations; answers false to stop the walk.
using InstanceVisitor = bool (*)(CInstance* instance, void* context);

struct RunnerHooks {
  // Scripts (asset tables).
  int (*Script_GetCount)() = nullptr;
  CScript* (*Script_Data)(int scriptIndex) = nullptr;
  int (*Script_Find)(const char* name) = nullptr;
  const char* (*Script_GetName)(CScript* script) = nullptr;
  TCompiledRoutine (*Script_GetFunction)(CScript* script) = nullptr;
  // Top bit of the script's code-index word: the script is a constructor.
  bool (*Script_IsConstructor)(CScript* script) = nullptr;
  // The script's static-struct field, read and written through the pointer.
  VXObjectBase** (*Script_StaticStructSlot)(CScript* script) = nullptr;
  CCode* (*Script_GetCode)(CScript* script) = nullptr;
  void (*Script_Free)() = nullptr;

  // Extensions (connectivity module).
  int (*Extension_FindFunction)(const char* name) = nullptr;
  void (*Extension_CallFunction)(int index, int argc, RValue* args, RValue* result) = nullptr;

  // Assets, objects, rooms, time lines, shaders.
  int (*Asset_FindByName)(const char* name) = nullptr;
  bool (*Object_Exists)(int objectIndex) = nullptr;
  const char* (*Object_GetName)(int objectIndex) = nullptr;
  // True when `objectIndex` is `ancestorIndex` or descends from it.
  bool (*Object_IsA)(int objectIndex, int ancestorIndex) = nullptr;
  // Walks the object's own instance list (live and flagged ones alike) in list order.
  void (*Object_ForEachInstance)(int objectIndex, InstanceVisitor visit, void* context) = nullptr;
  const char* (*Room_GetName)(int roomIndex) = nullptr;
  const char* (*TimeLine_GetName)(int timeLineIndex) = nullptr;
  // The shader being compiled; answers false when none is.
  bool (*Shader_CurrentlyCompiling)(const char** name, bool* isFragment) = nullptr;

  // Game loop: instances and events.
  CInstance* (*InstanceIdMap_Find)(int32_t id) = nullptr;
  // Walks the current room's active list; answers false when there is no room.
  bool (*Room_ForEachActiveInstance)(InstanceVisitor visit, void* context) = nullptr;
  // The two per-step lists: 0 instances whose object changed, 1 whose activation changed.
  int (*PendingInstances_Count)(int list) = nullptr;
  CInstance* (*PendingInstances_Get)(int list, int index) = nullptr;
  void (*Event_GetCurrent)(VMEventContext* out) = nullptr;
  // The event's name text ("Create Event", "Alarm Event for alarm %d", ...).
  const char* (*Event_GetName)(int eventType, int eventNumber) = nullptr;
  // Ends the game loop after an aborting error: room request -400 and a quit message.
  void (*Run_RequestAbort)() = nullptr;
  // The game's options make every error report end the game (options flag 0x200000).
  bool (*Options_ErrorsAbort)() = nullptr;
  // Names of the constants that the game's options declare, in order.
  int (*Options_GetConstantCount)() = nullptr;
  const char* (*Options_GetConstantName)(int index) = nullptr;

  // Platform layer.
  int (*ErrorDialog_Show)(const char* text) = nullptr;
  void (*IO_Clear)() = nullptr;
  void (*Platform_RegisterConstants)() = nullptr;

  // Debugger link.
  bool (*Debug_IsConnected)() = nullptr;
  // Hands the error text to the debugger, sets its break state to -1 and waits while
  // the debugger holds the game paused; the text is withdrawn afterwards.
  void (*Debug_ReportErrorAndWait)(const char* text) = nullptr;

  // Ends the process with the exit code (tests replace it).
  void (*ExitProcess)(int code) = nullptr;
};

extern RunnerHooks g_RunnerHooks;

// Options of the command line that the runtime reads ("-headless", "-noerrors",
// "-oldexec"); the command-line parser of the game loop sets them.
extern bool g_OptionHeadless;
extern bool g_OptionNoErrors;
extern bool g_OptionOldExec;

// Ends the process through the hook, or with std::exit when none is set; never returns.
[[noreturn]] void VM_ExitProcess(int code);
