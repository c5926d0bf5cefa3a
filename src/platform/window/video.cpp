// Starting and stopping SDL's video and event handling.
#include "platform/window/video.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "platform/window/cursor.h"
#include "platform/window/input_state.h"
#include "platform/window/lost_display.h"

namespace {
int g_video_users = 0;
bool g_open_gl_held = false;

// True when the user tuned the C library's allocator through its environment.
bool AllocatorTunedByUser() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return (tunables && std::strstr(tunables, "glibc.malloc.")) ||
         std::getenv("MALLOC_TRIM_THRESHOLD_") || std::getenv("MALLOC_TOP_PAD_") ||
         std::getenv("MALLOC_MMAP_THRESHOLD_");
}

// The driver's command thread bins each frame into memory blocks of its own heap, and the
// rasteriser threads free them when the frame is drawn; left to itself the C library hands
// that heap's free top back to the system at each such free, so that every frame faults all
// of its blocks in again (several megabytes a frame, serially on the command thread, while
// the rasteriser threads wait). Free memory at the top of a heap is kept up to 64 MB instead;
// the threshold for mapping blocks of their own is pinned where the library's own adaptation
// ends up (32 MB), since setting either stops that adaptation.
void KeepDriverFrameMemory() {
  static bool done = false;
  if (done || AllocatorTunedByUser()) return;
  done = true;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

void PlatformVideo_ChooseDriverThread() {
  const char* ours = std::getenv("KV_GL_THREAD");
  if (ours && std::strcmp(ours, "0") == 0) return;
  if (!std::getenv("mesa_glthread")) {  // a value the user gave stands
    setenv("mesa_glthread", "true", 1);
    // The driver announces on standard error every option its environment sets, before
    // anything the game has to say; its own quiet setting keeps this one unannounced (in
    // a release build of the driver it silences nothing else). A MESA_DEBUG the user set
    // stands.
    setenv("MESA_DEBUG", "silent", 0);
  }
  KeepDriverFrameMemory();
}

bool PlatformVideo_Init() {
  // Before anything opens a connection to the display: the server may go away from the
  // first moment on.
  LostDisplay_Watch();
  // The driver reads its settings when the display is opened, which starting video may do.
  PlatformVideo_ChooseDriverThread();
  // Closing the window is a message for the window procedure, not a quit of its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (OutputConsole) OutputConsole->Output("Unable to start video: %s\n", SDL_GetError());
    return false;
  }
  ++g_video_users;
  LostDisplay_Watch();  // again, should starting video have set a handler of its own
  SDL_StartTextInput();
  PlatformInput_SyncLocks();
  return true;
}

void PlatformVideo_Shutdown() {
  if (g_video_users == 0) return;
  // SDL frees every cursor when video stops; ours go first so that none is left dangling.
  if (--g_video_users == 0) {
    PlatformCursor_Release();
    // The OpenGL library goes with the video subsystem: unloading it first leaves X11 unable
    // to start again in the same process.
    g_open_gl_held = false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void PlatformVideo_KeepOpenGlLoaded() {
  if (g_open_gl_held || g_video_users == 0) return;
  // A failure here shows again, with its reason, when the window is made.
  g_open_gl_held = SDL_GL_LoadLibrary(nullptr) == 0;
}

bool PlatformVideo_HasNoDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") != 0) return false;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return !asked || !std::strstr(asked, "offscreen");
}

const char* PlatformVideo_Error() {
  return SDL_GetError();
}
