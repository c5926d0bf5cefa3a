// Turns one SDL event into the window records it stands for (none, one or several). Used by the
// message pump; kept apart so that the translation has no queue of its own.
#pragma once

#include <SDL2/SDL_events.h>

#include "platform/window/window_event.h"

using WindowEventSink = void (*)(const WindowEvent& event);

void TranslateSdlEvent(const SDL_Event& event, WindowEventSink sink);

// Forgets the keys held down (their codes are remembered from key down to key up).
void ResetKeyTranslation();
