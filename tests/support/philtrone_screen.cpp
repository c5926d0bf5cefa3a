/*
 * Drives the game through a GameHarness and turns what it holds into numbers, strings and pixels
 * that a test can compare. The brewing room is reached in one of two ways: StartInBrewRoom gives a
 * stage for boxes and pop-ups, while BrewScreen::Enter starts the game with the manager live and
 * keeps that instance for the fixture's other methods. Instance variables go by name through Slot,
 * and the cauldron and its queue through the game's own grid and list built-ins. The hold flag and
 * the rich-text flag belong to the process, not to a fixture, so they outlive a single test.
 */
#include "support/philtrone_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/value_convert.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "support/builtin_call.h"
#include "vm/compiled.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace kvtest {

namespace {

// An event body that does nothing.
RValue& Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) {
  return result;
}

// True until CheckElementDraw has run, so RichTextDraws tells something only after StartInBrewRoom
// has got that far.
bool g_realDraw = true;
kvc::Var g_draw("draw");

// Whether the element class has its draw method. No stand-in is put in its place: the
// tests that draw the rich text fail when it is missing.
void CheckElementDraw(GameHarness& game) {
  const RValue element = game.CallScript(kvl_Script_inkstand, "");
  try {
    const RValue method = kvc::Get(element, g_draw);
    g_realDraw = method.Kind() == KIND_OBJECT;  // a method value
  } catch (const VXKVLException&) {
    // A read that throws counts as a missing method, so the stage still starts and the test can
    // ask RichTextDraws.
    g_realDraw = false;
  }
}

kvc::Builtin g_gridGet("ds_grid_get"), g_gridSet("ds_grid_set"), g_listSize("ds_list_size"),
    g_listValue("ds_list_find_value"), g_listAdd("ds_list_add"), g_create("instance_create_depth");
kvc::Var g_idVar("id");

// The manager's step, unless a test holds it.
bool g_holdStep = false;
// Enter installs this in place of the step event once, and the flag is read at each call, so
// HoldStep can hold and release the manager in the middle of a test. While held, the result goes
// back as it came in.
RValue& HeldStep(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  return g_holdStep ? result : kvl_Object_o_BrewManager_Step_0(self, other, result, argc, args);
}

int32_t Slot(const char* name) {
  return Code_Variable_Resolve(name);
}

double Real(const RValue& v) {
  return RValue_ToReal(&v);
}

}  // namespace

// Spends at most five frames on the way; a game that is not in room 0 by then makes the answer
// false, just as a failed start does.
bool StartGame(GameHarness& game, const GameOptions& options) {
  if (!game.Start(options)) return false;
  // Start-up goes on from r_init to the splash room after the first frame.
  for (int i = 0; i < 5 && game.Room() != 0; ++i) game.Frame(1);
  return game.Room() == 0;
}

double CallNumber(const char* name, std::vector<RValue> args) {
  return Num(CallBuiltin(name, std::move(args), kvc::Global(), kvc::Global()));
}

double VarNumber(const GameHarness& game, CInstance* inst, const char* name) {
  return Num(game.Var(inst, name));
}

double GlobalNumber(const GameHarness& game, const char* name) {
  return Num(game.GetGlobal(name));
}

CInstance* First(const GameHarness& game, int object) {
  const std::vector<CInstance*> all = game.Instances(object);
  return all.empty() ? nullptr : all.front();
}

int Count(const GameHarness& game, int object) {
  return int(game.Instances(object).size());
}

void DestroyAll(const GameHarness& game, int object) {
  for (CInstance* inst : game.Instances(object))
    CallBuiltin("instance_destroy", {game.Var(inst, "id")});
}

Image Capture(GameHarness& game) {
  Image image;
  image.pixels = game.ReadFrame(&image.width, &image.height);
  return image;
}

int DrawnPixels(const Image& image) {
  int n = 0;
  for (uint32_t p : image.pixels) n += (p >> 24) != 0;
  return n;
}

// For example, with before 100, a target of 200 and a share of 0.25 the wanted value is 125, so an
// after of 127 gives an error of 2. The loop stops at the end of the shorter frame, but `full` is
// indexed without a check of its own size, so it must cover the same pixels. With no pixel
// compared the answer is 0, which is why a test may want DrawnPixels as well.
int BlendError(const Image& before, const Image& after, double share, const Image* full,
               uint32_t toward, int firstRow) {
  int worst = 0;
  for (size_t i = size_t(firstRow) * size_t(before.width);
       i < before.pixels.size() && i < after.pixels.size(); ++i) {
    if ((after.pixels[i] >> 24) == 0) continue;
    const uint32_t target = full ? full->pixels[i] : toward;
    for (int shift = 0; shift < 24; shift += 8) {
      const double b = Channel(before.pixels[i], shift), t = Channel(target, shift);
      const double want = t * share + b * (1 - share);
      worst = std::max(worst, int(std::lround(std::fabs(Channel(after.pixels[i], shift) - want))));
    }
  }
  return worst;
}

void QuietBrewManager(GameHarness& game) {
  // Names the manager's events may have; a name the program lacks is skipped.
  for (const char* name :
       {"kvl_Object_o_BrewManager_Create_0", "kvl_Object_o_BrewManager_Destroy_0",
        "kvl_Object_o_BrewManager_Step_0", "kvl_Object_o_BrewManager_Step_1",
        "kvl_Object_o_BrewManager_Step_2", "kvl_Object_o_BrewManager_Other_5",
        "kvl_Object_o_BrewManager_Draw_0", "kvl_Object_o_BrewManager_Draw_64",
        "kvl_Object_o_BrewManager_PreCreate_0"})
    game.ReplaceCode(name, Nothing);
}

bool StartInBrewRoom(GameHarness& game) {
  if (!game.Start(GameOptions{})) return false;
  // The game's start registers "f_main" with the rich-text library; until that call
  // reaches the library in every build, the stage registers it itself, from the build's
  // folder whatever the working folder.
  if (game.GetGlobal("__inkstand_default_font").Kind() == KIND_UNDEFINED) {
    const RValue directory = game.GetGlobal("__inkstand_font_directory");
    game.SetGlobal("__inkstand_font_directory", "");
    game.CallScript(kvl_Script_inkstand_font_add, "f_main",
                    (std::string(KV_BINARY_DIR) + "/f_main.vx").c_str());
    // The saved directory goes back, so the change holds for this one registration only.
    game.SetGlobal("__inkstand_font_directory", directory);
  }
  CheckElementDraw(game);
  game.GoToRoom(kPhiltroneBrewRoom);
  game.Frame(2);
  if (game.Room() != kPhiltroneBrewRoom) return false;
  static kvc::Builtin guiSize("display_set_gui_size");
  kvc::Call(guiSize, game.Global(), game.Global(), 480.0, 270.0);
  game.SetGlobal("screen_w", 480.0);
  game.SetGlobal("screen_h", 270.0);
  // Runs a frame with the new GUI size and globals in place before the caller sees the room.
  game.Frame(1);
  return true;
}

bool RichTextDraws() {
  return g_realDraw;
}

void HideBackground() {
  const RValue layer = CallBuiltin("layer_get_id", {RValue("Background")});
  CallBuiltin("layer_set_visible", {layer, 0.0});
}

CInstance* BrewManager(GameHarness& game) {
  std::vector<CInstance*> managers = game.Instances(philtrone::kBrewManager);
  // An existing manager is used as it is and only its three variables below are changed; a new one
  // is made just when the room has none.
  CInstance* manager = managers.empty() ? game.Create(philtrone::kBrewManager) : managers[0];
  if (!manager) return nullptr;
  game.SetVar(manager, "tutorial_0", 0.0);
  game.SetVar(manager, "timer_pause", 0.0);
  game.SetVar(manager, "antidode_ready", -4.0);
  return manager;
}

// Counts the pixels at the left of the top row that have the flat colour, with alpha masked off. A
// flat row 1920 pixels wide gives a scale of 4; a run of 500 leaves a remainder of 20 and fails,
// and so does a run of 0. scale_ is overwritten even when the answer is false.
bool DesignFrame::Calibrate() {
  Read();
  int run = 0;
  while (run < width_ && (pixels_[size_t(run)] & 0xFFFFFF) == flat_) ++run;
  scale_ = run / 480.0;
  return run > 0 && run % 480 == 0;
}

// Leaves scale_ alone, so after one Calibrate later frames can be read even if their top row is no
// longer flat, as long as the window keeps its size.
void DesignFrame::Read() {
  Image image = Capture(game_);
  width_ = image.width;
  height_ = image.height;
  pixels_ = std::move(image.pixels);
}

uint32_t DesignFrame::At(double x, double y) const {
  // Negative positions must go before the casts below, since converting a negative double to
  // size_t is undefined.
  if (x < 0 || y < 0) return 0;
  // The half moves the sample to the middle of the design pixel: at scale 4, x = 10 covers window
  // pixels 40 to 43 and reads 42.
  const size_t px = size_t((x + 0.5) * scale_), py = size_t((y + 0.5) * scale_);
  return px < size_t(width_) && py < size_t(height_) ? pixels_[py * size_t(width_) + px] : 0;
}

::testing::AssertionResult DesignFrame::Shows(double x, double y, double r, double g, double b,
                                              double tolerance) const {
  // At gives 0 outside the frame, so a point out there compares as black.
  const uint32_t p = At(x, y);
  const double got[3] = {double(p & 0xFF), double(p >> 8 & 0xFF), double(p >> 16 & 0xFF)};
  const double want[3] = {r, g, b};
  for (int c = 0; c < 3; ++c)
    if (std::fabs(got[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "(" << x << ", " << y << ") shows " << got[0] << ", " << got[1] << ", " << got[2]
             << ", not " << r << ", " << g << ", " << b;
  return ::testing::AssertionSuccess();
}

void BrewScreen::Enter(bool release, bool drawing) {
  GameOptions options;
  options.drawing = drawing;
  // The speech box, the pop-up and the book (in the manager's GUI drawing) draw their texts
  // through the rich-text element, whose drawing may not be there yet; none of these tests
  // looks at their pictures.
  for (const char* draw :
       {"kvl_Object_o_Speech_Draw_64", "kvl_Object_o_Popup_Draw_0", "kvl_Object_o_Popup_Draw_64",
        "kvl_Object_o_Popup_Draw_75", "kvl_Object_o_BrewManager_Draw_64"})
    game.ReplaceCode(draw, Nothing);
  // The flag is shared by the whole process, so a hold left on by an earlier test is dropped here
  // before the game starts.
  g_holdStep = false;
  game.ReplaceCode("kvl_Object_o_BrewManager_Step_0", HeldStep);
  // A failed ASSERT returns from Enter alone: the test body still runs, and manager_ has not been
  // set by this call.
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
  // The globals above have to be set before this, because the manager's create event runs in the
  // frames that bring the room up.
  game.GoToRoom(1);
  game.Frame(2);
  ASSERT_EQ(game.Room(), 1);
  const auto managers = game.Instances(philtrone::kBrewManager);
  ASSERT_EQ(managers.size(), 1u);
  manager_ = managers[0];
  // Drops the lines and sounds of the start-up, so that Logs and Sounds begin with what the test
  // itself causes.
  ClearLogs();
  game.ClearSounds();
}

void BrewScreen::CloseIntro() {
  DestroyAll(philtrone::kSpeech);
  Set("tutorial_0", 1.0);
}

void BrewScreen::HoldStep(bool hold) {
  g_holdStep = hold;
}

void BrewScreen::ReadFrame() {
  // Calibrate reads the frame before measuring it, so `frame` holds the new pixels even when the
  // failure is recorded, and the test goes on.
  if (!frame.Calibrate()) ADD_FAILURE() << "the frame's top row is not the room's black";
}

RValue BrewScreen::V(const char* name) const {
  return kvc::Get(manager_, Slot(name));
}
double BrewScreen::N(const char* name) const {
  return Real(V(name));
}
void BrewScreen::Set(const char* name, const RValue& value) {
  kvc::Set(manager_, Slot(name), value);
}

void BrewScreen::Frames(int n) {
  game.Frame(n);
}
void BrewScreen::PointerTo(double x, double y) {
  game.PointerTo(x, y);
}
void BrewScreen::ClickAt(double x, double y) {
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

// The instance and the grid must agree, so the block is placed at its cell's room position and its
// id is then stored in the cell. Column 2, row 1 lies 64 right of and 32 below the cauldron's
// corner; the 32 matches the tilesize that Enter sets. A block already in the cell loses its place
// in the grid but is not destroyed here.
RValue BrewScreen::Block(int column, int row, int64_t ingredient) {
  const double x = N("cauldron_x") + 32.0 * column, y = N("cauldron_y") + 32.0 * row;
  const RValue id =
      kvc::Call(g_create, kvc::Global(), kvc::Global(), x, y, 0.0, double(philtrone::kBrewElement));
  kvc::Set(id, Slot("ingredient"), Value_Int64(ingredient));
  SetCell(column, row, id);
  return id;
}

double BrewScreen::IngredientAt(int column, int row) const {
  const RValue id = Cell(column, row);
  // The cell holds only an instance id, so an empty one has to be caught before the ingredient is
  // read from the instance.
  if (Real(id) == philtrone::kNoone) return -1;
  return Real(kvc::Get(id, Slot("ingredient")));
}

void BrewScreen::Fill(const std::vector<std::string>& rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const char ch = rows[r][c];
      if (ch == '.') continue;
      // Digits sort below letters, so one comparison tells them apart: 'c' gives 7 + 2 = 9 and '3'
      // gives 3. A '.' was skipped above, which leaves its cell as it was rather than emptying it.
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
  // Instance ids grow as instances are made, so sorting by id puts the lines in the order they
  // were logged.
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

void BrewScreen::ClearLogs() {
  // Logs reads the live log instances and keeps no list of its own, so destroying them is what
  // empties it.
  DestroyAll(philtrone::kDebugLog);
}

std::vector<std::pair<int, double>> BrewScreen::Sounds() const {
  std::vector<std::pair<int, double>> out;
  for (const auto& s : game.Sounds()) out.emplace_back(s.index, s.priority);
  return out;
}

void BrewScreen::ClearSounds() {
  game.ClearSounds();
}

}  // namespace kvtest
