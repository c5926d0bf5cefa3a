// The interaction built-ins: keyboard and mouse queries, key mapping and clearing, the
// message, question, input, login and file dialogs, the high-score table, the splash
// settings and the older presentation built-ins, and errors raised by the game itself.
#pragma once
#include <cstdint>

// Registers the family's built-ins; start-up calls it as the "Interaction.." registrar.
void Interaction_RegisterFunctions();

// Key and button checks of the current step. Key 0 (vk_nokey): no key has the state;
// 1 (vk_anykey): some key has it; 2..255 that key; anything else 0. Button -1 (mb_any):
// one of the three buttons; 0 (mb_none): none of them; 1..3 that button; anything else 0.
enum class InputCheck { kHeld, kPressed, kReleased };
bool IO_CheckKeyState(int32_t key, InputCheck check);
bool IO_CheckMouseButtonState(int32_t button, int32_t device, InputCheck check);

// Services of the debugger link (a later module), filled at its start-up. While a modal
// dialog blocks the main loop the debugger thread serves the link.
struct InteractionHooks {
  void (*DebugStartThread)() = nullptr;
  void (*DebugStopThread)() = nullptr;
};
extern InteractionHooks g_InteractionHooks;

// The text drawing of draw_highscore (the plain text drawing; tests watch it).
struct HighscoreTextOps {
  void (*draw)(float x, float y, const char* text, int32_t separation, int32_t width);
  int32_t (*width)(const char* text, int32_t separation, int32_t width);
};
extern HighscoreTextOps g_HighscoreTextOps;

// The splash settings that splash_set_* and the show_* built-ins store (nothing reads
// them on this platform).
struct SplashSettings {
  char* caption = nullptr;
  bool fullscreen = false, border = false, adapt = false, top = false, main = false;
  bool cursor = false, interrupt = false, stopKey = false, stopMouse = false;
  int32_t width = 0, height = 0;
  int32_t colour = 0;
  double scale = 0;
};
extern SplashSettings g_SplashSettings;
extern bool g_DoubleClickEnabled;
