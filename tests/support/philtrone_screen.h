// The game's screens in tests, on top of the game harness. Starting: the game run into the
// splash room, or the brewing room as a quiet stage (the manager's events replaced) for
// the boxes and pop-ups. The game's state: built-ins called as game code calls them,
// variables as numbers, instances counted and destroyed. Frames: read back whole (Image)
// or in design pixels (DesignFrame), and compared as blends. And the brewing screen as a
// fixture with its manager live (BrewScreen):
//
//   class PhiltroneBookHandling : public kvtest::BrewScreen {};
//   TEST_F(PhiltroneBookHandling, ...) { Enter(); CloseIntro(); ClickAt(450, 30); ... }
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/rvalue.h"
#include "support/game_harness.h"

namespace kvtest {

// ---- starting ----
// Starts the game on the harness with the options and runs it into the splash room.
bool StartGame(GameHarness& game, const GameOptions& options = GameOptions());

inline constexpr int kPhiltroneBrewRoom = 1;

// Call before game.Start: replaces every event the brewing manager may have.
void QuietBrewManager(GameHarness& game);
// Starts the game (after QuietBrewManager), enters the brewing room and sizes the GUI layer
// 480 x 270; true when the room is running.
bool StartInBrewRoom(GameHarness& game);
// True when the rich-text element class has its draw method (StartInBrewRoom checks it;
// nothing stands in for a missing one).
bool RichTextDraws();
// The room's manager (made when the room has none), with tutorial_0 and timer_pause 0 and
// antidode_ready noone.
CInstance* BrewManager(GameHarness& game);
// Hides the running room's background layer: the room's colour shows instead (black in
// the brewing room).
void HideBackground();

// ---- the game's state ----
// A built-in by name with the global object as self; its answer as a number.
double CallNumber(const char* name, std::vector<RValue> args = {});
// An instance variable or a global as a number.
double VarNumber(const GameHarness& game, CInstance* inst, const char* name);
double GlobalNumber(const GameHarness& game, const char* name);
// The first live instance of an object, or null.
CInstance* First(const GameHarness& game, int object);
// How many live instances an object has; every one of them destroyed.
int Count(const GameHarness& game, int object);
void DestroyAll(const GameHarness& game, int object);

// ---- frames ----
// A read-back frame, RGBA rows top first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
Image Capture(GameHarness& game);
// One channel (0 red, 8 green, 16 blue) of a pixel.
inline int Channel(uint32_t pixel, int shift) {
  return int((pixel >> shift) & 0xFF);
}

// Pixels the frame drew (alpha above 0); the others are left out of BlendError.
int DrawnPixels(const Image& image);

// The largest difference, over every pixel and colour channel, between `after` and
// `before` blended toward `toward` by `share`: toward(c) * share + before * (1 - share).
// With `full` the blend goes toward each pixel's own value there instead. Rows above
// `firstRow` are left out.
int BlendError(const Image& before, const Image& after, double share, const Image* full,
               uint32_t toward = 0, int firstRow = 0);

// The presented frame read in design pixels: the room must have been drawn flat in
// `flatColour` (24-bit, red in the low byte), so that the top row tells how many window
// pixels one design pixel spans.
class DesignFrame {
 public:
  DesignFrame(GameHarness& game, uint32_t flatColour) : game_(game), flat_(flatColour) {}
  // Measures the scale on the frame presented last; false when the top row does not start
  // with a whole number of flat design rows.
  bool Calibrate();
  // Reads the frame presented last.
  void Read();
  // The middle of design pixel (x, y), RGBA with red in the low byte; 0 outside.
  uint32_t At(double x, double y) const;
  // Design pixel (x, y) is within `tolerance` of (r, g, b) in every channel.
  ::testing::AssertionResult Shows(double x, double y, double r, double g, double b,
                                   double tolerance = 1) const;
  double Scale() const { return scale_; }

 private:
  GameHarness& game_;
  uint32_t flat_;
  double scale_ = 1;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

// ---- the brewing screen with its manager live ----
class BrewScreen : public ::testing::Test {
 protected:
  // Starts the game (with window and renderer when `drawing`, which scripted input needs)
  // with the log on and the debug manager gone (it would turn the log off in a release
  // build), sets version_release, then goes to the brewing room and runs the frames that
  // get it there, so that the manager's create event has run.
  void Enter(bool release = true, bool drawing = true);
  // Closes the introduction as its last page would: the speech boxes go, tutorial_0 is 1.
  void CloseIntro();
  // While held, the manager's step event does nothing, so that the state a test sets
  // stays as it is for the drawing (the begin step still runs).
  void HoldStep(bool hold);
  // The frame presented last, read into `frame` in design pixels (the room must show
  // black in its top row, as it does behind a hidden background).
  void ReadFrame();

  CInstance* Manager() const { return manager_; }
  RValue V(const char* name) const;
  double N(const char* name) const;
  void Set(const char* name, const RValue& value);

  // n frames with the pointer at (x, y) in room pixels.
  void Frames(int n);
  void PointerTo(double x, double y);
  // A press in one frame and the release in the next, at (x, y): two frames.
  void ClickAt(double x, double y);

  // The cauldron cell's value (an instance id or noone).
  RValue Cell(int column, int row) const;
  void SetCell(int column, int row, const RValue& value);
  // A block of that ingredient at rest in the cell; its id.
  RValue Block(int column, int row, int64_t ingredient);
  // The ingredient of the block in the cell; -1 for an empty one.
  double IngredientAt(int column, int row) const;
  // Fills the cauldron from a picture, row 0 first: '.' empty, otherwise the item id as
  // letters a=7 (red) b=8 c=9 d=10 e=11 f=12, digits 0-5 raw ingredients.
  void Fill(const std::vector<std::string>& rows);
  std::vector<double> Queue() const;
  void QueueAdd(int64_t item);

  // The log lines since the last ClearLogs, oldest first.
  std::vector<std::string> Logs() const;
  void ClearLogs();
  // The sound indices started since the last ClearSounds, with their priorities.
  std::vector<std::pair<int, double>> Sounds() const;
  void ClearSounds();

  int Count(int object) const { return kvtest::Count(game, object); }
  void DestroyAll(int object) { kvtest::DestroyAll(game, object); }

  GameHarness game;
  DesignFrame frame{game, 0};

 private:
  CInstance* manager_ = nullptr;
};

}  // namespace kvtest
