// The mouse cursor shown over the game window.
#pragma once

#include <cstdint>

// The system cursor shapes, in the order of the window's cursor table.
enum class CursorShape : uint8_t {
  kArrow = 0,
  kNone = 1,  // no cursor: hidden over the window
  kCross = 2,
  kBeam = 3,
  kSizeNeSw = 4,
  kSizeNs = 5,
  kSizeNwSe = 6,
  kSizeWe = 7,
  kUpArrow = 8,
  kWait = 9,
  kHand = 10,
  kNo = 11,
  kAppStarting = 12,
  kHelp = 13,
  kSizeAll = 14,
};
inline constexpr int kCursorShapeCount = 15;

// Shows the shape (the nearest cursor the system has; kNone hides the cursor).
void PlatformCursor_Set(CursorShape shape);
CursorShape PlatformCursor_Get();
// Whether a cursor is shown (false after kNone).
bool PlatformCursor_IsVisible();
// Frees the system cursors made so far (the video shutdown calls it).
void PlatformCursor_Release();
