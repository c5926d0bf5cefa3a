// The message box and the open-file dialog of the support layer. The windows
// themselves belong to later modules, which register the hooks below at start-up.
#pragma once
#include <csignal>

// Registered by the renderer: called before any modal window is shown.
extern void (*Support_BeforeModalHook)();
// Registered by the game window: its caption (UTF-8), used as the message box's caption.
extern const char* (*Support_WindowCaptionHook)();
// Registered by the dialog module: shows a top-most box with an OK button and returns
// its result.
extern int (*Support_MessageBoxHook)(const char* caption, const char* text);
// Registered by the dialog module: an open-file dialog with one filter; the chosen
// file must exist. Returns the UTF-8 path as a new memory-manager string, or null on
// cancel.
extern char* (*Support_OpenFileHook)(const char* filterName, const char* filterPattern);

// Registered by the dialog module: whether an open-file dialog can be shown at all (false
// when nothing is there to show one). Null: whenever the open-file hook is set.
extern bool (*Support_OpenFileAvailableHook)();

// Without a message box hook the text goes to the debug console and the result is 1. A
// window without a caption yet (before the game is loaded) gives the box the program's
// file name as its title.
int Support_ShowMessage(const char* text);

// How many modal dialogs the main thread is inside (the dialog module counts them): while
// one is up nothing reads the quit a stop signal posts, so SIGINT and SIGTERM then end the
// process at once.
extern volatile sig_atomic_t g_SupportModalDepth;
// Null when cancelled or when no dialog is available.
char* Support_OpenFileDialog();
// Whether Support_OpenFileDialog can offer a dialog; false: it answers null without asking.
bool Support_CanOpenFileDialog();
