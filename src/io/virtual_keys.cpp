// Virtual keys: screen rectangles that act as keys or mouse buttons.
#include "io/virtual_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/support.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_stream.h"
#include "data/ini_file.h"
#include "gfx/d3d_globals.h"
#include "gfx/vertex_batch.h"
#include "io/input.h"
#include "io/view_mapping.h"
#include "io/window_state.h"
#include "room/debug_overlay.h"
#include "room/frame_draw.h"
#include "vm/constants.h"

// Turns pointer positions into key and mouse button states through a table of rectangles. Options
// file buttons wait in a pending list until the table exists, then are copied into free slots;
// saves write the table and replace it. On each update the pointers are hit-tested against the
// first 32 slots, and the result is compared with the previous update's hit bits to tell a press
// from a hold and a release. Table, count, texture and hit bits are shared state, so allocation
// has to come before updates, drawing or taking slots have an effect.
VirtualButton* g_VirtualButtons = nullptr;
int32_t g_VirtualButtonCount = 0;

namespace {

// Bytes of one saved slot: two 16-bit words and ten 32-bit ones.
constexpr int64_t kSavedSlotBytes = 2 + 2 + 10 * 4;

// Bit i is set when slot i was hit in the last update; 32 bits are why only slots 0 to 31 can
// trigger.
uint32_t g_previousHits = 0;
// Owned here: allocated in PlaceOptionButtons, released there on replacement and in
// IO_FreeVirtualKeys.
char* g_virtualButtonTexture = nullptr;

bool InUse(const VirtualButton& b) {
  return (b.flags & kVirtualKeyInUse) != 0;
}

// A constant's value, truncated, low 8 bits; 0 for an unknown name.
int32_t ConstantByte(const char* name) {
  // Truncation comes before the mask, so 65.9 gives 65 and 257 gives 1.
  RValue* value = Code_Constant_Find(name);
  if (!value) return 0;
  return int32_t(int64_t(RValue_ToReal(value))) & 0xFF;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A key or button of the input state driven by a hit: pressed on the first step,
// down on the later ones, released when it ends. Flags are only set here.
void Drive(uint8_t* pressed, uint8_t* down, uint8_t* released, bool hit, bool flip) {
  // Pressed and down are exclusive within one call. With the previous bit 0 and now 1, only
  // pressed is set; if the hit lasts, flip is 0 and only down is set; when it ends, only released
  // is set.
  if (hit && flip) *pressed = 1;
  if (hit && !flip) *down = 1;
  if (!hit && flip) *released = 1;
}

void ClearSlot(VirtualButton& b, int32_t slot) {
  std::memset(&b, 0, sizeof b);
  b.index = uint16_t(slot);
}

// The buttons and texture of the last options file read, until the slots exist.
std::vector<VirtualButton> g_optionButtons;
// Empty means the file named no texture, in which case PlaceOptionButtons keeps the current one.
std::optional<std::string> g_optionTexture;

// Moves the pending buttons into free slots. They are added beside the slots already in use, and
// those that find no free slot are dropped, because the list is cleared at the end either way.
void PlaceOptionButtons() {
  if (g_optionTexture) {
    KV_FREE(g_virtualButtonTexture);
    g_virtualButtonTexture = static_cast<char*>(KV_ALLOC(g_optionTexture->size() + 1));
    std::memcpy(g_virtualButtonTexture, g_optionTexture->c_str(), g_optionTexture->size() + 1);
  }
  for (const VirtualButton& b : g_optionButtons) {
    VirtualButton* slot = IO_TakeVirtualButton();
    if (!slot) break;
    // The whole-struct copy would overwrite the slot's number with the pending button's 0, so it
    // is kept aside. The copy also brings the in-use flag, without which the next
    // IO_TakeVirtualButton would return this same slot.
    const uint16_t index = slot->index;
    *slot = b;
    slot->index = index;
  }
  g_optionButtons.clear();
  g_optionTexture.reset();
}

}  // namespace

// Starts over from an empty table. Count and indexes must be set before PlaceOptionButtons, which
// searches up to the count and relies on each slot's number.
void IO_AllocateVirtualKeys() {
  IO_FreeVirtualKeys();
  g_VirtualButtons =
      static_cast<VirtualButton*>(KV_ALLOC_ZERO(sizeof(VirtualButton) * kVirtualButtonSlots));
  g_VirtualButtonCount = kVirtualButtonSlots;
  for (int32_t i = 0; i < kVirtualButtonSlots; ++i) g_VirtualButtons[i].index = uint16_t(i);
  g_previousHits = 0;
  PlaceOptionButtons();
}

// The pending option buttons are left alone, so IO_AllocateVirtualKeys can call this first and
// still place them.
void IO_FreeVirtualKeys() {
  KV_FREE(g_VirtualButtons);
  g_VirtualButtons = nullptr;
  g_VirtualButtonCount = 0;
  KV_FREE(g_virtualButtonTexture);
  g_virtualButtonTexture = nullptr;
  g_previousHits = 0;
}

// The slot is not reserved: the caller must give it non-zero flags before asking again, or gets
// the same one.
VirtualButton* IO_TakeVirtualButton() {
  if (!g_VirtualButtons) return nullptr;
  for (int32_t i = 0; i < g_VirtualButtonCount; ++i)
    if (g_VirtualButtons[i].flags == 0) return &g_VirtualButtons[i];
  return nullptr;
}

// Clearing the flags is enough to free a slot; its other fields stay until it is reused. Numbers
// out of range are ignored.
void IO_DeleteVirtualKey(int32_t slot) {
  if (g_VirtualButtons && slot >= 0 && slot < g_VirtualButtonCount)
    g_VirtualButtons[slot].flags = 0;
}

void IO_DeleteAllVirtualKeys() {
  for (int32_t i = 0; g_VirtualButtons && i < g_VirtualButtonCount; ++i)
    g_VirtualButtons[i].flags = 0;
}

// "A" gives 65 and so does "Abc", as only the first byte counts. "MB_" texts give 0 because a
// non-zero key would take precedence over the button in the update.
int32_t IO_VirtualKeyFromText(const char* text) {
  if (!text || !*text) return 0;
  if (StartsWith(text, "VK_")) return ConstantByte(text);
  if (StartsWith(text, "MB_")) return 0;
  if (std::strchr(" \t\r\n\v\f", *text)) return 0;
  return uint8_t(*text);
}

int32_t IO_VirtualButtonFromText(const char* text) {
  if (!text || !StartsWith(text, "MB_")) return 0;
  return ConstantByte(text);
}

void IO_LoadVirtualButtons(OptionsReader* reader) {
  // Any other kind of reader is ignored and leaves the pending buttons as they were.
  auto* ini = dynamic_cast<IniFile*>(reader);
  if (!ini) return;
  // No more buttons are read than there are slots to hold them, whatever the file claims.
  const int count =
      std::clamp(ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0), 0, int(kVirtualButtonSlots));
  g_optionButtons.clear();
  if (const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr))
    g_optionTexture = texture;
  else
    g_optionTexture.reset();
  for (int n = 0; n < count; ++n) {
    VirtualButton b{};
    const std::string section = "IO_BUTTON_" + std::to_string(n);
    const char* s = section.c_str();
    b.x = ini->ReadInt(s, "X", 0);
    b.y = ini->ReadInt(s, "Y", 0);
    b.width = ini->ReadInt(s, "W", 0);
    b.height = ini->ReadInt(s, "H", 0);
    b.u = ini->ReadInt(s, "U", 0);
    b.v = ini->ReadInt(s, "V", 0);
    // The exclusive edges are derived once: X 10 with W 20 gives right 30, so columns 10 to 29
    // hit.
    b.right = b.x + b.width;
    b.bottom = b.y + b.height;
    b.key = IO_VirtualKeyFromText(ini->ReadString(s, "KEY", nullptr));
    b.button = IO_VirtualButtonFromText(ini->ReadString(s, "BUTTON", nullptr));
    b.flags = kVirtualKeyInUse;
    g_optionButtons.push_back(b);
  }
  // The options file is read before IO_Init makes the slots: the buttons wait for them.
  if (g_VirtualButtons) PlaceOptionButtons();
}

const char* IO_VirtualButtonTexture() {
  return g_virtualButtonTexture;
}

void IO_UpdateVirtualButtons() {
  if (!g_VirtualButtons) return;
  const float* m = g_FrameDraw.guiInverse.m;
  uint32_t hits = 0;
  for (PointerRecord& p : g_IOState.pointers) {
    // Only a negative state is a press to test. As it is zeroed below, a pointer counts again in a
    // later update only if its state has been made negative again.
    if (p.state >= 0) continue;
    const float px = float(p.x), py = float(p.y);
    // The inverse GUI matrix takes the pointer into the coordinates the rectangles use; elements
    // 12 and 13 are the translation. The casts drop the fraction towards zero.
    const int32_t gx = int32_t(px * m[0] + py * m[4] + m[12]);
    const int32_t gy = int32_t(px * m[1] + py * m[5] + m[13]);
    // Slots 32 and above have no bit: they never trigger.
    for (int32_t i = 0; i < g_VirtualButtonCount && i < 32; ++i) {
      // The search does not stop at the first match, so one pointer triggers all overlapping
      // buttons under it.
      const VirtualButton& b = g_VirtualButtons[i];
      if (InUse(b) && b.x <= gx && gx < b.right && b.y <= gy && gy < b.bottom) hits |= 1u << i;
    }
    p.state = 0;  // each press is taken once
  }
  // XOR marks the slots whose hit differs from last time: previous 0b011 and hits 0b110 give
  // 0b101, so slot 0 was released, slot 2 pressed and slot 1 is held.
  const uint32_t changed = hits ^ g_previousHits;
  for (int32_t i = 0; i < g_VirtualButtonCount && i < 32; ++i) {
    const VirtualButton& b = g_VirtualButtons[i];
    if (!InUse(b)) continue;
    const bool hit = (hits >> i) & 1u, flip = (changed >> i) & 1u;
    InputState& s = g_IOState;
    // A non-zero key wins even when out of range: it then drives nothing, and the button is not
    // tried.
    if (b.key != 0) {
      if (b.key > 0 && b.key < kKeyCount)
        Drive(&s.pressed[b.key], &s.down[b.key], &s.released[b.key], hit, flip);
    } else if (b.button >= 1 && b.button <= kMouseButtons) {
      const int k = b.button - 1;
      Drive(&s.mousePressed[0][k], &s.mouseDown[0][k], &s.mouseReleased[0][k], hit, flip);
    }
  }
  g_previousHits = hits;
}

void IO_ResetVirtualButtonHits() {
  // A button still held at the next update counts as newly pressed.
  g_previousHits = 0;
}

// Scales GUI positions to the area left between equal margins. With guiW 640, cw 800 and x0 80, an
// x of 320 gives 80 + 0.5 * 640 = 400. guiW and guiH must not be 0.
void IO_VirtualButtonCorners(const VirtualButton& b, float guiW, float guiH, float x0, float y0,
                             float cw, float ch, float out[12]) {
  const float left = x0 + float(b.x) / guiW * (cw - 2 * x0);
  const float right = x0 + float(b.right) / guiW * (cw - 2 * x0);
  const float top = y0 + float(b.y) / guiH * (ch - 2 * y0);
  const float bottom = y0 + float(b.bottom) / guiH * (ch - 2 * y0);
  const float corners[12] = {left,  top,    right, top,    right, bottom,
                             right, bottom, left,  bottom, left,  top};
  std::memcpy(out, corners, sizeof corners);
}

void IO_DrawVirtualButtons() {
  if (!g_VirtualButtons || !GR_D3D_Device) return;
  // Counted first because the vertex allocation needs the exact size: six vertices for each shown
  // slot. The drawing loop must use the same test, or it would write a different number than was
  // allocated.
  int32_t shown = 0;
  for (int32_t i = 0; i < g_VirtualButtonCount; ++i)
    if (g_VirtualButtons[i].flags & kVirtualKeyShown) ++shown;
  if (shown == 0) return;
  const int32_t cw = Window_GetClientWidth(), ch = Window_GetClientHeight();
  // A negative GUI size falls back to the client size.
  const float guiW = float(g_FrameDraw.guiWidth >= 0 ? g_FrameDraw.guiWidth : cw);
  const float guiH = float(g_FrameDraw.guiHeight >= 0 ? g_FrameDraw.guiHeight : ch);
  // Without a client area (or with an empty GUI) there is no place to draw them.
  if (cw <= 0 || ch <= 0 || guiW <= 0 || guiH <= 0) return;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Window_GetAppSurfaceRect(&x0, &y0, &x1, &y1);
  DebugOverlay_BeginDraw();
  auto* v = static_cast<BatchTexturedVertex*>(
      GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 24, shown * 6));
  for (int32_t i = 0; v && i < g_VirtualButtonCount; ++i) {
    const VirtualButton& b = g_VirtualButtons[i];
    // Only the shown bit matters here; a slot with that bit but not the in-use one is drawn yet
    // never hit.
    if (!(b.flags & kVirtualKeyShown)) continue;
    float corners[12];
    IO_VirtualButtonCorners(b, guiW, guiH, float(x0), float(y0), float(cw), float(ch), corners);
    for (int c = 0; c < 6; ++c)
      *v++ = {0, 0, 0xFFFFFFFFu, corners[2 * c], corners[2 * c + 1], 0.5f};
  }
  DebugOverlay_EndDraw();
}

// Without a table a count of 0 is written. Field order and widths must match ReadSection, where
// right and bottom come before width and height.
void IO_WriteVirtualKeys(IBuffer* buffer) {
  BufferValueWriter w(buffer);
  w.S32(kVirtualKeySaveMark);
  w.S32(g_VirtualButtons ? g_VirtualButtonCount : 0);
  for (int32_t i = 0; g_VirtualButtons && i < g_VirtualButtonCount; ++i) {
    const VirtualButton& b = g_VirtualButtons[i];
    // The words go out signed and are cast back to unsigned on reading, so 65535 travels as -1 and
    // returns intact.
    RValue word(double(int16_t(b.flags)));
    buffer->Write(buffer_s16, &word);
    word = RValue(double(int16_t(b.index)));
    buffer->Write(buffer_s16, &word);
    for (int32_t value :
         {b.x, b.y, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.button})
      w.S32(value);
  }
}

namespace {

// A saved section into slots (at most the table's size; the rest are read and dropped).
bool ReadSection(IBuffer* buffer, std::vector<VirtualButton>* slots) {
  // Reading always consumes the section, with or without a slots vector, which lets the check and
  // the real read share one parser.
  BufferValueReader r(buffer);
  if (r.S32() != kVirtualKeySaveMark || !r.ok()) return false;
  const int32_t count = r.S32();
  if (!r.Count(count, kSavedSlotBytes)) return false;
  for (int32_t i = 0; i < count && r.ok(); ++i) {
    VirtualButton b;
    b.flags = uint16_t(r.S16());
    b.index = uint16_t(r.S16());
    int32_t* fields[] = {&b.x,      &b.y, &b.right, &b.bottom, &b.width,
                         &b.height, &b.u, &b.v,     &b.key,    &b.button};
    for (int32_t* f : fields) *f = r.S32();
    if (slots && int32_t(slots->size()) < kVirtualButtonSlots) slots->push_back(b);
  }
  // A failure midway may leave some slots in the vector, so callers must discard it on false.
  return r.ok();
}

}  // namespace

bool IO_CheckVirtualKeys(IBuffer* buffer) {
  return ReadSection(buffer, nullptr);
}

bool IO_ReadVirtualKeys(IBuffer* buffer) {
  std::vector<VirtualButton> slots;
  // Parsing into a local vector first keeps the live table unchanged when the section is damaged.
  if (!ReadSection(buffer, &slots)) return false;
  if (!g_VirtualButtons) IO_AllocateVirtualKeys();
  // All 128 slots are cleared, including option buttons a fresh allocation may just have placed,
  // so nothing older survives beside the saved slots.
  for (int32_t i = 0; i < kVirtualButtonSlots; ++i) ClearSlot(g_VirtualButtons[i], i);
  for (size_t i = 0; i < slots.size(); ++i) g_VirtualButtons[i] = slots[i];
  // The count follows the save and cannot exceed the allocation, since ReadSection keeps at most
  // kVirtualButtonSlots.
  g_VirtualButtonCount = int32_t(slots.size());
  return true;
}
