// The "Code Error" dialog and the last-resort crash message.
#include "io/error_dialog.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/sanitizer.h"
#include "core/support_dialogs.h"
#include "core/thread.h"
#include "io/dialog.h"
#include "platform/clipboard.h"
#include "platform/dialog/message_box.h"
#include "run/misc_builtins.h"
#include "run/startup.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

namespace {

// The size of the request whose failure is being handled (0 when not known).
thread_local size_t t_failedRequest = 0;

void OnAllocationFailure() {
  ErrorDialog_OutOfMemory(t_failedRequest);
}

enum ErrorButton { kAbort, kIgnore, kCopy, kClear };

void BreakIfDebugged() {
  if (!g_BreakOnError) return;
  if (ErrorDialog_DebuggerAttached()) {
    std::raise(SIGTRAP);
  } else if (DebugConsole) {
    // The breakpoint would end a process that nothing traces.
    DebugConsole->Output("Break on error requested, but no debugger is attached\n");
  }
}

}  // namespace

#ifndef KV_ADDRESS_SANITIZER
// The standard allocation with the size handed to the failure handler, which the
// library's own handler interface does not pass on. (Under the address sanitizer its
// allocator stays in place and reports failures itself.)
void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    t_failedRequest = size;
    handler();
  }
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
#endif

void ErrorDialog_Init() {}

bool ErrorDialog_DebuggerAttached() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  long tracer = 0;
  while (std::fgets(line, sizeof(line), status)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      tracer = std::strtol(line + 10, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return tracer != 0;
}

int32_t ErrorDialog_Show(const char*) {
  BreakIfDebugged();
  // Let the game window settle before the dialog takes over.
  Thread_Sleep(100);
  ProcessMessages();
  Thread_Sleep(100);
  ProcessMessages();

  int buttonAction[4];
  for (;;) {
    DialogRequest q;
    q.kind = DialogKind::kReport;
    q.title = "Code Error";
    q.text = g_ErrorRecord.text ? g_ErrorRecord.text : "";
    q.defaultButton = 0;
    int n = 0;
    q.buttons.push_back("Abort");
    buttonAction[n++] = kAbort;
    if (g_ErrorRecord.abortable) {
      q.buttons.push_back("Ignore");
      buttonAction[n++] = kIgnore;
    }
    q.buttons.push_back("Copy");
    buttonAction[n++] = kCopy;
    q.buttons.push_back("Clear");
    buttonAction[n++] = kClear;

    const DialogAnswer a = Dialog_RunModal(q);
    if (a.button < 0 || a.button >= n) continue;  // closed without a choice
    switch (buttonAction[a.button]) {
      case kAbort:
        return 1;
      case kIgnore:
        return 0;
      case kCopy:
        if (g_ErrorRecord.text) Clipboard_SetText(g_ErrorRecord.text);
        break;
      case kClear:
        VXFree(g_ErrorRecord.text);
        g_ErrorRecord.text = nullptr;
        break;
    }
  }
}

void ErrorDialog_OutOfMemory(size_t size) {
  if (!g_OptionHeadless) {
    // A stop signal ends the process while the box is up, as it does in any modal box.
    g_SupportModalDepth = g_SupportModalDepth + 1;
    MessageBox_ShowFatal("Fatal Memory Error", "Out of Memory!");
    g_SupportModalDepth = g_SupportModalDepth - 1;
  }
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::_Exit(-1);
}

void ErrorDialog_StaticInit() {
  std::set_new_handler(OnAllocationFailure);
  MemoryManager_Init();
}

void ErrorDialog_StaticExit() {
  MemoryManager_Shutdown();
}

namespace {
struct StaticSetup {
  StaticSetup() { ErrorDialog_StaticInit(); }
  ~StaticSetup() { ErrorDialog_StaticExit(); }
} g_staticSetup;
}  // namespace
