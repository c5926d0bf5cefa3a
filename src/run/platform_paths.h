// The process-wide paths: the program, the game's directory and the save-area prefix.
// Each is worked out on first use and kept; the strings stay owned here.
#pragma once

const char* Platform_GetProgramPath();
// The directory of the game file with a trailing '/'; "/" when the path has none.
const char* Platform_GetGameDirectory();
// "$XDG_DATA_HOME/<game name>/", else "$HOME/.local/share/<game name>/"; empty while
// the game has no name (tried again on the next call).
const char* Platform_GetSaveDirectory();
// Forget the game directory and the save prefix (a new game file).
void Platform_ResetGameDirectory();
void Platform_ResetSavePrefix();
