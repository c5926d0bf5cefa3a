// Steam screenshots: the game takes the picture itself when the user asks for one, and
// hands the saved file to Steam.
#include "steam/steam_screenshots.h"

#include "core/console.h"
#include "data/save_area.h"
#include "steam/steam_lib.h"
#include "steam/steam_services.h"

namespace {

// Turns Steam's screenshot notice into a flag the game polls, and adds saved pictures to the
// user's library. Steam_Screenshots_Init registers this listener and hooks the screenshot key; a
// notice then raises the flag, which stays up until Steam_IsScreenshotRequested reads and lowers
// it. Steam_SendScreenshot uses none of that state, only the interface.
class ScreenshotCallbacks {
 public:
  ScreenshotCallbacks()
      : m_requested(this, &ScreenshotCallbacks::OnScreenshotRequested,
                    kSteamCallbackScreenshotRequested) {}
  void OnScreenshotRequested(ScreenshotRequested_t*) { requested = true; }
  bool requested = false;

 private:
  SteamCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_requested;
};

ScreenshotCallbacks* g_screenshotCallbacks = nullptr;

SteamScreenshotsApi* ScreenshotsInterface() {
  return g_SteamInterfaces ? g_SteamInterfaces->screenshots : nullptr;
}

}  // namespace

void Steam_Screenshots_Init() {
  delete g_screenshotCallbacks;
  g_screenshotCallbacks = new ScreenshotCallbacks();
  // Hooking makes Steam leave the capture to the game, so the listener is created before this
  // call.
  if (SteamScreenshotsApi* screenshots = ScreenshotsInterface()) screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
  delete g_screenshotCallbacks;
  g_screenshotCallbacks = nullptr;
}

double Steam_IsScreenshotRequested() {
  if (!g_screenshotCallbacks || !g_screenshotCallbacks->requested) return 0;
  g_screenshotCallbacks->requested = false;
  return 1;
}

double Steam_SendScreenshot(const char* name, int width, int height) {
  char path[1024] = "";
  // The save area wins when both places hold the name. When neither does, path stays empty and the
  // check below answers -1.
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_MakeSavePath(path, sizeof(path), name);
  } else if (LoadSave_BundleFileExists(name)) {
    LoadSave_MakeBundlePath(path, sizeof(path), name);
  }
  if (!path[0]) {
    DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", name);
    return -1;
  }
  SteamScreenshotsApi* screenshots = ScreenshotsInterface();
  if (!screenshots) return -1;
  return double(screenshots->AddScreenshotToLibrary(path, nullptr, width, height));
}
