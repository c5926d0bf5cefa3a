// The support layer's message box and open-file dialog, through their hooks.
#include "core/support_dialogs.h"

#include <errno.h>

#include "core/console.h"

// Routes modal windows through function pointers that start out null, with a fallback in each
// routine for an unset hook. A message then goes to the debug console, if there is one, and the
// open-file dialog answers null.
volatile sig_atomic_t g_SupportModalDepth = 0;

void (*Support_BeforeModalHook)() = nullptr;
const char* (*Support_WindowCaptionHook)() = nullptr;
int (*Support_MessageBoxHook)(const char* caption, const char* text) = nullptr;
char* (*Support_OpenFileHook)(const char* filterName, const char* filterPattern) = nullptr;
bool (*Support_OpenFileAvailableHook)() = nullptr;

int Support_ShowMessage(const char* text) {
  // Runs even when the text ends up on the console.
  if (Support_BeforeModalHook) Support_BeforeModalHook();
  if (!text) text = "";
  if (Support_MessageBoxHook) {
    const char* caption = Support_WindowCaptionHook ? Support_WindowCaptionHook() : nullptr;
    if (!caption || !*caption) caption = program_invocation_short_name;
    return Support_MessageBoxHook(caption ? caption : "", text);
  }
  if (DebugConsole) DebugConsole->Output("%s\n", text);
  return 1;
}

char* Support_OpenFileDialog() {
  if (!Support_OpenFileHook) return nullptr;
  return Support_OpenFileHook("All Files (*.*)", "*.*");
}

bool Support_CanOpenFileDialog() {
  if (!Support_OpenFileHook) return false;
  // Without an availability hook, a registered dialog counts as available.
  return !Support_OpenFileAvailableHook || Support_OpenFileAvailableHook();
}
