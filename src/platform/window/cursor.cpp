// The mouse cursor shown over the game window.
#include "platform/window/cursor.h"

#include <SDL2/SDL.h>

#include <array>

namespace {

// Puts up a system cursor for the shape asked for, making each one on first use and keeping it in
// a table indexed by the shape's number. PlatformCursor_Get answers from that table, while
// PlatformCursor_IsVisible asks SDL itself. PlatformCursor_Release empties the table, so a later
// set makes its cursors anew.
struct CursorTable {
  std::array<SDL_Cursor*, kCursorShapeCount> made{};
  CursorShape current = CursorShape::kArrow;
};

CursorTable& Cursors() {
  static CursorTable table;
  return table;
}

// The nearest system cursor for each shape; SDL has no up arrow or help cursor.
SDL_SystemCursor SystemCursorFor(CursorShape shape) {
  switch (shape) {
    case CursorShape::kCross:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::kBeam:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::kSizeNeSw:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::kSizeNs:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::kSizeNwSe:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorShape::kSizeWe:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::kWait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::kHand:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::kNo:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::kAppStarting:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::kSizeAll:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::kArrow:
    // PlatformCursor_Set returns before it looks up a cursor for kNone, so this label only
    // completes the switch.
    case CursorShape::kNone:
    case CursorShape::kUpArrow:
    case CursorShape::kHelp:
      break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

void PlatformCursor_Set(CursorShape shape) {
  CursorTable& table = Cursors();
  const int index = int(shape);
  // A number outside the table, as a cast can produce, changes nothing and never reaches the
  // array.
  if (index < 0 || index >= kCursorShapeCount) return;
  table.current = shape;
  if (shape == CursorShape::kNone) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // A reference into the table, so that the cursor made below is kept for the next time.
  SDL_Cursor*& cursor = table.made[index];
  // A driver without system cursors keeps its one pointer.
  if (cursor == nullptr) cursor = SDL_CreateSystemCursor(SystemCursorFor(shape));
  if (cursor != nullptr) SDL_SetCursor(cursor);
  SDL_ShowCursor(SDL_ENABLE);
}

CursorShape PlatformCursor_Get() {
  return Cursors().current;
}

bool PlatformCursor_IsVisible() {
  return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

void PlatformCursor_Release() {
  CursorTable& table = Cursors();
  // Once video has stopped, SDL has freed the cursors itself.
  const bool video_running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  for (SDL_Cursor*& cursor : table.made) {
    if (cursor != nullptr && video_running) SDL_FreeCursor(cursor);
    // Cleared even when SDL has done the freeing; a pointer left here would be taken for a live
    // cursor by the next set.
    cursor = nullptr;
  }
  table.current = CursorShape::kArrow;
}
