// The miscellaneous built-ins: alarms, explicit event calls, the external-library
// interface, debug output and switches, the game speed and extension options; and the
// services of later subsystems they reach through hooks.
#pragma once
#include <cstdint>

#include "vm/function_registry.h"

class CInstance;
struct RValue;

// Services of subsystems built after this one, filled by them at start-up (in
// Runner_FillModuleSlots). While an entry is null the built-in gives the neutral
// answer noted beside it.
struct MiscHooks {
  // The extensions' dynamic libraries. dllDefine answers the new definition's id or -1;
  // dllCall writes the function's result (a number or a string); dllFree forgets the
  // definitions of one library. Null: define and call answer -1, free does nothing.
  int32_t (*dllDefine)(const char* dll, const char* name, int32_t callType, int32_t argCount,
                       const bool* argIsString, bool resultIsString) = nullptr;
  void (*dllCall)(int32_t id, int32_t argc, RValue* args, RValue* result) = nullptr;
  void (*dllFree)(const char* dll) = nullptr;
  // window_handle and window_device (game window, renderer): a null pointer while null.
  TBuiltinRoutine windowHandle = nullptr;
  TBuiltinRoutine windowDevice = nullptr;
  // gif_open, gif_add_surface, gif_save, gif_save_buffer (image encoders): -1 while null.
  TBuiltinRoutine gifOpen = nullptr;
  TBuiltinRoutine gifAddSurface = nullptr;
  TBuiltinRoutine gifSave = nullptr;
  TBuiltinRoutine gifSaveBuffer = nullptr;
  // The debugger link: one line of text for a connected debugger.
  void (*debuggerText)(const char* text) = nullptr;
};
extern MiscHooks g_MiscHooks;

// Table sizes that debug_event ("ResourceCounts") reports for tables kept by later
// subsystems (motion planning, sprites, surfaces, fonts, audio, particles); null counts 0.
struct ResourceCountHooks {
  int32_t (*mpGrids)() = nullptr;
  int32_t (*sprites)() = nullptr;
  int32_t (*surfaces)() = nullptr;
  int32_t (*fonts)() = nullptr;
  int32_t (*audioEmitters)() = nullptr;
  int32_t (*particleSystems)() = nullptr;
  int32_t (*particleTypes)() = nullptr;
  int32_t (*particleEmitters)() = nullptr;
};
extern ResourceCountHooks g_ResourceCountHooks;

// The debug overlay's one flags word: "-debug" and the options file's "Debug" key set it to
// 2, "-audiodebug" adds 0x10, show_debug_overlay sets or clears bit 0x2, and the overlay's
// own taps set the others.
constexpr uint32_t kDebugOverlayShown = 0x2;
extern uint32_t g_DebugOverlayFlags;
// debug_event ("BreakOnError"): the error dialog first raises a breakpoint for an
// attached debugger.
extern bool g_BreakOnError;

// For compiled game code: event_inherited, event_user and show_debug_message.
void Event_PerformInherited(CInstance* self, CInstance* other);
void Event_PerformUser(CInstance* self, CInstance* other, int32_t n);
void Misc_ShowDebugMessage(const RValue& value);
// debug_event's work for one name.
void Misc_DebugEvent(const char* name);

// The registration of the family's groups, in the order Function_Misc runs them:
// events to alarms (external_* only when `withExternals`), clipboard, then game speed
// and extension options.
void MiscFunctions_RegisterFirst(bool withExternals);
void MiscFunctions_RegisterClipboard();
void MiscFunctions_RegisterLast();
// variable_global_*, variable_instance_* and variable_struct_* (variable_builtins.cpp).
void VariableFunctions_Register();
