/*
 * Plays the game as a person would, with pointer, clicks and drags, and decides what to do from
 * the texts and sprites drawn and from the game's own variables. The speech gives the poison, the
 * book turns the poison into a cure and its recipe, the decanter shows what each ingredient
 * yields, and BrewCure pours and stirs until the cure is mixed. Each stage leaves its result in
 * members that the next one reads, so ReadBook must succeed before BrewCure can. Free functions
 * model the four by four cauldron apart from the game, which lets stirs be planned by search and
 * then checked against what really happened.
 */
#include "player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "vm/compiled.h"

namespace philtrone_play {

namespace {

using philtrone::kNoone;

constexpr int kBrewRoom = 1, kTitleRoom = 3;
constexpr int kVkSpace = 32;
// Where the game draws what the player reads: the speech box's page, and the essences the
// decanter shows (sprite 6, one frame per essence, frame = essence - 7).
constexpr double kSpeechTextX = 152, kSpeechTextY = 216;
constexpr double kSpeechClickX = 240, kSpeechClickY = 235;
constexpr int kEssenceSprite = 6;
constexpr double kTimerX = 240, kTimerY = 32;
constexpr double kAwayX = 460, kAwayY = 20;           // over nothing
constexpr double kYesX = 240 - 32, kYesY = 135 + 32;  // the pop-up's yes button

// What a reader of the book concludes from a symptom: the marked words of each speech name
// a symptom that the book lists under one poison.
const struct {
  // Compared with the whole marked text, so spelling and punctuation must match the speech
  // exactly.
  const char* words;
  const char* poison;
} kSymptoms[] = {
    {"stomach feels all messed up", "Venomnomnom"},   {"Prrr", "Venomnomnom"},
    {"stomach feels so bad", "Queen's Water"},        {"throw up", "Queen's Water"},
    {"doesn't taste like anything", "Silent Taster"}, {".........", "Silent Taster"},
    {"feel like a million gold coins", "Povertea"},   {"fancy gold mortars", "Povertea"},
};

// The colours a reader sees in the book's icons, frame by frame.
const char* const kIconColours[6] = {"red", "yellow", "blue", "purple", "green", "orange"};

double Real(const RValue& v) {
  return RValue_ToReal(&v);
}

// The texts between an opening tag and the next "[/color]".
std::vector<std::string> Marked(const std::string& text, const std::string& tag) {
  std::vector<std::string> out;
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
    at += tag.size();
    const size_t end = text.find("[/color]", at);
    // A tag that is never closed ends the scan, and its text is dropped.
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char can
  // hold.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps empty lines: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The icon frames of a row of "[s_Book_icons,n]" tags.
std::vector<int> Icons(const std::string& line) {
  std::vector<int> out;
  const std::string tag = "[s_Book_icons,";
  for (size_t at = line.find(tag); at != std::string::npos; at = line.find(tag, at)) {
    at += tag.size();
    // atoi stops at the closing bracket, so "[s_Book_icons,3]" gives 3.
    out.push_back(std::atoi(line.c_str() + at));
  }
  return out;
}

// A Stir names the upper left cell of a two by two block, so column and row must lie in 0 to 2.
bool Full(const Cauldron& c, Stir s) {
  return c.At(s.column, s.row) != kEmpty && c.At(s.column + 1, s.row) != kEmpty &&
         c.At(s.column, s.row + 1) != kEmpty && c.At(s.column + 1, s.row + 1) != kEmpty;
}

int Count(const Cauldron& c) {
  return int(std::count_if(c.cells.begin(), c.cells.end(), [](int v) { return v != kEmpty; }));
}

// One byte per cell, so two cauldrons share a key only if all sixteen cells are equal, provided
// that each value plus 2 fits in a char.
std::string Key(const Cauldron& c) {
  std::string k(16, '\0');
  for (size_t i = 0; i < 16; ++i) k[i] = char(c.cells[i] + 2);
  return k;
}

// The items of `have` that `need` still lacks, as a multiset difference.
std::vector<int> Missing(std::vector<int> need, std::vector<int> have) {
  std::vector<int> out;
  std::sort(need.begin(), need.end());
  std::sort(have.begin(), have.end());
  // Both lists must be sorted for this. Duplicates count one by one: need 7, 7, 9 and have 7, 8
  // leaves 7, 9.
  std::set_difference(need.begin(), need.end(), have.begin(), have.end(), std::back_inserter(out));
  return out;
}

}  // namespace

// Lets the items of each column fall to the bottom without changing their order: from the top,
// empty, 8, empty, 9 becomes empty, empty, 8, 9.
Cauldron Packed(const Cauldron& cauldron) {
  Cauldron out;
  for (int c = 0; c < 4; ++c) {
    int row = 3;
    for (int r = 3; r >= 0; --r)
      if (cauldron.At(c, r) != kEmpty) out.At(c, row--) = cauldron.At(c, r);
  }
  return out;
}

// Turns the block a quarter clockwise, then lets items fall. A block with 1 2 above 3 4 becomes 3
// 1 above 4 2. Falling matters when the block has empty cells, since the turn can leave an item
// above a gap.
Cauldron AfterStir(const Cauldron& cauldron, Stir s) {
  Cauldron out = cauldron;
  const int tl = cauldron.At(s.column, s.row), tr = cauldron.At(s.column + 1, s.row);
  const int bl = cauldron.At(s.column, s.row + 1), br = cauldron.At(s.column + 1, s.row + 1);
  out.At(s.column + 1, s.row) = tl;
  out.At(s.column + 1, s.row + 1) = tr;
  out.At(s.column, s.row + 1) = br;
  out.At(s.column, s.row) = bl;
  return Packed(out);
}

// The arrangement inside the block does not matter, but duplicates do; a block with an empty cell
// never matches.
bool BlockHolds(const Cauldron& c, Stir s, std::vector<int> items) {
  if (!Full(c, s) || items.size() != 4) return false;
  std::vector<int> block = {c.At(s.column, s.row), c.At(s.column + 1, s.row),
                            c.At(s.column, s.row + 1), c.At(s.column + 1, s.row + 1)};
  std::sort(block.begin(), block.end());
  std::sort(items.begin(), items.end());
  return block == items;
}

// Finds a shortest series of stirs that brings the four items together in some block. True with an
// empty plan means they already are; false means that the search ran out of new states or reached
// its size limit.
bool PlanStirs(const Cauldron& start, const std::vector<int>& items, std::vector<Stir>* plan) {
  plan->clear();
  auto goal = [&](const Cauldron& c) {
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y)
        if (BlockHolds(c, {x, y}, items)) return true;
    return false;
  };
  if (goal(start)) return true;
  // Breadth first over the nine blocks' turns; each state remembers how it was reached.
  struct Node {
    Cauldron state;
    int parent;
    Stir stir;
  };
  std::vector<Node> nodes{{start, -1, {0, 0}}};
  std::unordered_map<std::string, int> seen{{Key(start), 0}};
  constexpr size_t kMaxNodes = 400000;
  for (size_t head = 0; head < nodes.size() && nodes.size() < kMaxNodes; ++head) {
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) {
        const Stir s{x, y};
        // The state is reached by index each time, because push_back below may move the nodes and
        // would leave a held reference dangling.
        const Cauldron next = AfterStir(nodes[head].state, s);
        // A state seen before is skipped. Its first visit came by a path at least as short, so
        // nothing is lost.
        if (!seen.emplace(Key(next), int(nodes.size())).second) continue;
        nodes.push_back({next, int(head), s});
        if (!goal(next)) continue;
        // Walks the parents back to the start, whose parent of -1 ends the loop, and so collects
        // the stirs last to first.
        for (int n = int(nodes.size()) - 1; nodes[size_t(n)].parent >= 0;
             n = nodes[size_t(n)].parent)
          plan->push_back(nodes[size_t(n)].stir);
        std::reverse(plan->begin(), plan->end());
        return true;
      }
  }
  return false;
}

// ---- the way in ----

int Player::WatchSplash() {
  // Returns the frames spent, also when the limit of 400 ends the wait, so a caller has to check
  // the room itself.
  int frames = 0;
  while (game_.Room() != kTitleRoom && frames < 400) frames += game_.Frame(1);
  return frames;
}

int Player::StartFromTitle() {
  game_.Tap(kVkSpace);
  int frames = 0;
  // The room can be current before its manager exists, and the manager's variables are needed for
  // everything after, so both are awaited.
  while ((game_.Room() != kBrewRoom || game_.Instances(philtrone::kBrewManager).empty()) &&
         frames < 30)
    frames += game_.Frame(1);
  frames += game_.Frame(1);
  return frames;
}

// ---- input ----

void Player::ClickAt(double x, double y) {
  game_.PointerTo(x, y);
  game_.Click();
  // A click is pressed in one step and released in the next, so both frames are needed to complete
  // it.
  game_.Frame(2);
}

// Each stage gets its own frame, so the game sees the press at the start, the move with the button
// held and the release at the end point.
void Player::Drag(double fromX, double fromY, double toX, double toY) {
  game_.PointerTo(fromX, fromY);
  game_.Press();
  game_.Frame(1);
  game_.PointerTo(toX, toY);
  game_.Frame(1);
  game_.Release();
  game_.Frame(1);
}

void Player::Away() {
  game_.PointerTo(kAwayX, kAwayY);
  game_.Frame(1);
}

double Player::Manager(const char* name) const {
  return Real(game_.VarOf(philtrone::kBrewManager, name));
}

// ---- the speech box ----

bool Player::SpeechOpen() const {
  return !game_.Instances(philtrone::kSpeech).empty();
}

// Clicks through the box for at most twelve rounds and collects its pages. Only text at the exact
// page position counts, and a page still showing after a click is not added twice.
std::vector<std::string> Player::CloseSpeech() {
  std::vector<std::string> pages;
  game_.PointerTo(kSpeechClickX, kSpeechClickY);
  for (int guard = 0; guard < 12 && SpeechOpen(); ++guard) {
    game_.Frame(1);
    for (const auto& t : game_.RichTexts())
      if (t.x == kSpeechTextX && t.y == kSpeechTextY && (pages.empty() || pages.back() != t.text))
        pages.push_back(t.text);
    game_.Click();
    game_.Frame(2);
  }
  return pages;
}

// ---- the book ----

void Player::TurnPage(bool forward) {
  const double bx = Manager("book_x"), by = Manager("book_y");
  const double w = Manager("book_w"), h = Manager("book_h");
  // Only the part of the book on the screen can be clicked. With the top at -20 and a height of
  // 200, the visible part runs from 0 to 180 and the click goes to 90.
  const double top = std::max(by, 0.0), bottom = std::min(by + h, 269.0);
  const double y = std::floor((top + bottom) / 2);
  ClickAt(forward ? bx + w - 16 : bx + 16, y);
  Away();
}

// Turns forward only, so a book already at or past the page stays as it is.
void Player::TurnTo(int page) {
  for (int guard = 0; guard < 6 && Manager("book_page") < page; ++guard) TurnPage(true);
}

void Player::PutBookAside() {
  // Held by its middle band, the book follows the pointer; the pointer stays on the screen,
  // so a long way takes more than one drag.
  for (int guard = 0; guard < 4 && Manager("book_y") < 250; ++guard) {
    const double bx = Manager("book_x"), by = Manager("book_y");
    const double grabY = std::max(by + 8, 8.0);
    // Aims to bring the book's top to 254. From 16, the grab at 24 is dragged to 262; from -10,
    // the grab at 8 would need 272, so it stops at 269 and the top ends at 251, still past the 250
    // that ends the loop.
    Drag(bx + 208, grabY, bx + 208, std::min(269.0, grabY + (254 - by)));
  }
  Away();
}

void Player::BringBookUp() {
  for (int guard = 0; guard < 4 && Manager("book_y") > 20; ++guard) {
    const double bx = Manager("book_x"), by = Manager("book_y");
    const double grabY = std::min(by + 8, 262.0);
    // The same in reverse, aiming for a top of 16: from 254, the grab at 262 is dragged to 24.
    Drag(bx + 208, grabY, bx + 208, std::max(0.0, grabY - (by - 16)));
  }
  Away();
}

// Tells the two pages apart by where their text was drawn in the latest frame. For a book 400 wide
// at x 40, the left text starts at 72 and the right at 264. A page not drawn comes back empty.
std::pair<std::string, std::string> Player::DrawnSpread() const {
  const double bx = Manager("book_x"), by = Manager("book_y"), w = Manager("book_w");
  std::pair<std::string, std::string> out;
  for (const auto& t : game_.RichTexts()) {
    if (std::fabs(t.y - (by + 32)) > 0.5) continue;
    if (std::fabs(t.x - (bx + 32)) <= 0.5) out.first = t.text;
    if (std::fabs(t.x - (bx + w / 2 + 24)) <= 0.5) out.second = t.text;
  }
  return out;
}

// ---- the brew ----

void Player::StartTimer() {
  ClickAt(kTimerX, kTimerY);
  Away();
}

// Closes the speech while reading it and gives each recognised symptom as a vote for its poison.
// The result is empty if no symptom was recognised.
std::string Player::ReadSymptoms() {
  std::map<std::string, int> votes;
  for (const std::string& page : CloseSpeech())
    for (const std::string& words : Marked(page, "[c_teal]"))
      for (const auto& s : kSymptoms)
        if (words == s.words) ++votes[s.poison];
  poison_.clear();
  int best = 0;
  // The map is ordered by name and the comparison is strict, so a tie goes to the name that sorts
  // first.
  for (const auto& [name, n] : votes)
    if (n > best) best = n, poison_ = name;
  return poison_;
}

// Reads pages 7 to 12 as three spreads, puts the book aside, and then works only on the stored
// texts. It succeeds only if a cure was found for the poison and its recipe has four items.
bool Player::ReadBook(const std::string& poison) {
  BringBookUp();
  for (int page : {7, 9, 11}) {
    TurnTo(page);
    game_.Frame(1);
    const auto spread = DrawnSpread();
    const int left = int(Manager("book_page"));
    // The right page is stored under left + 1, so left may not pass 11.
    if (left < 1 || left > 11) return false;
    pages_[left] = spread.first;
    pages_[left + 1] = spread.second;
    if (onSpread) onSpread(left);
  }
  PutBookAside();
  // The cure: the first orange words after the poison's heading.
  cure_.clear();
  for (int p : {8, 9}) {
    const std::string& text = pages_[p];
    const size_t at = text.find("[c_black]" + poison + "[/color]");
    if (at == std::string::npos) continue;
    // Cutting the text at the heading keeps cures listed above it, under other poisons, from being
    // taken.
    const auto cures = Marked(text.substr(at), "[c_orange]");
    if (!cures.empty()) cure_ = cures.front();
  }
  if (cure_.empty()) return false;
  cureRecipe_ = RecipeOf(cure_, pages_[12]);
  // The essences that are themselves stirred: their rows on page 11, under their colour.
  essenceRecipes_.clear();
  for (int frame = 0; frame < 6; ++frame) {
    // Frame 0 gives "red essence", whose recipe is stored under essence 7. Colours without a row
    // on the page get no entry, which later marks them as essences to be poured.
    std::string name = std::string(kIconColours[frame]) + " essence";
    const std::vector<int> recipe = RecipeOf(name, pages_[11]);
    if (!recipe.empty()) essenceRecipes_[frame + 7] = recipe;
  }
  return cureRecipe_.size() == 4;
}

// A recipe is the icon row directly below a line that equals the name, ignoring case, so the last
// line cannot be a heading. Icons 0 and 2 give essences 7 and 9; an unknown name gives an empty
// list.
std::vector<int> Player::RecipeOf(const std::string& name, const std::string& page) const {
  const std::vector<std::string> lines = Lines(page);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (Lower(lines[i]) != Lower(name)) continue;
    std::vector<int> items = Icons(lines[i + 1]);
    for (int& v : items) v += 7;  // icon frame n shows essence n + 7
    return items;
  }
  return {};
}

// Uses only the right arrow, so a lower ingredient is reached by going round. It may give up after
// six clicks; PutInDecanter notices that from what lands in the decanter.
void Player::ChooseIngredient(int ingredient) {
  const double px = Manager("picker_x"), py = Manager("picker_y");
  for (int guard = 0; guard < 6 && int(Manager("picker_ingredient")) != ingredient; ++guard)
    ClickAt(px + 32 + 16, py + 16);  // the right arrow
}

bool Player::PutInDecanter(int ingredient) {
  // The value 20 is required before anything is put in, and it is what Pour expects to see again
  // once the decanter has been emptied.
  if (Manager("decanter_ingredient") != 20) return false;
  ChooseIngredient(ingredient);
  const double px = Manager("picker_x"), py = Manager("picker_y");
  const double dx = Manager("decanter_x"), dy = Manager("decanter_y");
  Drag(px + 16, py + 16, dx + 16, dy + 16);
  game_.Frame(1);
  return Manager("decanter_ingredient") == ingredient;
}

// Tries each of the six ingredients in the decanter, notes the essences drawn beside it, and
// throws the content away so that the next one can go in. An ingredient that does not reach the
// decanter is skipped.
const std::map<int, std::vector<int>>& Player::LearnYields() {
  const double dx = Manager("decanter_x"), dy = Manager("decanter_y");
  const double tx = Manager("trash_x"), ty = Manager("trash_y");
  for (int ingredient = 0; ingredient < 6; ++ingredient) {
    if (!PutInDecanter(ingredient)) continue;
    game_.Frame(1);
    // The essences are drawn in two columns right of the decanter, row by row.
    std::vector<std::pair<std::pair<double, double>, int>> shown;
    for (const auto& d : game_.SpriteDraws())
      if (d.sprite == kEssenceSprite && d.x >= dx + 32 && d.x <= dx + 96 && d.y >= dy &&
          d.y < dy + 96)
        shown.push_back({{d.y, d.x}, int(std::lround(d.frame)) + 7});
    // Pairs compare y before x, so this restores reading order: upper row first, left to right.
    std::sort(shown.begin(), shown.end());
    std::vector<int>& yield = yields_[ingredient];
    yield.clear();
    for (const auto& s : shown) yield.push_back(s.second);
    Drag(dx + 16, dy + 16, tx + 16, ty + 16);  // into the trash
  }
  Away();
  return yields_;
}

// Clicks 48 pixels below the decanter's top and counts as done only if the decanter is empty
// afterwards.
bool Player::Pour(int ingredient) {
  if (!PutInDecanter(ingredient)) return false;
  const double dx = Manager("decanter_x"), dy = Manager("decanter_y");
  ClickAt(dx + 16, dy + 32 + 16);
  Away();
  return Manager("decanter_ingredient") == 20;
}

bool Player::PlanPours(const std::vector<int>& need, int freeCells, std::vector<int>* pours) const {
  // The fewest essences, then the fewest pours, among up to three ingredients.
  pours->clear();
  if (need.empty()) return true;
  int best = 1 << 30;
  std::vector<int> choice;
  std::vector<int> current;
  std::function<void(int)> search = [&](int from) {
    std::vector<int> got;
    for (int i : current) got.insert(got.end(), yields_.at(i).begin(), yields_.at(i).end());
    if (!current.empty() && Missing(need, got).empty()) {
      // At most three pours are tried, so the weight of 8 lets the essence count decide first: six
      // essences in three pours cost 51, seven in one pour cost 57.
      const int cost = int(got.size()) * 8 + int(current.size());
      if (int(got.size()) <= freeCells && cost < best) best = cost, choice = current;
      // Once the need is covered, a further pour would only add cost and take more cells, so this
      // branch ends even if it did not fit.
      return;
    }
    if (current.size() == 3) return;
    for (const auto& [i, yield] : yields_) {
      // Going only from the current ingredient upwards tries each mixture once, not in every
      // order, and still allows the same ingredient twice.
      if (i < from || yield.empty()) continue;
      current.push_back(i);
      search(i);
      current.pop_back();
    }
  };
  search(0);
  *pours = choice;
  return !choice.empty();
}

// At rest means that no stir delay is running, the queue is empty, every block is drawn where it
// belongs and none hangs above a gap. This must hold for two frames in a row; false means the
// limit ran out.
bool Player::WaitForRest(int limit) {
  int still = 0;
  for (int f = 0; f < limit; ++f) {
    game_.Frame(1);
    bool rest = Manager("cauldron_stir_wait") <= 0;
    static kvc::Builtin listSize("ds_list_size");
    rest = rest && Real(kvc::Call(listSize, game_.Global(), game_.Global(),
                                  game_.VarOf(philtrone::kBrewManager, "cauldron_queue"))) == 0;
    for (CInstance* block : game_.Instances(philtrone::kBrewElement))
      if (Real(game_.Var(block, "display_x")) != Real(game_.Var(block, "x")) ||
          Real(game_.Var(block, "display_y")) != Real(game_.Var(block, "y")))
        rest = false;
    const Cauldron c = ReadCauldron();
    rest = rest && Packed(c) == c;
    still = rest ? still + 1 : 0;
    if (still >= 2) return true;
  }
  return false;
}

// The game's grid holds instance ids, so each occupied cell is followed to its block to learn the
// ingredient. Other cells keep the value of a new Cauldron.
Cauldron Player::ReadCauldron() const {
  static kvc::Builtin gridGet("ds_grid_get");
  Cauldron out;
  const RValue grid = game_.VarOf(philtrone::kBrewManager, "cauldron");
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      const RValue id =
          kvc::Call(gridGet, game_.Global(), game_.Global(), grid, double(c), double(r));
      if (Real(id) == kNoone) continue;
      CInstance* block = kvtest::GameHarness::Instance(id);
      if (block) out.At(c, r) = int(std::lround(Real(game_.Var(block, "ingredient"))));
    }
  return out;
}

// Points at the corner where the block's four cells meet. Cells are 32 pixels wide, so column 1,
// row 2 gives offsets 64 and 96.
void Player::PointAtBlock(Stir s) {
  game_.PointerTo(Manager("cauldron_x") + 32.0 * (s.column + 1),
                  Manager("cauldron_y") + 32.0 * (s.row + 1));
}

bool Player::StirOnce(Stir s, bool mixing) {
  PointAtBlock(s);
  game_.Frame(1);
  // The game must agree on which block is under the pointer before the click; otherwise nothing is
  // stirred and no move is counted.
  if (Manager("cauldron_cursor_xx") != s.column || Manager("cauldron_cursor_yy") != s.row)
    return false;
  // Five counted stirs in a row on one full block are the most a turn may take; the sixth
  // would mix it. Leaving the block for a frame starts the count again.
  if (!mixing && Manager("cauldron_stir_count") >= 5) {
    Away();
    PointAtBlock(s);
    game_.Frame(1);
  }
  game_.Click();
  game_.Frame(2);
  ++moves_;
  return true;
}

// Stirs one block until it mixes, up to eight times. A mix shows as fewer blocks than before the
// stir or as a finished antidote; brewed_ is then read from the block's lower left cell.
bool Player::MixAt(Stir s) {
  for (int guard = 0; guard < 8; ++guard) {
    const int before = int(game_.Instances(philtrone::kBrewElement).size());
    if (!StirOnce(s, true)) return false;
    if (int(game_.Instances(philtrone::kBrewElement).size()) < before ||
        Real(game_.VarOf(philtrone::kBrewManager, "antidode_ready")) != kNoone) {
      ++mixes_;
      static kvc::Builtin gridGet("ds_grid_get");
      const RValue id = kvc::Call(gridGet, game_.Global(), game_.Global(),
                                  game_.VarOf(philtrone::kBrewManager, "cauldron"),
                                  double(s.column), double(s.row + 1));
      if (CInstance* block = kvtest::GameHarness::Instance(id))
        brewed_ = int(std::lround(Real(game_.Var(block, "ingredient"))));
      return true;
    }
    if (!WaitForRest()) return false;
  }
  return false;
}

// Pours only what the cauldron lacks, stirs until the four items share a block, and mixes them
// there. On success the product is in brewed_ for the caller to check.
bool Player::MakeItem(const std::vector<int>& items) {
  if (!WaitForRest()) return false;
  Cauldron c = ReadCauldron();
  std::vector<int> have;
  for (int v : c.cells)
    if (v != kEmpty) have.push_back(v);
  std::vector<int> pours;
  if (!PlanPours(Missing(items, have), 16 - Count(c), &pours)) return false;
  for (int ingredient : pours) {
    if (!Pour(ingredient)) return false;
    if (!WaitForRest()) return false;
  }
  // Re-planned after every stir, from the cauldron as it now is.
  for (int guard = 0; guard < 40; ++guard) {
    c = ReadCauldron();
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y)
        if (BlockHolds(c, {x, y}, items)) return MixAt({x, y});
    std::vector<Stir> plan;
    if (!PlanStirs(c, items, &plan) || plan.empty()) return false;
    // Only the first stir of the plan is made, since the next round plans again from what the game
    // shows.
    if (!StirOnce(plan.front(), false)) return false;
    if (!WaitForRest()) return false;
    // Counts where the model and the game disagree, without stopping, because the new plan starts
    // from the real cauldron anyway.
    if (!(ReadCauldron() == AfterStir(c, plan.front()))) ++mispredicted_;
  }
  return false;
}

// Needs the recipes from ReadBook and learns the yields itself if there are none. An essence that
// the cure lists twice is brewed twice, and each product must be the one intended before the work
// goes on.
bool Player::BrewCure() {
  if (cureRecipe_.size() != 4) return false;
  if (yields_.empty()) LearnYields();
  // First the essences that are themselves stirred, one mix each, then the cure.
  for (int item : cureRecipe_) {
    auto it = essenceRecipes_.find(item);
    if (it == essenceRecipes_.end()) continue;
    if (!MakeItem(it->second) || brewed_ != item) return false;
    if (!WaitForRest()) return false;
  }
  // The last mix must give an item from 16 to 19; any other product counts as failure.
  return MakeItem(cureRecipe_) && brewed_ >= 16 && brewed_ <= 19;
}

void Player::Answer(bool yes) {
  // The two buttons lie 32 pixels either side of x 240, yes at 208 and no at 272. The frame before
  // the click lets the pop-up see the pointer there first.
  game_.PointerTo(yes ? kYesX : 240 + 32, kYesY);
  game_.Frame(1);
  game_.Click();
  game_.Frame(2);
}

}  // namespace philtrone_play
