// The brewing screen in a running game, for the brewing manager's tests: the game started
// on the harness, moved to the brewing room, with helpers to read and set the manager's
// variables, lay blocks into the cauldron and read the game's log lines.
//
//   class PhiltroneBookHandling : public kvtest::BrewScreen {};
//   TEST_F(PhiltroneBookHandling, ...) { Enter(); CloseIntro(); ClickAt(450, 30); ... }
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "support/game_harness.h"
#include "support/philtrone_screen.h"

namespace kvtest {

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
  // Hides the room's background layer: the room's colour, black, shows instead.
  void HideBackground();
  // The frame presented last, read in design pixels (the room must show black in its top
  // row, as it does behind a hidden background).
  void ReadFrame();
  // The design pixel (x, y) of the frame read last is within `tolerance` of (r, g, b).
  ::testing::AssertionResult Shows(double x, double y, double r, double g, double b,
                                   double tolerance = 1) const;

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

  int Count(int object) const;
  void DestroyAll(int object);

  GameHarness game;
  DesignFrame frame{game, 0};

 private:
  CInstance* manager_ = nullptr;
};

}  // namespace kvtest
