// Runs PHILTRONE inside the test process: the program's table of compiled functions on the
// data.win the build wrote beside the executable (its folder is the bundle, so f_main.vx
// is found), started so that preparing the game runs every global script.
//
// Without a device (scripts only):
//   kvtest::GameHarness game;
//   ASSERT_TRUE(game.Start());
//   RValue v = game.CallScript(kvl_Script_lerp2, 0.0, 10.0, 0.5);
//   RValue m = game.GetGlobal("lerp2");
//
// With window and renderer on SDL's offscreen driver, a virtual display, a fixed seed and
// scripted input (gpu-labelled tests):
//   kvtest::GameHarness game;
//   ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
//   game.GoToRoom(1);
//   game.Frame(2);
//   game.PointerTo(100, 50);
//   game.Click();                 // two frames: pressed in the first, released in the next
//   EXPECT_EQ(game.PlainTexts().size(), 1u);
//
// Input given before a Frame call reaches the window's queue as SDL events before that
// frame, so the frame's step sees it (mouse_x, keyboard_check_pressed, ...). A Tap or a
// Click spreads over two frames: down in the first, up in the second.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "assets/compiled_code.h"
#include "core/rvalue.h"
#include "vm/compiled.h"

namespace kvtest {

class RunnerHarness;
class DevicelessLibraryModules;

struct GameOptions {
  int displayWidth = 1920, displayHeight = 1080;  // the one virtual display
  bool drawing = true;    // window and renderer; false runs without a device
  uint32_t seed = 12345;  // what randomize seeds the generator with
  // The probes in front of the drawing, sound and debug-output built-ins (what a test reads
  // back of a frame); a benchmark of the game's own frame leaves them out.
  bool probes = true;
};

class GameHarness {
 public:
  GameHarness();
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // Before Start: runs `function` in place of the game's compiled function of that name
  // (an object event, a script, ...), so a test can give an object of the game an event
  // body of its own. False when the program has no function of that name.
  bool ReplaceCode(const char* name, TCompiledRoutine function);

  // Deviceless start: true when the game runs in its first room. The game file's fonts are
  // read (the font table needs no device); the font choice of draw_set_font is accepted
  // and changes nothing.
  bool Start();
  // Start with the options (drawing by default); true when the game runs in its first
  // room. The display, the seed and the probes stay in place until the harness goes.
  bool Start(const GameOptions& options);
  RunnerHarness& Runner() { return *runner_; }
  bool Running() const;

  // Runs n frames on the fake clock (paced at the room speed); the input queued for each
  // frame is delivered before it. Returns how many frames ran.
  int Frame(int n = 1);

  // ---- scripted input (needs a drawing start) ----
  // The pointer onto the window pixel that shows room pixel (x, y) while the camera is at
  // rest (mapped through the views as the last frame drew them).
  void PointerTo(double designX, double designY);
  // Mouse buttons by the game's numbers: 1 left, 2 right, 3 middle, 4 and 5 the side ones.
  void Press(int button = 1);
  void Release(int button = 1);
  void Click(int button = 1);
  // Keys by virtual-key code (vk_space 32, 'A' 65, vk_pageup 33, ...).
  void KeyDown(int vk);
  void KeyUp(int vk);
  void Tap(int vk);
  // A gamepad: an SDL virtual game controller, seen by the gamepad built-ins from the next
  // frame on (the first pad goes to slot 0). Buttons and axes by the game's constants
  // (gp_face1 32769 ... gp_axisrv 32788); an axis value in -1 .. 1 is stored as the
  // nearest 16-bit step. Changes apply at once (the built-ins read them at the next frame).
  bool PadPlug();
  void PadUnplug();
  bool PadPlugged() const { return padDevice_ >= 0; }
  void PadButton(int gpButton, bool down);
  void PadAxis(int gpAxis, double value);

  // ---- the game's state ----
  CInstance* Global() const { return kvc::Global(); }
  int Room() const;
  // The live instances of an object (its children included), in instance order.
  std::vector<CInstance*> Instances(int object) const;
  // A variable of an instance (the global object when null) by name.
  RValue Var(CInstance* inst, const char* name) const;
  void SetVar(CInstance* inst, const char* name, const RValue& value);
  // A variable of the first live instance of an object, or of the instance with that id.
  RValue VarOf(int objectOrId, const char* name) const;
  // room_goto: the change happens after the next frame's step.
  void GoToRoom(int room);

  // Calls a compiled script with the global object as self and other and a fresh result.
  template <typename... A>
  RValue CallScript(TCompiledRoutine function, const A&... args) {
    return kvc::CallDirect(function, Global(), Global(), args...);
  }
  // The same with an instance or struct of the test as self and other.
  template <typename... A>
  RValue CallScriptAs(CInstance* self, TCompiledRoutine function, const A&... args) {
    return kvc::CallDirect(function, self, self, args...);
  }
  // Calls a script through its global method value by name (as code that only knows the
  // script's variable would).
  template <typename... A>
  RValue CallScript(const char* name, CInstance* self, const A&... args) {
    return kvc::Invoke(self ? self : Global(), self ? self : Global(), GetGlobal(name), args...);
  }
  // A new instance of an object at (x, y), depth 0, through instance_create_depth.
  CInstance* Create(int32_t object, double x = 0, double y = 0);
  // The live instance an id names, or null.
  static CInstance* Instance(const RValue& id);

  // A global variable of the game by name.
  RValue GetGlobal(const char* name) const;
  void SetGlobal(const char* name, const RValue& value);

  // ---- probes: texts are cleared at the start of every frame ----
  struct PlainText {
    std::string text;
    double x, y;
    uint32_t colour;  // 24-bit, red in the low byte
    double alpha;
    int halign, valign;
  };
  const std::vector<PlainText>& PlainTexts() const { return plain_; }  // draw_text calls
  struct RichText {
    std::string text;
    double x, y;
  };
  const std::vector<RichText>& RichTexts() const { return rich_; }  // rich-text element draws
  // draw_sprite and draw_sprite_ext calls of the frame: what the screen shows of items.
  struct SpriteDraw {
    int sprite;
    double frame, x, y;
  };
  const std::vector<SpriteDraw>& SpriteDraws() const { return spriteDraws_; }
  // Sounds started (audio_play_sound) since the start or the last ClearSounds.
  struct SoundStart {
    int index;
    double priority;
    bool loop;
  };
  const std::vector<SoundStart>& Sounds() const { return sounds_; }
  void ClearSounds() { sounds_.clear(); }
  // The lines show_debug_message wrote since the start or the last ClearDebugLines.
  const std::vector<std::string>& DebugLines() const { return debugLines_; }
  void ClearDebugLines() { debugLines_.clear(); }

  // ---- the presented frame ----
  // RGBA words (red in the low byte), rows top first; empty without a drawing start.
  std::vector<uint32_t> ReadFrame(int* width, int* height);
  // Writes the presented frame as a PNG; false when there is none or it cannot be written.
  bool SaveFrame(const std::string& path);
  // Compares the presented frame with tests/goldens/<name>.png: a pixel differs when a
  // channel is off by more than `tolerance`; the check fails when more than `share` of the
  // pixels differ (or the sizes differ). A failure saves the frame beside the build's
  // test output (golden-failures/ in the build folder) and names it. KV_UPDATE_GOLDENS=1
  // rewrites the golden instead. A name that starts with '/' is the golden's own path.
  ::testing::AssertionResult MatchesGolden(const std::string& name, int tolerance = 8,
                                           double share = 0.005);

  // Used by the probe hooks.
  static GameHarness* Current();
  void NotePlainText(PlainText text) { plain_.push_back(std::move(text)); }
  void NoteRichText(RichText text) { rich_.push_back(std::move(text)); }
  void NoteSprite(SpriteDraw draw) { spriteDraws_.push_back(draw); }
  void NoteSound(SoundStart sound) { sounds_.push_back(sound); }
  void NoteDebugLine(std::string line) { debugLines_.push_back(std::move(line)); }

 private:
  struct PendingEvent {
    enum Kind { kPointer, kButton, kKey } kind;
    double x = 0, y = 0;  // kPointer: design pixel
    int code = 0;         // kButton: game button; kKey: virtual key
    bool down = false;
  };
  void Queue(int frame, const PendingEvent& event);
  void DeliverQueued();
  void InstallProbes();
  void RemoveProbes();
  bool WindowPixelFor(double designX, double designY, int* wx, int* wy) const;

  std::unique_ptr<DevicelessLibraryModules> modules_;
  std::vector<CompiledFunctionEntry> code_;  // the program's table, as this harness runs it
  std::unique_ptr<RunnerHarness> runner_;
  GameOptions options_;
  bool drawing_ = false;
  bool probes_ = false;
  std::vector<PlainText> plain_;
  std::vector<RichText> rich_;
  std::vector<SpriteDraw> spriteDraws_;
  std::vector<SoundStart> sounds_;
  std::vector<std::string> debugLines_;
  // Input for the coming frames: [0] before the next frame, [1] before the one after.
  std::deque<std::vector<PendingEvent>> pending_;
  int pointerX_ = 0, pointerY_ = 0;  // window pixels
  int padDevice_ = -1;
  void* pad_ = nullptr;         // SDL_Joystick*
  std::string savedDirectory_;  // the working folder before Start
  struct DisplayOverride;
  std::unique_ptr<DisplayOverride> display_;
};

}  // namespace kvtest
