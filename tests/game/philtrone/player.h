// A scripted player of PHILTRONE on the game harness. It plays as a reader of the game
// would: it reads the speeches and the book on the screen, looks at what the decanter shows
// and at the cauldron, and clicks. Of the answer it knows only what a reader concludes from
// a symptom (which poison a speech's marked words point to); the cure, its recipe and what
// each ingredient yields it reads from what the game draws.
//
//   Player player(game);
//   player.WatchSplash();
//   player.StartFromTitle();
//   player.CloseSpeech();              // the introduction
//   ...
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/game_harness.h"

namespace philtrone_play {

// Item ids as the cauldron holds them; kEmpty for an empty cell.
inline constexpr int kEmpty = -1;

// The cauldron as the player sees it: cell (column, row) at [column * 4 + row], row 0 at
// the top.
struct Cauldron {
  std::array<int, 16> cells;
  Cauldron() { cells.fill(kEmpty); }
  int& At(int column, int row) { return cells[size_t(column * 4 + row)]; }
  int At(int column, int row) const { return cells[size_t(column * 4 + row)]; }
  bool operator==(const Cauldron& o) const { return cells == o.cells; }
};

// One stir: the 2 x 2 block whose top-left cell is (column, row), turned clockwise.
struct Stir {
  int column, row;
};

// The cauldron after a stir of a 2 x 2 block, once its items have come to rest and fallen.
Cauldron AfterStir(const Cauldron& cauldron, Stir stir);
// Columns packed downwards, keeping their order.
Cauldron Packed(const Cauldron& cauldron);
// The block at `stir` is full and holds exactly the items of `items` (in any order).
bool BlockHolds(const Cauldron& cauldron, Stir stir, std::vector<int> items);
// The shortest series of stirs after which some block holds `items`; empty when one already
// does. False when none is found within the search's bounds.
bool PlanStirs(const Cauldron& cauldron, const std::vector<int>& items, std::vector<Stir>* plan);

class Player {
 public:
  explicit Player(kvtest::GameHarness& game) : game_(game) {}

  // ---- the way in ----
  // Runs the splash until the title room shows; the frames it took.
  int WatchSplash();
  // Space pressed and released on the title; runs until the brewing room runs. The frames.
  int StartFromTitle();

  // ---- the speech box ----
  bool SpeechOpen() const;
  // Clicks through the open speech box page by page, reading each page; the pages read.
  std::vector<std::string> CloseSpeech();

  // ---- the book ----
  // One click on the book's right or left page-turn edge.
  void TurnPage(bool forward);
  // Turns forward until the left-hand page is `page`.
  void TurnTo(int page);
  // Drags the book so that only its top strip shows at the bottom of the screen, or back up
  // into view.
  void PutBookAside();
  void BringBookUp();
  // The texts of the two pages drawn in the last frame (left, right); empty when not drawn.
  std::pair<std::string, std::string> DrawnSpread() const;

  // ---- the brew ----
  // A click on the timer.
  void StartTimer();
  // Reads the symptom speech now open, closes it, and concludes which poison it was.
  std::string ReadSymptoms();
  // The cure of the poison, read from pages 8 and 9, and the recipes, read from pages 11 and
  // 12: brings the book up, turns and reads, puts the book aside again.
  bool ReadBook(const std::string& poison);
  const std::string& Cure() const { return cure_; }
  // The essences the cure is stirred from, as page 12's icon row shows them.
  const std::vector<int>& CureRecipe() const { return cureRecipe_; }
  // Puts each ingredient of the storage into the decanter once and reads the essences it
  // shows, then throws it away. Ingredient -> essences in the order drawn.
  const std::map<int, std::vector<int>>& LearnYields();
  // Brews the cure: pours what the recipe needs, stirs and mixes until the cure is in the
  // cauldron and the pop-up asks. False when it cannot find a way.
  bool BrewCure();
  // Answers the pop-up.
  void Answer(bool yes);

  // Called after each spread the book is read at, with its left-hand page, while it is
  // still drawn.
  std::function<void(int)> onSpread;

  // ---- what the player saw ----
  const std::string& Poison() const { return poison_; }
  int Brewed() const { return brewed_; }  // the item the last mix made
  int Moves() const { return moves_; }
  int Mixes() const { return mixes_; }
  // Stirs after which the cauldron came to rest otherwise than the plan's rule foretold.
  int Mispredicted() const { return mispredicted_; }

  // ---- probes of the screen state ----
  Cauldron ReadCauldron() const;
  double Manager(const char* name) const;

  // Runs frames until nothing in the cauldron moves and the queue is empty; false when that
  // did not happen within `limit` frames.
  bool WaitForRest(int limit = 300);

 private:
  void ClickAt(double x, double y);
  void Drag(double fromX, double fromY, double toX, double toY);
  // The centre of the 2 x 2 block whose top-left cell is given, in room pixels.
  void PointAtBlock(Stir stir);
  void Away();
  bool Pour(int ingredient);
  bool PutInDecanter(int ingredient);
  void ChooseIngredient(int ingredient);
  bool MakeItem(const std::vector<int>& items);
  bool StirOnce(Stir stir, bool mixing);
  bool MixAt(Stir stir);
  std::vector<int> RecipeOf(const std::string& line, const std::string& page) const;
  bool PlanPours(const std::vector<int>& need, int freeCells, std::vector<int>* pours) const;

  kvtest::GameHarness& game_;
  std::string poison_, cure_;
  std::vector<int> cureRecipe_;
  std::map<int, std::vector<int>> essenceRecipes_;  // essence id -> the items stirred into it
  std::map<int, std::vector<int>> yields_;
  int brewed_ = kEmpty;
  int moves_ = 0, mixes_ = 0, mispredicted_ = 0;
  std::string pages_[13];  // the book's pages as read
};

}  // namespace philtrone_play
