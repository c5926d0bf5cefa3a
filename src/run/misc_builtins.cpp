// The miscellaneous built-ins.
#include "run/misc_builtins.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "assets/game_header.h"
#include "assets/object.h"
#include "assets/path.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/timeline.h"
#include "core/console.h"
#include "core/func_internal.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "data/buffer_table.h"
#include "data/ds_tables.h"
#include "data/ini_file.h"
#include "platform/clipboard.h"
#include "run/command_line.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/game_clock.h"
#include "vm/gc.h"
#include "vm/instance.h"
#include "vm/interp.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"

// Implements built-in functions for events, external libraries, debug output, alarms, the
// clipboard, game speed and extension options, and registers them by name. Each F_ routine
// converts its script arguments, then works directly or hands over to a public function here or to
// a hook in g_MiscHooks. An unset hook yields a fallback result, or an error for external_define.
// Nothing here is callable from a script until the MiscFunctions_Register functions have passed
// the tables to Function_Add.
MiscHooks g_MiscHooks;
ResourceCountHooks g_ResourceCountHooks;
uint32_t g_DebugOverlayFlags = 0;
bool g_BreakOnError = false;

namespace {

using kvbuiltin::Args;
using kvbuiltin::SetReal;
using kvbuiltin::SetString;

// Valid alarm numbers are 0 to 11; alarm_set ignores others and alarm_get returns -1 for them.
constexpr int32_t kMiscAlarmCount = 12;
// Also the size of the isString array in F_ExternalDefine, so the count must be checked against it
// before that array is filled.
constexpr int32_t kMaxDllArguments = 16;
// Characters per piece of a long debug message, leaving room for the terminator in a 1024-byte
// buffer.
constexpr size_t kDebugChunk = 1023;

// Strings are returned directly; other kinds are written into a growable buffer that is copied and
// freed here. The text's length is cursor - base, so no terminator is needed.
std::string ValueText(const RValue& value) {
  if (value.Kind() == KIND_STRING) return RValue_GetStringOrEmpty(&value);
  uint32_t capacity = 64;
  char* base = static_cast<char*>(VXAlloc(capacity));
  base[0] = 0;
  char* cursor = base;
  // Converting a value can throw, and the buffer is a raw allocation that no destructor would
  // release.
  try {
    RValue_AppendText(cursor, base, capacity, &value);
  } catch (...) {
    VXFree(base);
    throw;
  }
  std::string text(base, size_t(cursor - base));
  VXFree(base);
  return text;
}

// Events of a game file built for debugging are echoed to the debugger link.
void ReportToDebugger(const char* text) {
  // A debugByte of zero is the value that lets text through; the newer runtime and a set hook are
  // needed as well.
  if (g_NewerRuntime && g_GameHeader.debugByte == 0 && g_MiscHooks.debuggerText)
    g_MiscHooks.debuggerText(text);
}

// A subsystem without a counting hook reports 0.
int32_t Count(int32_t (*count)()) {
  return count ? count() : 0;
}

// ---- events -------------------------------------------------------------------------

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) {
  Event_PerformInherited(self, other);
}

// Looks the event up from the instance's own object. F_EventPerformObject differs only in taking
// the object from its first argument, so an instance can run another object's event as itself.
// Both do nothing when self is not an instance.
void F_EventPerform(RValue&, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t type = VXGetInt32(a, 0), number = VXGetInt32(a, 1);
  if (CInstance* instance = Instance_OfSelf(self))
    Event_PerformChecked(instance, other, instance->object_index, type, number);
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  Event_PerformUser(self, other, VXGetInt32(a, 0));
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* argv) {
  Args a(argc, argv, 3);
  const int32_t object = VXGetInt32(a, 0), type = VXGetInt32(a, 1), number = VXGetInt32(a, 2);
  if (CInstance* instance = Instance_OfSelf(self))
    Event_PerformChecked(instance, other, object, type, number);
}

// ---- external libraries -------------------------------------------------------------

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  SetReal(result, -1);
  // Arguments are library, function name, call type, result type, argument count, then one type
  // per argument, so a function with 2 arguments needs argc 7. The argc < 5 test must come first,
  // because the second test reads argv[4].
  if (argc < 5 || argc != VXGetInt32(argv, 4) + 5)
    VM_ThrowError("Wrong number of arguments to external_define()");
  const int32_t count = VXGetInt32(argv, 4);
  if (count > kMaxDllArguments) VM_ThrowError("DLL functions can have at most 16 arguments");
  bool isString[kMaxDllArguments] = {};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = VXGetInt32(argv, 5 + i);
    // Type 1 is a string. From five arguments up, any nonzero type is refused, so 4 arguments may
    // mix strings and numbers but 5 must all be type 0.
    if (count >= 5 && type != 0)
      VM_ThrowError("DLL functions with more than 4 arguments cannot have string arguments");
    isString[i] = type == 1;
  }
  const std::string dll = VXGetString(argv, 0);
  const std::string name = VXGetString(argv, 1);
  const int32_t callType = VXGetInt32(argv, 2);
  const bool resultIsString = VXGetInt32(argv, 3) == 1;
  const int32_t id = g_MiscHooks.dllDefine
                         ? g_MiscHooks.dllDefine(dll.c_str(), name.c_str(), callType, count,
                                                 isString, resultIsString)
                         : -1;
  // Reached both when the hook fails and when no hook is set, so a script never receives -1 as a
  // usable id.
  if (id == -1) VM_ThrowError("Error defining an external function.");
  SetReal(result, id);
}

void F_ExternalCall(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const int32_t id = VXGetInt32(a, 0);
  // A negative id, such as the -1 of a failed definition, is answered with -1 and never reaches
  // the hook.
  if (id < 0 || !g_MiscHooks.dllCall) {
    SetReal(result, -1);
    return;
  }
  // The id is stripped off: the callee sees only its own arguments, and writes result itself.
  g_MiscHooks.dllCall(id, argc - 1, argv + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  // The library is named by its file name, so anything but a string is ignored without an error.
  if (argc < 1 || argv[0].Kind() != KIND_STRING) return;
  Call(g_MiscHooks.dllFree, RValue_GetStringOrEmpty(&argv[0]));
}

// ---- built-ins of later subsystems --------------------------------------------------

template <TBuiltinRoutine MiscHooks::*Hook>
void F_WindowPointer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  // The hook is a template parameter, so one body serves both window built-ins while the pointer
  // is still read at call time. A hook set after registration therefore takes effect.
  if (TBuiltinRoutine routine = g_MiscHooks.*Hook) {
    routine(result, self, other, argc, argv);
    return;
  }
  // Without a hook the script gets a null pointer value rather than a number; the value is built
  // by hand, so all three fields are set.
  result.ptr = nullptr;
  result.flags = 0;
  result.kind = KIND_PTR;
}

template <TBuiltinRoutine MiscHooks::*Hook>
void F_Gif(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  if (TBuiltinRoutine routine = g_MiscHooks.*Hook) {
    routine(result, self, other, argc, argv);
    return;
  }
  // Without a hook each gif built-in reports -1.
  SetReal(result, -1);
}

// ---- debug output -------------------------------------------------------------------

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  Misc_ShowDebugMessage(a[0]);
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  if (VXGetBool(a, 0)) {
    // Only the shown bit changes; other bits of g_DebugOverlayFlags survive turning the overlay on
    // or off.
    g_DebugOverlayFlags |= kDebugOverlayShown;
  } else {
    g_DebugOverlayFlags &= ~kDebugOverlayShown;
  }
}

void F_DebugEvent(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  Misc_DebugEvent(VXGetString(a, 0));
}

void WriteResourceCounts() {
  const ResourceCountHooks& h = g_ResourceCountHooks;
  DebugConsole->Output("Resource Counts\n");
  DebugConsole->Output("DS Lists: %d\n", DsList_CountLive());
  DebugConsole->Output("DS Maps: %d\n", DsMap_CountLive());
  DebugConsole->Output("DS Queues: %d\n", DsQueue_CountLive());
  DebugConsole->Output("DS Grids: %d\n", DsGrid_CountLive());
  DebugConsole->Output("DS Priority: %d\n", DsPriority_CountLive());
  DebugConsole->Output("DS Stacks: %d\n", DsStack_CountLive());
  DebugConsole->Output("MP Grids: %d\n", Count(h.mpGrids));
  // Left out when no room is running, while an unhooked counter still prints its line with 0.
  if (g_RunRoom) DebugConsole->Output("Instances: %d\n", g_RunRoom->active.count);
  DebugConsole->Output("Sprites: %d\n", Count(h.sprites));
  DebugConsole->Output("Surfaces: %d\n", Count(h.surfaces));
  DebugConsole->Output("Paths: %d\n", Path_CountUsed());
  DebugConsole->Output("Buffers: %d\n", Buffer_CountUsed());
  DebugConsole->Output("Fonts: %d\n", Count(h.fonts));
  DebugConsole->Output("Rooms: %d\n", Room_CountExisting());
  DebugConsole->Output("Timelines: %d\n", Timeline_CountUsed());
  DebugConsole->Output("Audio Emitters: %d\n", Count(h.audioEmitters));
  DebugConsole->Output("Particle Systems: %d\n", Count(h.particleSystems));
  DebugConsole->Output("Particle Types: %d\n", Count(h.particleTypes));
  DebugConsole->Output("Particle Emitters: %d\n", Count(h.particleEmitters));
}

// The debug_event names, each applied to an argument that begins with it; the first
// match wins.
struct DebugEventName {
  const char* name;
  void (*apply)();
};
// Order matters when one name begins another: the longer must come first or it is never reached.
// The present On and Off pairs differ before either ends, so they cannot shadow each other.
const DebugEventName kDebugEvents[] = {
    {"DumpMemory", MemoryManager_DumpTotal},
    {"VMTraceOn", [] { g_VMTrace = true; }},
    {"VMTraceOff", [] { g_VMTrace = false; }},
    {"VMBadRefsIgnore", [] { g_VMBadRefsIgnore = true; }},
    {"VMBadRefsCrash", [] { g_VMBadRefsIgnore = false; }},
    {"MultithreadGCOn", [] { GC_SetThreadedWanted(true); }},
    {"MultithreadGCOff", [] { GC_SetThreadedWanted(false); }},
    {"OutputDebugOn", [] { g_OutputDebugString = true; }},
    {"OutputDebugOff", [] { g_OutputDebugString = false; }},
    {"BreakOnError", [] { g_BreakOnError = true; }},
    {"ResourceCounts", WriteResourceCounts},
};

// ---- alarms -------------------------------------------------------------------------

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const int32_t n = VXGetInt32(a, 0), value = VXGetInt32(a, 1);
  CInstance* instance = Instance_OfSelf(self);
  // Alarms live in the instance's extras; writes go through ExtrasForWrite(), while alarm_get
  // reads through Extras().
  if (instance && n >= 0 && n < kMiscAlarmCount) instance->ExtrasForWrite().alarm[n] = value;
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const int32_t n = VXGetInt32(a, 0);
  CInstance* instance = Instance_OfSelf(self);
  SetReal(result, (instance && n >= 0 && n < kMiscAlarmCount) ? instance->Extras().alarm[n] : -1);
}

// ---- clipboard ----------------------------------------------------------------------

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*) {
  kvbuiltin::SetBool(result, Clipboard_HasText());
}

void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  Clipboard_SetText(VXGetString(a, 0));
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetString(result, Clipboard_GetText().c_str());
}

// ---- game speed ---------------------------------------------------------------------

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 2);
  const double value = VXGetReal(a, 0);
  const int32_t type = VXGetInt32(a, 1);
  if (value < 0) VM_ThrowError("game_set_speed() - game time can't run backwards");
  // Handled before the types, since type 1 divides by the value. Zero leaves the clock without a
  // speed, and Run_FrameTick then stops waiting between frames.
  if (value == 0) {
    g_GameClock.SetFps(0);
  } else if (type == 0) {
    g_GameClock.SetFps(value);
  } else if (type == 1) {
    // Type 1 gives microseconds per frame: 20000 becomes 50 frames per second. Types other than 0
    // and 1 change nothing unless the value is 0.
    g_GameClock.SetFps(1000000.0 / value);
  }
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argc, argv, 1);
  const int32_t type = VXGetInt32(a, 0);
  // A clock without a speed reads as 0 in either unit, which also keeps the division below away
  // from zero.
  if (g_GameClock.Fps() <= 0) {
    SetReal(result, 0);
  } else {
    SetReal(result, type == 0 ? g_GameClock.GetFps() : 1000000.0 / g_GameClock.GetFps());
  }
}

// ---- extension options --------------------------------------------------------------

// "options.ini" beside the game file; empty when the game path has no directory.
std::string OptionsIniPath() {
  const std::string game = g_GameFilePath ? g_GameFilePath : "";
  size_t cut = game.rfind('/');
  // The backslash is tried only when the path holds no forward slash at all, so in a mixed path
  // the last forward slash decides.
  if (cut == std::string::npos) cut = game.rfind('\\');
  if (cut == std::string::npos) return std::string();
  return game.substr(0, cut) + "/options.ini";
}

void F_ExtensionGetString(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  // Checked by hand because argv is indexed directly below, without the Args wrapper the other
  // routines use.
  if (argc != 2) VM_ThrowError("extension_get_string() - should be passed two parameters");
  const std::string extension = VXGetString(argv, 0);
  const std::string option = VXGetString(argv, 1);
  const std::string path = OptionsIniPath();
  IniFile* ini = nullptr;
  if (!path.empty() && Support_FileExists(path.c_str()))
    ini = static_cast<IniFile*>(IniFile_OpenOptions(path.c_str()));
  // A missing options file and a missing section give the same error. The reader belongs to this
  // function and is deleted before the throw, since nothing after VM_ThrowError would run;
  // deleting null is harmless.
  if (!ini || !ini->FindSection(extension.c_str())) {
    delete ini;
    VM_ThrowError(
        "extension_get_string() - Extension not found, extension name not listed with options");
  }
  SetString(result, ini->ReadString(extension.c_str(), option.c_str(), "<none>"));
  delete ini;
}

// One row of a registration table. An argumentCount of -1 marks routines that accept a varying
// number of arguments.
struct Entry {
  const char* name;
  TBuiltinRoutine routine;
  int argumentCount;
};

void Register(const Entry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i)
    Function_Add(entries[i].name, entries[i].routine, entries[i].argumentCount);
}

// Deduces the row count from the array, so adding a row to a table needs no other change.
template <size_t N>
void Register(const Entry (&entries)[N]) {
  Register(entries, N);
}

}  // namespace

// Climbs from the object whose event is running, not from the instance's own object. For an
// instance of C with CurrentEventObject at its parent B, the event goes to B's parent; starting
// from C would run B's event again. Without an existing parent it does nothing.
void Event_PerformInherited(CInstance* self, CInstance* other) {
  CInstance* instance = Instance_OfSelf(self);
  CObject* object = Object_FindByIndex(CurrentEventObject);
  if (!instance || !object || !Object_Exists(object->parentIndex)) return;
  Event_PerformChecked(instance, other, object->parentIndex, CurrentEventType, CurrentEventNumber);
}

void Event_PerformUser(CInstance* self, CInstance* other, int32_t n) {
  // A number past the last user event names no event (and its sub-event would overflow).
  if (n > INT32_MAX - kEvUser0) return;
  // User events are sub-events of kEvOther, numbered upward from kEvUser0, and are looked up from
  // the instance's own object.
  if (CInstance* instance = Instance_OfSelf(self))
    Event_PerformChecked(instance, other, instance->object_index, kEvOther, n + kEvUser0);
}

void Misc_ShowDebugMessage(const RValue& value) {
  const std::string text = ValueText(value);
  if (text.size() > 1024) {
    // Subtracting 1 keeps the last piece from being empty: 2046 characters give one full chunk and
    // a tail of 1023, and 2047 give two chunks and a tail of 1.
    const size_t chunks = (text.size() - 1) / kDebugChunk;
    char chunk[kDebugChunk + 1];
    for (size_t i = 0; i < chunks; ++i) {
      std::memcpy(chunk, text.data() + i * kDebugChunk, kDebugChunk);
      chunk[kDebugChunk] = 0;
      // No newline here: the pieces join into one line, which the tail below ends.
      OutputConsole->Output("%s", chunk);
    }
    OutputConsole->Output("%s\n", text.c_str() + chunks * kDebugChunk);
  } else {
    OutputConsole->Output("%s\n", text.c_str());
  }
  // The debugger gets the whole text in one call, whatever its length.
  ReportToDebugger(text.c_str());
}

// Logs the name, runs the matching command if there is one, and reports the name to the debugger
// in either case. Null counts as an empty name, which matches no command.
void Misc_DebugEvent(const char* name) {
  if (!name) name = "";
  // Passed as an argument to "%s" so that percent signs in script text are not read as format
  // codes.
  MemoryManager_LogEvent("%s", name);
  for (const DebugEventName& e : kDebugEvents) {
    // Only the table name's length is compared, so "VMTraceOn now" still matches; case must agree.
    if (std::strncmp(name, e.name, std::strlen(e.name)) == 0) {
      e.apply();
      break;
    }
  }
  ReportToDebugger(name);
}

// Registers the event, window, debug, gif and alarm built-ins. With withExternals false the
// external_ names are not registered at all. The tables are locals, but their names are string
// literals and outlive the call.
void MiscFunctions_RegisterFirst(bool withExternals) {
  const Entry events[] = {
      {"event_inherited", F_EventInherited, 0},
      {"event_perform", F_EventPerform, 2},
      {"event_user", F_EventUser, 1},
      {"event_perform_object", F_EventPerformObject, 3},
  };
  const Entry externals[] = {
      {"external_define", F_ExternalDefine, -1},
      {"external_call", F_ExternalCall, -1},
      {"external_free", F_ExternalFree, 1},
  };
  const Entry rest[] = {
      {"window_handle", F_WindowPointer<&MiscHooks::windowHandle>, 0},
      {"window_device", F_WindowPointer<&MiscHooks::windowDevice>, 0},
      {"show_debug_message", F_ShowDebugMessage, 1},
      {"show_debug_overlay", F_ShowDebugOverlay, 1},
      {"debug_event", F_DebugEvent, 1},
      {"debug_get_callstack", F_DebugGetCallstack, 0},
      {"gif_add_surface", F_Gif<&MiscHooks::gifAddSurface>, 3},
      {"gif_save", F_Gif<&MiscHooks::gifSave>, 2},
      {"gif_save_buffer", F_Gif<&MiscHooks::gifSaveBuffer>, 1},
      {"gif_open", F_Gif<&MiscHooks::gifOpen>, -1},
      {"alarm_set", F_AlarmSet, 2},
      {"alarm_get", F_AlarmGet, 1},
  };
  Register(events);
  if (withExternals) Register(externals);
  Register(rest);
}

void MiscFunctions_RegisterClipboard() {
  const Entry clipboard[] = {
      {"clipboard_has_text", F_ClipboardHasText, 0},
      {"clipboard_set_text", F_ClipboardSetText, 1},
      {"clipboard_get_text", F_ClipboardGetText, 0},
  };
  Register(clipboard);
}

// Adds the game speed and extension option built-ins, which become available only after this
// separate call.
void MiscFunctions_RegisterLast() {
  const Entry last[] = {
      {"game_set_speed", F_GameSetSpeed, 2},
      {"game_get_speed", F_GameGetSpeed, 2},
      {"extension_get_string", F_ExtensionGetString, 2},
  };
  Register(last);
}
