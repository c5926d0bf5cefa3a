// Gamepad slots 4..11: joysticks that the user slots do not serve, each bound to one of
// eight pool records, read every frame and stored raw or through its mapping entry.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "io/gamepad_device.h"
#include "io/gamepad_dinput.h"
#include "io/gamepad_mapping.h"
#include "platform/gamepad/joystick_view.h"
#include "run/command_line.h"

namespace {

// These are starting sizes; each poll resizes a bound record to the layout it stores.
constexpr int32_t kPoolButtons = 128, kPoolAxes = 40;
constexpr uint32_t kInputLost = 0x8007001E;

// One attached joystick, owned by g_Devices. The handle is null while the device is lost, and the
// record is null when the pool had none left at binding time.
struct DInputDevice {
  int32_t instance;
  uint8_t guid[16];
  std::string name;
  void* handle = nullptr;  // open while attached
  GamepadDevice* record = nullptr;
  JoyState state{};
};

// Pool records outlive the joysticks bound to them, so a slot of the list keeps the same record
// when devices come and go.
GamepadDevice* g_Pool[kDirectInputSlots] = {};
// Free records, the top at the end: record 0 on top at first.
std::vector<GamepadDevice*> g_Free;
std::vector<DInputDevice*> g_Devices;

void ResetFreeStack() {
  g_Free.clear();
  for (int32_t k = kDirectInputSlots - 1; k >= 0; --k) g_Free.push_back(g_Pool[k]);
}

GamepadDevice* PopFree() {
  if (g_Free.empty()) return nullptr;
  GamepadDevice* r = g_Free.back();
  g_Free.pop_back();
  return r;
}

// Binds the device to a free record, looks its mapping up and names the record.
void Bind(DInputDevice* d) {
  d->record = PopFree();
  // With all eight records taken the device stays listed without one, and DInput_Update reads it
  // but stores nothing.
  if (!d->record) return;
  // Must run before the description is set, because it finds the mapping whose name is preferred
  // over the device's own.
  d->record->SetGUID(d->guid);
  d->record->SetDescription(d->record->mapping ? d->record->mapping->name : d->name.c_str());
}

std::vector<DInputDevice*> Enumerate() {
  std::vector<JoyInfo> infos;
  JoyView_Enumerate(&infos);
  std::vector<DInputDevice*> out;
  for (const JoyInfo& info : infos) {
    void* handle = JoyView_Open(info.instance);
    if (!handle) continue;
    auto* d = new DInputDevice;
    d->instance = info.instance;
    std::memcpy(d->guid, info.guid, 16);
    d->name = info.name;
    // The handle stays open in the returned device, so the caller has to pass each one to Release
    // or keep it in g_Devices.
    d->handle = handle;
    out.push_back(d);
  }
  return out;
}

// The record is left alone because it belongs to the pool; DInput_Rescan puts it back on the free
// stack itself.
void Release(DInputDevice* d) {
  JoyView_Close(d->handle);
  delete d;
}

// A mapping slot read as a button or as an axis, marking the raw input it uses.
float MappedValue(const GamepadMappingSlot& s, bool asButton, const std::vector<float>& b,
                  const std::vector<float>& a, const std::vector<int32_t>& h,
                  std::vector<bool>& usedB, std::vector<bool>& usedA) {
  // A mapping may name inputs that this pad lacks; an index out of range then reads as 0.
  const auto in = [](int32_t i, size_t n) { return i >= 0 && size_t(i) < n; };
  switch (s.kind) {
    case kMappingButton:
      if (!in(s.index, b.size())) return 0.0f;
      if (asButton) usedB[size_t(s.index)] = true;
      return b[size_t(s.index)];
    case kMappingAxis:
      if (!in(s.index, a.size())) return 0.0f;
      // Shifts an axis from -1..1 to the button range 0..1: -1 gives 0, 0.5 gives 0.75 and 1 gives
      // 1.
      if (asButton) return (a[size_t(s.index)] + 1.0f) / 2.0f;
      usedA[size_t(s.index)] = true;
      return a[size_t(s.index)];
    case kMappingHat:
      if (!in(s.index, h.size())) return 0.0f;
      // A diagonal satisfies both of its directions: hat value 3 matches the masks 1 (up) and 2
      // (right).
      return (h[size_t(s.index)] & s.hatMask) != 0 ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

}  // namespace

int32_t DInput_SetHat(uint32_t pov) {
  if ((pov & 0xFFFF) == 0xFFFF) return 0;
  static const int32_t kHats[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};
  // Adding 2250, half a sector, centres each 45 degree sector on its direction. 9000 gives 11250 /
  // 4500 = 2, which is right; 35000 wraps to 1250 and gives 0, which is up.
  const uint32_t index = std::min<uint32_t>(((pov + 2250) % 36000) / 4500, 8);
  return kHats[index];
}

void DInput_ApplyMapping(GamepadDevice* record, const GamepadMapping* m,
                         const std::vector<float>& b, const std::vector<float>& a,
                         const std::vector<int32_t>& h) {
  // Sized for the case where no raw input is used by a slot, so the appending loops below cannot
  // run past the end.
  std::vector<float> outB(b.size() + 17, 0.0f), outA(a.size() + 4, 0.0f);
  std::vector<bool> usedB(b.size(), false), usedA(a.size(), false);
  for (int i = 0; i < 16; ++i)
    outB[size_t(i)] = MappedValue(m->slots[i], true, b, a, h, usedB, usedA);
  // Slots 16 to 19 hold the four axes, so button 16 takes its value from slot 20.
  outB[16] = MappedValue(m->slots[20], true, b, a, h, usedB, usedA);
  for (int i = 0; i < 4; ++i)
    outA[size_t(i)] = MappedValue(m->slots[16 + i], false, b, a, h, usedB, usedA);
  size_t nb = 17, na = 4;
  // Runs after the slots are read, since those calls fill usedB. The rest closes up: if raw
  // buttons 0 and 2 of four are used, 1 lands at index 17 and 3 at 18.
  for (size_t i = 0; i < b.size(); ++i)
    if (!usedB[i]) outB[nb++] = b[i];
  for (size_t i = 0; i < a.size(); ++i)
    if (!usedA[i]) outA[na++] = a[i];
  // The resize must come first because SetValues copies as many values as the record's counts say.
  record->Resize(int32_t(nb), int32_t(na));
  record->SetValues(outB.data(), outA.data());
}

void DInput_CreateSlotPool() {
  // Existing records are kept, so calling this again makes no new ones.
  for (GamepadDevice*& r : g_Pool)
    if (!r) r = new GamepadDevice(kPoolButtons, kPoolAxes);
  ResetFreeStack();
}

bool DInput_IsPoolRecord(const GamepadDevice* device) {
  // The null test is needed because the pool holds nulls before it is made and after its release,
  // and a null device would match one.
  return device && std::find(std::begin(g_Pool), std::end(g_Pool), device) != std::end(g_Pool);
}

void DInput_Init() {
  if (g_NoDirectInput) {
    Gamepad_InitList(0);
    return;
  }
  // The devices must be listed before Gamepad_InitList, which binds them. If the start fails, the
  // eight slots still exist, without pads.
  if (JoyView_Start()) g_Devices = Enumerate();
  Gamepad_InitList(kDirectInputSlots);
}

void DInput_BindDevices(int32_t first, int32_t n) {
  DInput_CreateSlotPool();
  for (int32_t i = 0; i < n && size_t(i) < g_Devices.size(); ++i)
    if (!g_Devices[size_t(i)]->record) Bind(g_Devices[size_t(i)]);
  // Every pool record gets its slot, bound or not, so a joystick plugged in later appears without
  // the list being rebuilt.
  for (int32_t k = 0; k < n && k < kDirectInputSlots; ++k)
    if (first + k < g_GamepadCount) g_GamepadDevices[first + k] = g_Pool[k];
}

void DInput_Update() {
  for (DInputDevice* d : g_Devices) {
    // A lost device is opened again once a frame; it answers when it is back.
    if (!d->handle) d->handle = JoyView_Open(d->instance);
    if (!JoyView_Read(d->handle, &d->state)) {
      if (d->record) Gamepad_SetConnected(d->record, false);
      OutputConsole->Output("Lost device -> %s - %08x\n", d->name.c_str(), kInputLost);
      JoyView_Close(d->handle);
      // The record stays bound, so the pad returns to the same slot when it can be read again.
      d->handle = nullptr;
      continue;
    }
    if (!d->record) continue;
    int32_t nb, na, nh;
    JoyView_Objects(d->handle, &nb, &na, &nh);
    std::vector<float> b(static_cast<size_t>(nb)), a(static_cast<size_t>(na));
    std::vector<int32_t> h(static_cast<size_t>(nh));
    for (int32_t i = 0; i < nb; ++i) b[size_t(i)] = d->state.buttons[i] ? 1.0f : 0.0f;
    for (int32_t i = 0; i < na; ++i) a[size_t(i)] = float(d->state.axes[i]) / 1000.0f;
    for (int32_t i = 0; i < nh; ++i) h[size_t(i)] = DInput_SetHat(d->state.povs[i]);
    // Checked on every poll, so a mapping that a script sets or removes takes effect with the next
    // one.
    if (d->record->mapping) {
      DInput_ApplyMapping(d->record, d->record->mapping, b, a, h);
    } else {
      d->record->ResizeWithHats(nb, na, nh);
      d->record->SetValuesAndHats(b.data(), a.data(), h.data());
    }
    // Comes after the values are stored, so the record already holds this frame's input when a
    // discovery is posted.
    Gamepad_SetConnected(d->record, true);
  }
}

void DInput_Rescan() {
  if (!JoyView_Start()) return;
  std::vector<DInputDevice*> fresh = Enumerate();
  std::vector<DInputDevice*> old;
  old.swap(g_Devices);
  for (DInputDevice* n : fresh) {
    auto same = std::find_if(old.begin(), old.end(),
                             [n](const DInputDevice* o) { return o->instance == n->instance; });
    // A known joystick keeps its old object, and with it its record and slot; the newly opened
    // duplicate is closed again.
    if (same != old.end()) {
      g_Devices.push_back(*same);
      old.erase(same);
      Release(n);
      continue;
    }
    g_Devices.push_back(n);
    Bind(n);
  }
  // Matched devices were erased from this list above, so what remains has been unplugged.
  for (DInputDevice* gone : old) {
    if (gone->record) {
      Gamepad_SetConnected(gone->record, false);
      gone->record->SetDescription("");
      // The record goes on top of the stack, so the next new joystick takes the slot vacated last.
      g_Free.push_back(gone->record);
    }
    Release(gone);
  }
}

void DInput_ReleaseAll() {
  for (DInputDevice* d : g_Devices) Release(d);
  g_Devices.clear();
  for (GamepadDevice*& r : g_Pool) {
    delete r;
    // The null lets DInput_CreateSlotPool make a new record later, since it fills just the empty
    // places.
    r = nullptr;
  }
  // The stack still points at the deleted records, so it must be emptied with them.
  g_Free.clear();
}
