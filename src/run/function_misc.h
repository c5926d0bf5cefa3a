// The registrar of the miscellaneous family of built-ins.
#pragma once

// Registers, in the family's order: events, external libraries (left out with
// "-steam"), window, debug output, gif, alarms, the variable families, the collector,
// the clipboard, the 43 date built-ins, game speed and extension options.
void Function_Misc();
