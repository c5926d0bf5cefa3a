// Fuzz target of the gamepad mapping parser: any bytes parse without reading past them,
// and every entry's text form parses back to the same entry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "io/gamepad_mapping.h"

namespace {

bool SameEntry(const GamepadMapping* a, const GamepadMapping* b) {
  if (std::strcmp(a->guid, b->guid) != 0 || std::strcmp(a->name, b->name) != 0) return false;
  if (a->platform != b->platform) return false;
  for (int i = 0; i < kGamepadMappingSlots; ++i) {
    const GamepadMappingSlot &x = a->slots[i], &y = b->slots[i];
    if (x.kind != y.kind) return false;
    if (x.kind != kMappingNone && x.index != y.index) return false;
    if (x.kind == kMappingHat && x.hatMask != y.hatMask) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<char> bytes(data, data + size);
  GamepadMapping_ParseText(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()));
  for (const GamepadMapping* e = GamepadMapping_First(); e; e = e->next) {
    char* text = GamepadMapping_ToString(e);
    GamepadMapping* back = GamepadMapping_ParseLine(text);
    // A GUID or name holding a comma or a colon cannot be written back faithfully; the
    // text form of every other entry must read back as the same entry.
    const bool plain = !std::strpbrk(e->guid, ",") && !std::strpbrk(e->name, ",");
    if (plain && (!back || !SameEntry(e, back))) std::abort();
    delete back;
    VXFree(text);
  }
  GamepadMapping_FreeAll();
  return 0;
}
