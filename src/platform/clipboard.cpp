// The system clipboard's text.
#include "platform/clipboard.h"

#include <SDL2/SDL.h>

namespace {

// Guards each clipboard call with a check that SDL video is running, and otherwise answers with no
// text or false.
bool VideoStarted() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace

bool Clipboard_HasText() {
  return VideoStarted() && SDL_HasClipboardText() == SDL_TRUE;
}

std::string Clipboard_GetText() {
  if (!VideoStarted()) return std::string();
  char* text = SDL_GetClipboardText();
  std::string answer = text ? text : "";
  // SDL allocated the text, so SDL_free releases it once copied.
  SDL_free(text);
  return answer;
}

bool Clipboard_SetText(const char* text) {
  return VideoStarted() && SDL_SetClipboardText(text ? text : "") == 0;
}
