/*
 * Drives a running game from a test and looks at the result through the game's own variables,
 * built-ins and presented frame. Enter comes first: it swaps some event code, starts the game,
 * changes room and keeps the one manager instance in manager_, through which the variable, grid
 * and queue helpers then work. Cauldron cells and the queue are reached by the handles held in the
 * manager's variables, so tests and game code share the same data. Logs and sounds gather until
 * they are cleared, and Enter clears both at its end.
 */
#include "support/brew_screen.h"

#include <algorithm>
#include <cmath>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "vm/compiled.h"
#include "vm/variable_registry.h"

namespace kvtest {

namespace {

kvc::Builtin g_destroy("instance_destroy"), g_gridGet("ds_grid_get"), g_gridSet("ds_grid_set"),
    g_listSize("ds_list_size"), g_listValue("ds_list_find_value"), g_listAdd("ds_list_add"),
    g_create("instance_create_depth");
kvc::Var g_idVar("id");

RValue& NoDrawing(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }

// Lives outside the fixture because HeldStep has the fixed signature of event code and gets no
// fixture pointer.
bool g_holdStep = false;
// Put in place of the manager's step event for the whole run; it passes the call on to the real
// step unless held, so a test can switch between the two at any frame.
RValue& HeldStep(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  return g_holdStep ? result : kvl_Object_o_BrewManager_Step_0(self, other, result, argc, args);
}

int32_t Slot(const char* name) { return Code_Variable_Resolve(name); }

double Real(const RValue& v) { return RValue_ToReal(&v); }

}  // namespace

void BrewScreen::Enter(bool release, bool drawing) {
  GameOptions options;
  options.drawing = drawing;
  // The speech box, the pop-up and the book (in the manager's GUI drawing) draw their texts
  // through the rich-text element, whose drawing may not be there yet; none of these tests
  // looks at their pictures.
  for (const char* draw : {"kvl_Object_o_Speech_Draw_64", "kvl_Object_o_Popup_Draw_0",
                           "kvl_Object_o_Popup_Draw_64", "kvl_Object_o_Popup_Draw_75",
                           "kvl_Object_o_BrewManager_Draw_64"})
    game.ReplaceCode(draw, NoDrawing);
  // The flag outlives a fixture object, so a hold left on by an earlier test has to be dropped
  // here.
  g_holdStep = false;
  game.ReplaceCode("kvl_Object_o_BrewManager_Step_0", HeldStep);
  ASSERT_TRUE(game.Start(options));
  DestroyAll(philtrone::kDebugManager);
  // The start-up's values, for the globals the brewing screen reads.
  game.SetGlobal("screen_w", 480.0);
  game.SetGlobal("screen_h", 270.0);
  game.SetGlobal("tilesize", 32.0);
  game.SetGlobal("cauldron_w", 4.0);
  game.SetGlobal("cauldron_h", 4.0);
  game.SetGlobal("gl_counter", 0.0);
  game.SetGlobal("version_release", release ? 1.0 : 0.0);
  game.SetGlobal("debug", 1.0);
  // The globals have to be set by this point, since the manager's create event runs while these
  // frames bring the room in.
  game.GoToRoom(1);
  game.Frame(2);
  ASSERT_EQ(game.Room(), 1);
  const auto managers = game.Instances(philtrone::kBrewManager);
  // ASSERT_ macros return from the enclosing function, which therefore has to be void; managers[0]
  // is read only once exactly one manager is known to exist.
  ASSERT_EQ(managers.size(), 1u);
  manager_ = managers[0];
  // Lines and sounds from the start and the room change are dropped, so a test sees only what it
  // causes itself.
  ClearLogs();
  game.ClearSounds();
}

void BrewScreen::CloseIntro() {
  DestroyAll(philtrone::kSpeech);
  Set("tutorial_0", 1.0);
}

void BrewScreen::HoldStep(bool hold) { g_holdStep = hold; }

void BrewScreen::HideBackground() {
  const RValue layer = CallBuiltin("layer_get_id", {RValue("Background")});
  CallBuiltin("layer_set_visible", {layer, 0.0});
}

void BrewScreen::ReadFrame() {
  // ADD_FAILURE marks the test as failed but lets it run on, so later checks still report.
  if (!frame.Calibrate()) ADD_FAILURE() << "the frame's top row is not the room's black";
}

::testing::AssertionResult BrewScreen::Shows(double x, double y, double r, double g, double b,
                                             double tolerance) const {
  const uint32_t p = frame.At(x, y);
  // Red is in the lowest byte, then green, then blue: 0x00102030 reads as red 48, green 32, blue
  // 16.
  const double got[3] = {double(p & 0xFF), double(p >> 8 & 0xFF), double(p >> 16 & 0xFF)};
  const double want[3] = {r, g, b};
  // A difference equal to the tolerance still passes. The first channel beyond it ends the check,
  // with all three channels in the message.
  for (int c = 0; c < 3; ++c)
    if (std::fabs(got[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "(" << x << ", " << y << ") shows " << got[0] << ", " << got[1] << ", "
             << got[2] << ", not " << r << ", " << g << ", " << b;
  return ::testing::AssertionSuccess();
}

RValue BrewScreen::V(const char* name) const { return kvc::Get(manager_, Slot(name)); }
double BrewScreen::N(const char* name) const { return Real(V(name)); }
void BrewScreen::Set(const char* name, const RValue& value) {
  kvc::Set(manager_, Slot(name), value);
}

void BrewScreen::Frames(int n) { game.Frame(n); }
void BrewScreen::PointerTo(double x, double y) { game.PointerTo(x, y); }
void BrewScreen::ClickAt(double x, double y) {
  // The pointer moves first so that the press lands at the new place.
  game.PointerTo(x, y);
  game.Click();
  game.Frame(2);
}

RValue BrewScreen::Cell(int column, int row) const {
  return kvc::Call(g_gridGet, kvc::Global(), kvc::Global(), V("cauldron"), double(column),
                   double(row));
}

void BrewScreen::SetCell(int column, int row, const RValue& value) {
  kvc::Call(g_gridSet, kvc::Global(), kvc::Global(), V("cauldron"), double(column), double(row),
            value);
}

RValue BrewScreen::Block(int column, int row, int64_t ingredient) {
  // Cells are 32 pixels wide, the tilesize set in Enter: column 3 lies 96 pixels right of
  // cauldron_x.
  const double x = N("cauldron_x") + 32.0 * column, y = N("cauldron_y") + 32.0 * row;
  const RValue id = kvc::Call(g_create, kvc::Global(), kvc::Global(), x, y, 0.0,
                              double(philtrone::kBrewElement));
  // Set after creation, because the create event has already run by then and could otherwise
  // overwrite it. The instance and the grid cell must agree, hence the SetCell that follows.
  kvc::Set(id, Slot("ingredient"), Value_Int64(ingredient));
  SetCell(column, row, id);
  return id;
}

double BrewScreen::IngredientAt(int column, int row) const {
  const RValue id = Cell(column, row);
  // An empty cell holds noone, which has no variables to read, so it is answered before the
  // lookup.
  if (Real(id) == philtrone::kNoone) return -1;
  return Real(kvc::Get(id, Slot("ingredient")));
}

void BrewScreen::Fill(const std::vector<std::string>& rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const char ch = rows[r][c];
      // A skipped cell is not cleared: a block laid there earlier stays.
      if (ch == '.') continue;
      // Digits sort below letters in ASCII, so one comparison tells them apart: 'd' gives 7 + 3 =
      // 10, '5' gives 5.
      const int64_t item = ch >= 'a' ? 7 + (ch - 'a') : ch - '0';
      Block(int(c), int(r), item);
    }
}

std::vector<double> BrewScreen::Queue() const {
  std::vector<double> out;
  const RValue list = V("cauldron_queue");
  const int n = int(Real(kvc::Call(g_listSize, kvc::Global(), kvc::Global(), list)));
  for (int i = 0; i < n; ++i)
    out.push_back(Real(kvc::Call(g_listValue, kvc::Global(), kvc::Global(), list, double(i))));
  return out;
}

void BrewScreen::QueueAdd(int64_t item) {
  kvc::Call(g_listAdd, kvc::Global(), kvc::Global(), V("cauldron_queue"), Value_Int64(item));
}

std::vector<std::string> BrewScreen::Logs() const {
  auto lines = game.Instances(philtrone::kDebugLog);
  // Instance ids grow as instances are created, so ordering by id puts the oldest line first.
  std::sort(lines.begin(), lines.end(), [](CInstance* a, CInstance* b) {
    return Real(kvc::Get(a, g_idVar)) < Real(kvc::Get(b, g_idVar));
  });
  std::vector<std::string> out;
  for (CInstance* line : lines) {
    const RValue text = kvc::Get(line, Slot("txt"));
    out.push_back(Str(text));
  }
  return out;
}

void BrewScreen::ClearLogs() { DestroyAll(philtrone::kDebugLog); }

std::vector<std::pair<int, double>> BrewScreen::Sounds() const {
  std::vector<std::pair<int, double>> out;
  for (const auto& s : game.Sounds()) out.emplace_back(s.index, s.priority);
  return out;
}

void BrewScreen::ClearSounds() { game.ClearSounds(); }

int BrewScreen::Count(int object) const { return int(game.Instances(object).size()); }

void BrewScreen::DestroyAll(int object) {
  for (CInstance* inst : game.Instances(object))
    kvc::Call(g_destroy, kvc::Global(), kvc::Global(), kvc::Get(inst, g_idVar));
}

}  // namespace kvtest
