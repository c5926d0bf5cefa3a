/*
 * Starts the game inside the test process, feeds it scripted mouse, key and gamepad input, and
 * records what it draws, plays and prints. Start sets up the virtual display, the seed and the
 * probes, then hands over to the runner. Each Frame delivers one slot of queued input, clears the
 * per-frame lists and ticks once. The probes are plain functions, so they reach the harness
 * through one file-level pointer, note the call there and pass it on to the built-in they
 * replaced. The presented frame can be read back, saved as a PNG or compared with a golden image.
 */
#include "support/game_harness.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "assets/font_table.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "core/value_convert.h"
#include "game/inkstand/inkstand_probe.h"
#include "game/program_code.h"
#include "gfx/d3d_globals.h"
#include "gfx/primitives.h"
#include "io/game_window.h"
#include "io/view_mapping.h"
#include "platform/window/display.h"
#include "platform/window/key_translation.h"
#include "platform/window/window.h"
#include "run/instance_map.h"
#include "run/startup.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/text.h"
#include "support/library_modules.h"
#include "support/renderer_fixture.h"
#include "support/runner_harness.h"
#include "vm/function_registry.h"
#include "vm/variable_access.h"
#include "vm/variable_registry.h"

namespace kvtest {

// The platform layer is handed a pointer to this vector, so it has to stay alive until the
// destructor has set the test displays back to null.
struct GameHarness::DisplayOverride {
  std::vector<DisplayInfo> displays;
};

namespace {

// Set by the constructor and cleared by the destructor if it still names that harness. The wrapped
// built-ins are not put back by RemoveProbes, so the probes test this for null before noting
// anything.
GameHarness* g_harness = nullptr;
// Kept at file level because the seed source is installed as a lambda without captures, which has
// no harness to read the seed from.
uint32_t g_seed = 0;

// The built-ins the probes stand in front of, as they were registered.
TBuiltinRoutine g_drawText = nullptr;
TBuiltinRoutine g_playSound = nullptr;
TBuiltinRoutine g_showDebug = nullptr;
TBuiltinRoutine g_drawSprite = nullptr;
TBuiltinRoutine g_drawSpriteExt = nullptr;

// Collects what the output console is given while show_debug_message runs, and passes it on.
struct CaptureConsole : tagIConsole {
  tagIConsole* next = nullptr;
  std::string text;
  // Text beyond 4095 characters is cut, both in the capture and in what is passed on. The finished
  // text goes on through "%s", so a percent sign in a game's message is not taken for a format
  // again.
  void Output(const char* format, ...) override {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
    if (next) next->Output("%s", buffer);
  }
};

// Notes the text together with the colour, alpha and alignment in force at the moment of the call,
// since the game may change them before the frame ends. The upper byte of the colour is masked
// off. Calls with fewer than three arguments are passed on without being noted.
void ProbeDrawText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (g_harness && argc >= 3) {
    char* text = nullptr;
    // The conversion hands back a new string through the pointer. The note copies it into a
    // std::string, so it can be freed right after.
    Graphics_ValueToNewString(&args[2], 1024, &text);
    g_harness->NotePlainText({text ? text : "", VXGetReal(args, 0), VXGetReal(args, 1),
                              GR_Draw_GetColour() & 0xFFFFFFu, double(GR_Draw_GetAlpha()),
                              GR_Text_GetHAlign(), GR_Text_GetVAlign()});
    KV_FREE(text);
  }
  g_drawText(result, self, other, argc, args);
}

// Serves both sprite built-ins, because their argument lists begin alike: sprite, frame, x, y. The
// further arguments of draw_sprite_ext are not recorded.
void NoteSpriteDraw(int argc, RValue* args) {
  if (g_harness && argc >= 4)
    g_harness->NoteSprite(
        {VXGetInt32(args, 0), VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3)});
}

void ProbeDrawSprite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  NoteSpriteDraw(argc, args);
  g_drawSprite(result, self, other, argc, args);
}

void ProbeDrawSpriteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  NoteSpriteDraw(argc, args);
  g_drawSpriteExt(result, self, other, argc, args);
}

void ProbePlaySound(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (g_harness && argc >= 3)
    g_harness->NoteSound({VXGetInt32(args, 0), VXGetReal(args, 1), VXGetBool(args, 2)});
  g_playSound(result, self, other, argc, args);
}

// Puts a capturing console in front of the current one for the length of the call, so the recorded
// line is the text the built-in really printed, after its own conversion of the value.
void ProbeShowDebug(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  CaptureConsole capture;
  capture.next = OutputConsole;
  OutputConsole = &capture;
  // The capture lives on this stack frame, so the global console pointer must be put back on every
  // way out, an exception included.
  struct Restore {
    tagIConsole* console;
    ~Restore() { OutputConsole = console; }
  } restore{capture.next};
  g_showDebug(result, self, other, argc, args);
  if (!g_harness) return;
  std::string line = capture.text;
  // Takes off one line end only: "hi\n" is noted as "hi", while "hi\n\n" keeps its first newline.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  g_harness->NoteDebugLine(line);
}

// Puts a probe in front of a registered built-in; false when it is not registered.
bool Wrap(const char* name, TBuiltinRoutine probe, TBuiltinRoutine* original) {
  int index = -1;
  BuiltinFunctionRecord* record = nullptr;
  TBuiltinRoutine routine = nullptr;
  int count = 0;
  if (!Code_Function_Find(name, &index) ||
      !Code_Function_GetInfo(index, &record, &routine, &count) || !routine)
    return false;
  // A later start in the same process may find the probe already in place. Saving it as the
  // original would make the probe call itself without end, so the routine saved earlier is kept.
  if (routine == probe) return true;
  *original = routine;
  Function_Replace(name, probe);
  return true;
}

// Runs as the runner's after-load hook when the options ask for probes. The results of Wrap are
// ignored on purpose of running without some modules: a built-in that is not registered simply
// stays without a probe.
void InstallBuiltinProbes() {
  // Without the drawing modules there is no text state to set: the start-up's choice of
  // font is accepted and has nothing to change.
  int index = -1;
  if (!Code_Function_Find("draw_set_font", &index))
    Function_Add(
        "draw_set_font", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 1);
  // The texture queries the rich-text library asks of a font when it registers it.
  if (!Code_Function_Find("font_get_texture", &index)) Graphics_RegisterTextures();
  Wrap("draw_text", ProbeDrawText, &g_drawText);
  Wrap("audio_play_sound", ProbePlaySound, &g_playSound);
  Wrap("show_debug_message", ProbeShowDebug, &g_showDebug);
  Wrap("draw_sprite", ProbeDrawSprite, &g_drawSprite);
  Wrap("draw_sprite_ext", ProbeDrawSpriteExt, &g_drawSpriteExt);
}

// The game and SDL number the right and middle buttons the other way round, so the value cannot be
// passed through. Zero marks an unknown button, which DeliverQueued skips.
int SdlButton(int button) {
  switch (button) {
    case 1:
      return SDL_BUTTON_LEFT;
    case 2:
      return SDL_BUTTON_RIGHT;
    case 3:
      return SDL_BUTTON_MIDDLE;
    case 4:
      return SDL_BUTTON_X1;
    case 5:
      return SDL_BUTTON_X2;
    default:
      return 0;
  }
}

// Changed when a button event is delivered, not when it is queued, so a motion event carries the
// buttons held at its own place in the sequence.
uint32_t g_buttonsDown = 0;  // SDL button mask of the scripted mouse

// The game's gamepad constants.
constexpr int kGpFirst = 32769, kGpShoulderLB = 32775, kGpShoulderRB = 32776;
constexpr int kGpAxisLH = 32785, kGpAxisLV = 32786, kGpAxisRH = 32787, kGpAxisRV = 32788;

int SdlPadButton(int gp) {
  // Indexed by the distance from kGpFirst, so the order of the entries matters: 32781 gives index
  // 12, the upward direction of the pad. The two invalid entries keep the later ones in step;
  // PadButton handles the triggers before it gets here.
  static const SDL_GameControllerButton kButtons[16] = {
      SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_INVALID,  // the triggers
      SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,
      SDL_CONTROLLER_BUTTON_DPAD_UP,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
      SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  const int i = gp - kGpFirst;
  return i >= 0 && i < 16 ? kButtons[i] : SDL_CONTROLLER_BUTTON_INVALID;
}

// Scales to the 16-bit range and clamps, as the positive side is one step shorter: 0.5 gives
// 16384, -1 gives -32768, and 1 would give 32768 but is held at 32767.
int16_t AxisStep(double value) {
  const double v = std::round(value * 32768.0);
  return int16_t(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace

GameHarness::GameHarness() : modules_(std::make_unique<DevicelessLibraryModules>()) {
  CompiledCodeDescriptor* code = Program_CompiledCode();
  // A copy of the program's table, so that ReplaceCode affects this harness and leaves the
  // program's own table as it was.
  code_.assign(code->functions, code->functions + code->functionCount);
  // The runner receives a bare pointer into code_, so the vector must not grow or be reassigned
  // from here on. The library modules were already made in the initializer list and outlive the
  // runner.
  runner_ = std::make_unique<RunnerHarness>(code_.data(), int32_t(code_.size()));
  g_harness = this;
}

// Overwrites the entry in place, in the same storage the runner was given, and stops at the first
// entry with that name.
bool GameHarness::ReplaceCode(const char* name, TCompiledRoutine function) {
  for (CompiledFunctionEntry& entry : code_) {
    if (std::strcmp(entry.name, name) != 0) continue;
    entry.function = function;
    return true;
  }
  return false;
}

// The order matters: the runner goes before the modules, and the display list is withdrawn from
// the platform layer before the memory it points to is freed. It also works when Start was never
// called, as each step then has nothing to undo or is skipped.
GameHarness::~GameHarness() {
  PadUnplug();
  runner_.reset();  // before the library's modules go
  modules_.reset();
  // The runner's shutdown leaves the audio manager's sound records; the next start in this
  // process loads its own.
  if (drawing_) Audio_Shutdown();
  RemoveProbes();
  if (display_) PlatformDisplay_SetTestDisplays(nullptr);
  if (!savedDirectory_.empty()) std::filesystem::current_path(savedDirectory_);
  display_.reset();
  if (g_harness == this) g_harness = nullptr;
}

GameHarness* GameHarness::Current() {
  return g_harness;
}

bool GameHarness::Start() {
  GameOptions options;
  options.drawing = false;
  return Start(options);
}

bool GameHarness::Start(const GameOptions& options) {
  options_ = options;
  drawing_ = options.drawing;
  display_ = std::make_unique<DisplayOverride>();
  DisplayInfo display;
  display.name = "test display";
  display.bounds = WindowRect{0, 0, options.displayWidth, options.displayHeight};
  display.usable_bounds = display.bounds;
  display_->displays.push_back(display);
  // Set before the runner starts, so that the window is created against the virtual display and
  // not a real one.
  PlatformDisplay_SetTestDisplays(&display_->displays);
  InstallProbes();
  // The font table reads the game file's fonts without a device: the start-up registers
  // "f_main" with the rich-text library from it.
  if (!drawing_) FontTable_Register();
  if (options.probes) runner_->SetAfterLoad(InstallBuiltinProbes);
  // The game runs from its own folder, as a player starts it: names of included files are
  // taken from there (the tests' own working folder lies inside the bundle and would be
  // taken for it).
  if (savedDirectory_.empty()) {
    // Saved on the first Start only. A second Start on the same harness would otherwise store the
    // build folder as the place to return to.
    savedDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(KV_BINARY_DIR);
  }
  const std::string file = std::string(KV_BINARY_DIR) + "/data.win";
  if (!drawing_) return runner_->Start(file);
  if (!runner_->StartWithDrawing(file)) return false;
  // The offscreen window never gets the focus by itself; a player's window has it (the
  // gamepads, for one, are only read while it does).
  if (g_GameWindow) {
    SDL_Event focus;
    SDL_zero(focus);
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    focus.window.windowID = g_GameWindow->id();
    SDL_PushEvent(&focus);
    // Handles the focus event at once, so the window counts as focused before the first Frame.
    ProcessMessages();
  }
  return Running();
}

bool GameHarness::Running() const {
  return runner_->Running();
}

// The seed source is installed even when the options leave the probes out, so a benchmark run is
// as repeatable as a test. The flag is set first for that reason: RemoveProbes then clears the
// seed source in both cases.
void GameHarness::InstallProbes() {
  probes_ = true;
  g_seed = options_.seed;
  g_RandomizeSeedSource = [] { return g_seed; };
  if (!options_.probes) return;
  g_InkstandDrawProbe = [](const char* text, double x, double y) {
    if (g_harness) g_harness->NoteRichText({text ? text : "", x, y});
  };
}

void GameHarness::RemoveProbes() {
  if (!probes_) return;
  probes_ = false;
  g_RandomizeSeedSource = nullptr;
  g_InkstandDrawProbe = nullptr;
}

// Input comes first so that the tick sees it, and the lists are cleared just before the tick, so
// after Frame(3) they hold the third frame's draws alone. Sounds and debug lines are left to
// gather. A tick that does not run ends the loop uncounted, although its input has already been
// taken from the queue.
int GameHarness::Frame(int n) {
  int ran = 0;
  for (; ran < n && Running(); ++ran) {
    DeliverQueued();
    plain_.clear();
    rich_.clear();
    spriteDraws_.clear();
    if (runner_->Tick(1) != 1) break;
  }
  return ran;
}

// The frame is an offset from the next one to run. With an empty queue, an event for offset 1
// makes two slots, the first of them empty, and so waits one frame.
void GameHarness::Queue(int frame, const PendingEvent& event) {
  while (int(pending_.size()) <= frame) pending_.emplace_back();
  pending_[size_t(frame)].push_back(event);
}

// Inverts the view mapping by search, since only the direction from window to room is available as
// a function. Returns false when no window pixel lands exactly on the room pixel; the outputs then
// still hold the nearest ones found, except when there is no window or its client area is empty,
// where they are not written.
bool GameHarness::WindowPixelFor(double designX, double designY, int* wx, int* wy) const {
  if (!g_GameWindow) return false;
  const WindowSize client = g_GameWindow->ClientSize();
  if (client.width <= 0 || client.height <= 0) return false;
  // Rounds down rather than toward zero, so -0.5 belongs to room pixel -1 and not to 0.
  const int tx = int(std::floor(designX)), ty = int(std::floor(designY));
  // The mapping of the views as the last frame drew them, searched along each axis for the
  // window pixels that land on the room pixel; the middle one of them is taken.
  auto along = [&](bool horizontal, int fixed, int* out) {
    const int size = horizontal ? client.width : client.height;
    // Keeps the first and last exact hits and, as a fallback, the closest miss. If each room pixel
    // covers three window pixels from 0 on, room pixel 100 is hit by 300 to 302 and the result is
    // (300 + 302) / 2 = 301.
    int first = -1, last = -1, best = 0, bestDistance = 1 << 30;
    for (int p = 0; p < size; ++p) {
      int32_t rx = 0, ry = 0;
      if (horizontal) {
        Window_MapMouseToRoom(p, fixed, &rx, &ry);
      } else {
        Window_MapMouseToRoom(fixed, p, &rx, &ry);
      }
      const int got = horizontal ? rx : ry, want = horizontal ? tx : ty;
      if (got == want) {
        if (first < 0) first = p;
        last = p;
      }
      if (std::abs(got - want) < bestDistance) {
        bestDistance = std::abs(got - want);
        best = p;
      }
    }
    *out = first >= 0 ? (first + last) / 2 : best;
    return first >= 0;
  };
  // Each axis is searched with the other held fixed, starting from the middle of the window. The x
  // search is repeated once y is known, because the view that applies, and with it the mapping of
  // x, can depend on y.
  int x = client.width / 2, y = client.height / 2;
  along(true, y, &x);
  const bool okY = along(false, x, &y);
  const bool okX = along(true, y, &x);
  *wx = x;
  *wy = y;
  return okX && okY;
}

// Takes one slot per call, even without a window, so the later slots keep their distance in
// frames. Events go out in the order they were queued, then the messages are processed once for
// all of them.
void GameHarness::DeliverQueued() {
  if (pending_.empty()) return;
  const std::vector<PendingEvent> events = std::move(pending_.front());
  pending_.pop_front();
  if (!g_GameWindow) return;
  const uint32_t window = g_GameWindow->id();
  for (const PendingEvent& e : events) {
    SDL_Event event;
    SDL_zero(event);
    switch (e.kind) {
      case PendingEvent::kPointer: {
        int wx = 0, wy = 0;
        // The failure is recorded without leaving the function: the motion is still sent, to the
        // nearest pixel found, and the rest of the slot is delivered.
        if (!WindowPixelFor(e.x, e.y, &wx, &wy))
          ADD_FAILURE() << "no window pixel shows room pixel (" << e.x << ", " << e.y << ")";
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window;
        event.motion.x = wx;
        event.motion.y = wy;
        event.motion.xrel = wx - pointerX_;
        event.motion.yrel = wy - pointerY_;
        event.motion.state = g_buttonsDown;
        pointerX_ = wx;
        pointerY_ = wy;
        break;
      }
      case PendingEvent::kButton: {
        const int button = SdlButton(e.code);
        if (button == 0) continue;
        if (e.down) {
          g_buttonsDown |= SDL_BUTTON(button);
        } else {
          g_buttonsDown &= ~SDL_BUTTON(button);
        }
        event.type = e.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window;
        event.button.button = uint8_t(button);
        event.button.state = e.down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        // A button event takes the position of the last motion delivered, so PointerTo has to be
        // called before Click for the press to land there; both may be queued for the same frame.
        event.button.x = pointerX_;
        event.button.y = pointerY_;
        break;
      }
      case PendingEvent::kKey: {
        // The game's key code is turned back into a physical key, because the window receives SDL
        // events. A code without a key fails the test and is skipped.
        const int scancode = ScancodeForVirtualKey(e.code);
        if (scancode == 0) {
          ADD_FAILURE() << "no key gives virtual key " << e.code;
          continue;
        }
        event.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window;
        event.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SDL_Scancode(scancode);
        event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        break;
      }
    }
    SDL_PushEvent(&event);
  }
  ProcessMessages();
}

void GameHarness::PointerTo(double designX, double designY) {
  Queue(0, {PendingEvent::kPointer, designX, designY, 0, false});
}
void GameHarness::Press(int button) {
  Queue(0, {PendingEvent::kButton, 0, 0, button, true});
}
void GameHarness::Release(int button) {
  Queue(0, {PendingEvent::kButton, 0, 0, button, false});
}
// Two clicks queued before one Frame share their slots: both presses fall in the first frame and
// both releases in the second. Run frames between them to get separate clicks.
void GameHarness::Click(int button) {
  Queue(0, {PendingEvent::kButton, 0, 0, button, true});
  Queue(1, {PendingEvent::kButton, 0, 0, button, false});
}
void GameHarness::KeyDown(int vk) {
  Queue(0, {PendingEvent::kKey, 0, 0, vk, true});
}
void GameHarness::KeyUp(int vk) {
  Queue(0, {PendingEvent::kKey, 0, 0, vk, false});
}
// The key is still down after a single Frame; the release is delivered by the one after it.
void GameHarness::Tap(int vk) {
  Queue(0, {PendingEvent::kKey, 0, 0, vk, true});
  Queue(1, {PendingEvent::kKey, 0, 0, vk, false});
}

// Calling it again with a pad attached changes nothing. The device is made with SDL's full set of
// controller axes and buttons, so the controller enum values serve directly as its indices.
bool GameHarness::PadPlug() {
  if (padDevice_ >= 0) return true;
  // SDL drops pad input while no window of its own has the keyboard focus, which the
  // offscreen window never gets; the game's window counts as focused here (see Start).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  padDevice_ = SDL_JoystickAttachVirtualEx(&desc);
  if (padDevice_ < 0) return false;
  pad_ = SDL_JoystickOpen(padDevice_);
  if (!pad_) {
    // Detaches again when the device cannot be opened, so that PadPlugged stays false and a later
    // call can retry.
    SDL_JoystickDetachVirtual(padDevice_);
    padDevice_ = -1;
    return false;
  }
  return true;
}

// Closes the handle before detaching its device. Without a pad it returns at once, which lets the
// destructor call it in any case.
void GameHarness::PadUnplug() {
  if (padDevice_ < 0) return;
  SDL_JoystickClose(static_cast<SDL_Joystick*>(pad_));
  SDL_JoystickDetachVirtual(padDevice_);
  pad_ = nullptr;
  padDevice_ = -1;
}

void GameHarness::PadButton(int gpButton, bool down) {
  auto* pad = static_cast<SDL_Joystick*>(pad_);
  if (!pad) return;
  // The triggers are axes on an SDL controller, so a press is sent as full travel, 32767, and a
  // release as 0.
  if (gpButton == kGpShoulderLB || gpButton == kGpShoulderRB) {
    SDL_JoystickSetVirtualAxis(pad,
                               gpButton == kGpShoulderLB ? SDL_CONTROLLER_AXIS_TRIGGERLEFT
                                                         : SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                               down ? 32767 : 0);
    return;
  }
  const int button = SdlPadButton(gpButton);
  if (button != SDL_CONTROLLER_BUTTON_INVALID)
    SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
}

void GameHarness::PadAxis(int gpAxis, double value) {
  auto* pad = static_cast<SDL_Joystick*>(pad_);
  if (!pad) return;
  switch (gpAxis) {
    case kGpAxisLH:
      SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, AxisStep(value));
      break;
    case kGpAxisRH:
      SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, AxisStep(value));
      break;
    // The vertical axes read the controller's y, which grows downward, mirrored about -1/2.
    case kGpAxisLV:
      // Stores one step less than AxisStep gives: 0 becomes -1 and 0.5 becomes 16383. The
      // subtraction is done in int and limited before the cast, since -32768 - 1 would otherwise
      // wrap to 32767, the opposite end of the axis.
      SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY,
                                 int16_t(std::max(-32768, AxisStep(value) - 1)));
      break;
    case kGpAxisRV:
      SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY,
                                 int16_t(std::max(-32768, AxisStep(value) - 1)));
      break;
    default:
      break;
  }
}

int GameHarness::Room() const {
  const RValue room = kvc::Get(Global(), Code_Variable_Resolve("room"));
  return RValue_ToInt32(&room);
}

std::vector<CInstance*> GameHarness::Instances(int object) const {
  std::vector<CInstance*> out;
  CInstance* self = Global();
  CInstance* other = Global();
  // The loop helper holds references to self and other and sets self to the next instance on each
  // step, so the locals are what is collected. The result is a snapshot of pointers: an instance
  // destroyed in a later frame leaves its entry dangling.
  for (kvc::With w(self, other, RValue(double(object))); w.Next();) out.push_back(self);
  return out;
}

RValue GameHarness::Var(CInstance* inst, const char* name) const {
  return kvc::Get(inst ? inst : Global(), Code_Variable_Resolve(name));
}

void GameHarness::SetVar(CInstance* inst, const char* name, const RValue& value) {
  kvc::Set(inst ? inst : Global(), Code_Variable_Resolve(name), value);
}

RValue GameHarness::VarOf(int objectOrId, const char* name) const {
  RValue result;
  Variable_GetValueById(objectOrId, Code_Variable_Resolve(name), ARRAY_INDEX_NONE, &result);
  return result;
}

void GameHarness::GoToRoom(int room) {
  static kvc::Builtin roomGoto("room_goto");
  kvc::Call(roomGoto, Global(), Global(), double(room));
}

// The built-in takes the depth before the object and returns an id, which is then looked up to get
// the instance itself.
CInstance* GameHarness::Create(int32_t object, double x, double y) {
  static kvc::Builtin create("instance_create_depth");
  return Instance(kvc::Call(create, Global(), Global(), x, y, 0.0, double(object)));
}

CInstance* GameHarness::Instance(const RValue& id) {
  return InstanceIdMap_Find(RValue_ToInt32(&id));
}

RValue GameHarness::GetGlobal(const char* name) const {
  return kvc::Get(Global(), Code_Variable_Resolve(name));
}

void GameHarness::SetGlobal(const char* name, const RValue& value) {
  kvc::Set(Global(), Code_Variable_Resolve(name), value);
}

// The sizes are zeroed first, so each early return leaves 0 by 0 with an empty vector.
std::vector<uint32_t> GameHarness::ReadFrame(int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!drawing_) return {};
  std::vector<uint32_t> pixels = RendererTest::ReadBackBuffer();
  if (pixels.empty() || !g_GameWindow) return {};
  const int w = g_BackBufferWidth, h = g_BackBufferHeight;
  // Callers index the pixels by width and height, so a read-back whose length does not match the
  // back buffer's size is rejected.
  if (w <= 0 || h <= 0 || size_t(w) * size_t(h) != pixels.size()) return {};
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

namespace {

bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng reports an error by jumping back to this point with a nonzero value. That clears ok,
  // skips the writing and goes on to the clean-up below.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
      // Copies the words as bytes; with red in the low byte, a little-endian machine lays them out
      // as R, G, B, A, the order PNG expects.
      std::memcpy(row.data(), pixels.data() + size_t(y) * size_t(w), row.size());
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // The close comes first in the condition so that it happens even after a failure, and so that
  // data lost in the final flush counts as one.
  return std::fclose(f) == 0 && ok;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* w, int* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asks libpng to convert whatever the file holds to four 8-bit channels, so a golden saved as
  // plain RGB still compares word for word.
  image.format = PNG_FORMAT_RGBA;
  pixels->assign(size_t(image.width) * size_t(image.height), 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *w = int(image.width);
  *h = int(image.height);
  return true;
}

}  // namespace

bool GameHarness::SaveFrame(const std::string& path) {
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = ReadFrame(&w, &h);
  return !pixels.empty() && WritePng(path, pixels, w, h);
}

::testing::AssertionResult GameHarness::MatchesGolden(const std::string& name, int tolerance,
                                                      double share) {
  int w = 0, h = 0;
  const std::vector<uint32_t> frame = ReadFrame(&w, &h);
  if (frame.empty()) return ::testing::AssertionFailure() << "no presented frame to compare";
  const bool path = !name.empty() && name[0] == '/';
  const std::string golden =
      path ? name : std::string(KV_SOURCE_DIR) + "/tests/goldens/" + name + ".png";
  // Only the exact value "1" rewrites goldens; an empty variable or "0" leaves the comparison on.
  const char* update = std::getenv("KV_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    if (!WritePng(golden, frame, w, h))
      return ::testing::AssertionFailure() << "could not write " << golden;
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }
  // Named after the golden's stem alone, so "/a/b.png" is saved as b.png, and goldens of the same
  // stem in different folders share one file here.
  const std::string saved = std::string(KV_BINARY_DIR) + "/golden-failures/" +
                            std::filesystem::path(golden).stem().string() + ".png";
  auto fail = [&](const std::string& why) {
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
    const bool kept = WritePng(saved, frame, w, h);
    return ::testing::AssertionFailure()
           << why
           << (kept ? "; the frame is in " + saved : std::string("; the frame could not be saved"));
  };
  std::vector<uint32_t> expected;
  int ew = 0, eh = 0;
  if (!ReadPng(golden, &expected, &ew, &eh))
    return fail("no golden " + golden + " (KV_UPDATE_GOLDENS=1 writes it)");
  // Must come before the pixel loop, which uses one index for both images.
  if (ew != w || eh != h)
    return fail("the frame is " + std::to_string(w) + "x" + std::to_string(h) + ", the golden " +
                std::to_string(ew) + "x" + std::to_string(eh));
  size_t differing = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    // Leaves at the first channel that is too far off, so a pixel counts once. With a tolerance of
    // 8, values 100 and 108 match while 100 and 109 differ.
    for (int c = 0; c < 4; ++c) {
      const int a = int((frame[i] >> (8 * c)) & 0xFF), b = int((expected[i] >> (8 * c)) & 0xFF);
      if (std::abs(a - b) > tolerance) {
        ++differing;
        break;
      }
    }
  }
  // The frame is known not to be empty here, so the division is defined. At 1920 by 1080 a share
  // of 0.005 allows 10368 differing pixels; one more fails.
  const double got = double(differing) / double(frame.size());
  if (got > share)
    return fail(std::to_string(differing) + " of " + std::to_string(frame.size()) +
                " pixels differ from " + golden + " by more than " + std::to_string(tolerance));
  return ::testing::AssertionSuccess();
}

}  // namespace kvtest
