// The global built-in variables (arguments, special values, game and paths, the current
// room with its backgrounds and views, input, score, time, event context, errors) and
// the platform's read-only facts, and the services they take from later modules.
#pragma once
#include <cstdint>

// Registers the global group in the table's order, then the platform variables. Start-up
// calls it right after Variable_BuiltIn_BeginGlobals.
void BuiltinVariables_RegisterGlobal();
// The platform variables os_type .. browser_height (the last entries of the table).
void Platform_RegisterVariables();

// Works out the game file's directory once, when the game file is opened, and writes it
// to the trace console. working_directory reads it.
void Variable_InitWorkingDirectory(const char* gamePath);
// The directory as worked out (up to and including the last separator; "" before).
const char* Variable_GetWorkingDirectory();

// The code runner's relative flag (argument_relative); event dispatch clears it around
// each event.
extern bool g_ArgumentRelative;
// The page size of font textures (font_texture_page_size), 1024 at start.
extern int32_t g_FontTexturePageSize;

// Services of the input layer, the renderer, the debug overlay and the window, which are
// built after this module: each registers its entries at start-up. While an entry is
// null its variable reads 0 (or "") and a write to it does nothing.
struct GlobalVariableHooks {
  // Input (device 0 for the variables). Buttons and keys are stored by the input layer,
  // which keeps only the buttons 1 to 3 and devices 0 to 9 and keys below 256.
  float (*MouseRoomX)(int device) = nullptr;
  float (*MouseRoomY)(int device) = nullptr;
  int (*GetMouseButton)(int device) = nullptr;
  void (*SetMouseButton)(int button, int device) = nullptr;
  int (*GetLastMouseButton)(int device) = nullptr;
  void (*SetLastMouseButton)(int button, int device) = nullptr;
  int (*GetKeyboardKey)() = nullptr;
  void (*SetKeyboardKey)(int key) = nullptr;
  int (*GetLastKey)() = nullptr;
  void (*SetLastKey)(int key) = nullptr;
  int (*GetLastChar)() = nullptr;  // a byte
  void (*SetLastChar)(int byte) = nullptr;
  const char* (*GetKeyboardString)() = nullptr;           // UTF-8
  void (*SetKeyboardString)(const char* text) = nullptr;  // null: no text
  // Renderer: the drawing's culling bounds are worked out again before the next draw.
  void (*MarkCullingBoundsDirty)() = nullptr;
  // Debug overlay: the frame rate its per-frame update measured (fps_real).
  double (*MeasuredFrameRate)() = nullptr;
  // Window: the client size in pixels (browser_width, browser_height).
  int (*WindowClientWidth)() = nullptr;
  int (*WindowClientHeight)() = nullptr;
};
extern GlobalVariableHooks g_GlobalVariableHooks;
