#include "io/interaction_builtins.h"

#include "assets/game_header.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "run/frame_hooks.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// show_error(text, abort): the text becomes a runtime error, whatever abort says. While
// errors are being collected the raise only marks that an error happened and returns.
void F_ShowError(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const char* text = argc > 0 ? VXGetString(args, 0) : "";
  if (argc > 1) (void)VXGetBool(args, 1);
  if (g_ErrorsSuppressed) {
    g_ErrorRaisedWhileSuppressed = true;
    if (g_NewerRuntime && g_GameHeader.debugByte == 0 && g_FrameHooks.DebugOutputLine)
      g_FrameHooks.DebugOutputLine(0, "Show error");
    return;
  }
  VM_ThrowErrorText(text ? text : "");
}

}  // namespace

void Interaction_RegisterFunctions() {
  Function_Add("show_error", F_ShowError, 2);
}
