// Start-up, the per-frame step and shutdown of the Steam layer.
#pragma once

// True from the end of a successful start-up until shutdown.
extern bool g_bSteamInitialised;

// Starts the layer once (the app id of the game file decides whether it is used).
void Steam_Init();
// The start-up proper once the library has loaded.
bool _steamInit();
bool Steam_IsInitialised();
// The frame step's Steam stage: delivers the client's callbacks, then stores statistics.
void Steam_Tick();
void Steam_Shutdown();
// The client's warning hook: the text is written as text.
void Steam_WarningHook(int severity, const char* text);

// Tests: back to the state before any start-up (library unloaded, flags cleared).
void Steam_ResetForTests();
// Tests: the pause at shutdown, in microseconds (one second otherwise).
void Steam_SetShutdownPauseForTests(long long microseconds);
