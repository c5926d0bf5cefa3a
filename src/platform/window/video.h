// Starting and stopping SDL's video and event handling for the window layer.
#pragma once

// Starts SDL's video subsystem (nested calls are counted). The window layer, not SDL, decides
// what closing the last window means. On X, a lost connection to the display ends the
// process at once with exit code 1 and a line on standard error naming the display. False,
// with a line on the output console, on failure.
bool PlatformVideo_Init();

// Asks the OpenGL driver, before it starts, to take the work of the GL calls onto a thread
// of its own, so that the drawing thread only queues them: sets mesa_glthread=true unless the
// user set that variable already, or KV_GL_THREAD=0 turns the thread off. With the thread,
// memory freed at the top of a thread's heap stays with the process (up to 64 MB), so that
// the frame memory the thread takes and the rasteriser frees is not faulted in again every
// frame (unless the user tuned the allocator through its environment). Called by
// PlatformVideo_Init; drivers without such a thread ignore the variable.
void PlatformVideo_ChooseDriverThread();

// Undoes one PlatformVideo_Init; the last one also frees the cursors.
void PlatformVideo_Shutdown();

// Keeps the OpenGL library loaded from the first window until the video shutdown, so that
// windows made later (tests, display resets) do not load it again. Called by window creation.
void PlatformVideo_KeepOpenGlLoaded();

// True when video runs on SDL's offscreen driver although nobody asked for it (through
// SDL_VIDEODRIVER): SDL found no display and fell back to drawing nowhere.
bool PlatformVideo_HasNoDisplay();
// Why the last PlatformVideo_Init failed.
const char* PlatformVideo_Error();
