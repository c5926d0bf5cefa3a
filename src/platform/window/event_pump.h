// The message pump of the game window: reads what SDL has gathered, turns it into
// WindowEvent records and hands them to the window's handler (or keeps them for polling).
#pragma once

#include <cstdint>

#include "platform/window/window_event.h"

using WindowEventHandler = void (*)(const WindowEvent& event, void* context);

// With a handler set, every record goes to it as soon as it is produced; without one, records
// wait for WindowPump_Poll. Passing null removes the handler.
void WindowPump_SetHandler(WindowEventHandler handler, void* context);

// Reads every waiting SDL event and delivers the records it gives. Returns the number of
// records delivered to the handler, or produced for polling when there is no handler.
int WindowPump_Process();

// Takes the oldest waiting record; processes SDL's queue first when none waits.
bool WindowPump_Poll(WindowEvent* event);

// Adds a record of our own after those already waiting (delivered by the next Process).
void WindowPump_Post(const WindowEvent& event);

// Posts a kQuit record.
void WindowPump_PostQuit();

// Drops every waiting record and what SDL has queued.
void WindowPump_Discard();

// Forgets what the pump remembers of a window (called when the window is destroyed).
void WindowPump_ForgetWindow(uint32_t window_id);

// Pumps the window messages once: the function the precise sleep of the timing module calls.
// Start-up registers it: g_PumpMessagesHook = &PumpWindowMessages;
void PumpWindowMessages();
