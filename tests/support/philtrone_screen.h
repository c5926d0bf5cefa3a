// The brewing room as a quiet stage for tests of the game's boxes and pop-ups: the game
// started with drawing, the brewing manager's own events replaced by empty ones (so the
// room's manager only holds the variables a test sets and reads), the GUI layer at the
// design size.
#pragma once
#include <cstdint>
#include <vector>

#include "support/game_harness.h"

namespace kvtest {

inline constexpr int kPhiltroneBrewRoom = 1;

// Call before game.Start: replaces every event the brewing manager may have.
void QuietBrewManager(GameHarness& game);
// Starts the game (after QuietBrewManager), enters the brewing room and sizes the GUI layer
// 480 x 270; true when the room is running.
bool StartInBrewRoom(GameHarness& game);
// True when the rich-text element draws by itself; otherwise StartInBrewRoom gave every
// element a stand-in draw method that only reports its text and position to the
// rich-text probe, so that the game's GUI events run while the library's drawing is not
// there yet.
bool RichTextDraws();
// The room's manager (made when the room has none), with tutorial_0 and timer_pause 0 and
// antidode_ready noone.
CInstance* BrewManager(GameHarness& game);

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
  double Scale() const { return scale_; }

 private:
  GameHarness& game_;
  uint32_t flat_;
  double scale_ = 1;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace kvtest
