// The registrar of the miscellaneous family of built-ins.
#include "run/function_misc.h"

#include "run/command_line.h"
#include "run/date_builtins.h"
#include "run/misc_builtins.h"
#include "vm/gc.h"

void Function_Misc() {
  MiscFunctions_RegisterFirst(!g_SteamMode);
  VariableFunctions_Register();
  InitGCFunctions();
  MiscFunctions_RegisterClipboard();
  Date_RegisterFunctions();
  MiscFunctions_RegisterLast();
}
