// Virtual keys: rectangles in GUI coordinates that act as a key (or a mouse button) while
// a pointer is down inside them, defined by the game or its options file, drawn as plain
// rectangles when shown, and kept in game saves.
#pragma once
#include <cstdint>

class IBuffer;
class OptionsReader;

inline constexpr int32_t kVirtualButtonSlots = 128;
inline constexpr int32_t kVirtualKeySaveMark = 852;
inline constexpr uint16_t kVirtualKeyInUse = 1;
inline constexpr uint16_t kVirtualKeyShown = 2;

struct VirtualButton {
  uint16_t flags;               // 0: free
  uint16_t index;               // the slot's number
  int32_t x, y, right, bottom;  // right and bottom are exclusive
  int32_t width, height;
  int32_t u, v;    // from the options file, not used for drawing
  int32_t key;     // key 0..255 to drive, 0 for none
  int32_t button;  // mouse button of device 0 to drive when there is no key
};

// The table (null before IO_Init and after IO_Shutdown) and its slot count.
extern VirtualButton* g_VirtualButtons;
extern int32_t g_VirtualButtonCount;

void IO_AllocateVirtualKeys();
void IO_FreeVirtualKeys();
// The first free slot, or null when every slot is taken (or there is no table).
VirtualButton* IO_TakeVirtualButton();
void IO_DeleteVirtualKey(int32_t slot);
void IO_DeleteAllVirtualKeys();
// The "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_%d" sections of the options file (at most as
// many buttons as there are slots). Read before IO_Init, they are placed in the slots
// IO_AllocateVirtualKeys makes; with the slots there, at once.
void IO_LoadVirtualButtons(OptionsReader* ini);
// The TEXTURE the options file named, or null.
const char* IO_VirtualButtonTexture();
// The key code a KEY text names ("VK_..." constants, else the first byte) and the
// button a BUTTON text names ("MB_..." constants).
int32_t IO_VirtualKeyFromText(const char* text);
int32_t IO_VirtualButtonFromText(const char* text);
// The input update's hit test of the pointer snapshot into key and button states.
void IO_UpdateVirtualButtons();
// Draws the shown keys inside the overlay's drawing.
void IO_DrawVirtualButtons();
// The six corners (x, y) of a shown key's two triangles in the window, for a GUI of
// guiW x guiH drawn at (x0, y0) in a cw x ch client area.
void IO_VirtualButtonCorners(const VirtualButton& b, float guiW, float guiH, float x0, float y0,
                             float cw, float ch, float out[12]);
// Game saves: the mark, the slot count and every slot.
void IO_WriteVirtualKeys(IBuffer* buffer);
// Reads past a saved section without changing anything; false when it is damaged.
bool IO_CheckVirtualKeys(IBuffer* buffer);
// Replaces the table with a saved one; false (nothing changed) when it is damaged.
bool IO_ReadVirtualKeys(IBuffer* buffer);
// Forgets the previous step's hits (tests and a relaunch).
void IO_ResetVirtualButtonHits();
