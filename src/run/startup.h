// The entry point's steps: tables, the logged start-up, loading and preparing the game,
// the built-in registration and shutdown.
#pragma once
#include <string>

struct CompiledCodeDescriptor;

// The whole run: the outer loop over game files. Returns the exit code.
int Runner_Main(int argc, char** argv, CompiledCodeDescriptor* compiledCode);

bool Runner_InitTables();
// Start-up. When the game cannot be loaded or prepared, the reason is on standard error,
// g_StartUpFailed is set and g_ExitCode is 1; a game file whose first pass fails ends
// the process with 1 before any window exists.
void RunnerStartUp();
extern bool g_StartUpFailed;
bool Runner_DoTheWork();
// Writes why the game data file was refused (the first fault of the passes) to standard
// error, naming the file, and logs "Failed to load the game".
void Runner_ReportRefusedGame();
void InitKVLFunctions();
// The game file looked for when the command line names none: "data.win" beside the
// executable.
std::string Runner_DefaultGameFile();
void RunnerLoadGame();
bool PrepareGame();
void Runner_ShutdownInput();
void Runner_FreeAll();
void Runner_ChangeGame();
// Frees the run table that Runner_DoTheWork makes.
void Runner_FreeRunTable();

// The message pump of the main thread (does nothing on other threads).
void ProcessMessages();
// Posts the quit record that ends the main loop.
void Runner_PostQuit();

// The splash screen.
bool Splash_IsAvailable();
void Runner_ShowSplash();

// The compiled-code tables of the program (kept for every pass of the outer loop).
extern CompiledCodeDescriptor* g_RunnerCompiledCode;
