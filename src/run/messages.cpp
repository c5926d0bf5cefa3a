// The message pump of the main thread. The window layer's quit record stands for the
// quit message: Runner_PostQuit posts it, and SIGINT and SIGTERM make one.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/hook.h"
#include "core/support_dialogs.h"
#include "core/timing.h"
#include "platform/dialog/modal_children.h"
#include "platform/window/event_pump.h"
#include "platform/window/window_event.h"
#include "run/frame_step.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"

namespace {

volatile sig_atomic_t g_stopSignal = 0;
bool g_signalsInstalled = false;

void OnStopSignal(int number) {
  g_stopSignal = 1;
  // A modal dialog's own loop reads no quit: the signal ends the process as it would
  // without a handler, and the processes showing the dialog end with it.
  if (g_SupportModalDepth > 0) {
    ModalChildren_EndAll();
    signal(number, SIG_DFL);
    raise(number);
  }
}

void InstallStopSignals() {
  if (g_signalsInstalled) return;
  g_signalsInstalled = true;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The precise sleeps keep the window alive through the same pump.
  g_PumpMessagesHook = ProcessMessages;
}

bool OnMainThread() {
  return g_MainThreadId == 0 || uint64_t(syscall(SYS_gettid)) == g_MainThreadId;
}

}  // namespace

void ProcessMessages() {
  InstallStopSignals();
  if (!OnMainThread()) return;
  if (g_stopSignal) {
    g_stopSignal = 0;
    WindowPump_PostQuit();
  }
  WindowEvent event;
  while (WindowPump_Poll(&event)) {
    if (event.kind == WindowEventKind::kQuit) {
      g_RunState = 0;
      g_QuitRequested = 1;
      return;
    }
    Run_WindowProc(event);
  }
}

void Runner_PostQuit() {
  WindowPump_PostQuit();
}
