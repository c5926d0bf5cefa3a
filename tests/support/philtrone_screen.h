// The brewing room as a quiet stage for tests of the game's boxes and pop-ups: the game
// started with drawing, the brewing manager's own events replaced by empty ones (so the
// room's manager only holds the variables a test sets and reads), the GUI layer at the
// design size.
#pragma once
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

}  // namespace kvtest
