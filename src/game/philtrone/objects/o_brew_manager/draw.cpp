// The brewing manager's draw event: the stations with their labels, the timer button and
// its count-down, the items at the stations and the item in the hand, drawn last. It
// leaves the drawing state at font 0, black, left-aligned.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

namespace philtrone::brew::fn {
namespace {
// The unnamed namespace gives these handles internal linkage. The draw-GUI file defines its own
// draw_sprite and draw_set_colour in the same outer namespace, and the two sets would otherwise
// clash at link time.
kvc::Builtin draw_set_font("draw_set_font"), draw_set_halign("draw_set_halign"),
    draw_text("draw_text"), draw_sprite("draw_sprite"), draw_sprite_ext("draw_sprite_ext"),
    draw_set_colour("draw_set_colour");
}  // namespace
}  // namespace philtrone::brew::fn

namespace {

constexpr double kWhite = 16777215, kBlack = 0, kLeft = 0, kCentre = 1;

void Sprite(const kvc::Self& me, double sprite, const RValue& frame, const RValue& x,
            const RValue& y) {
  // For sprite 11 the item number itself is the frame, so item 5 shows frame 5.
  me(fn::draw_sprite, sprite, frame, x, y);
}

// An item's icon at half strength, where the station keeps it.
void Faded(const kvc::Self& me, const RValue& item, const RValue& x, const RValue& y) {
  // Scale 1, angle 0 and a white blend leave the icon unchanged, so the alpha of 0.5 is the sole
  // difference from a plain draw.
  me(fn::draw_sprite_ext, 11.0, item, x, y, 1.0, 1.0, 0.0, kWhite, 0.5);
}

void Colour(const kvc::Self& me, double colour) {
  me(fn::draw_set_colour, colour);
}
void Align(const kvc::Self& me, double align) {
  me(fn::draw_set_halign, align);
}
void Text(const kvc::Self& me, const RValue& x, const RValue& y, const RValue& s) {
  me(fn::draw_text, x, y, s);
}

bool HeldFrom(const kvc::Self& me, int origin) {
  // Origin 0 is the storage tile and 1 the decanter, as PickUp records them; Drop resets item and
  // origin together.
  return !IsNoItem(me[var::object_held]) && me[var::object_held_origin] == RValue(origin);
}

void Timer(const kvc::Self& me) {
  // With a screen_w of 640 the middle is 320 and the button is drawn from 304, matching the 304 to
  // 336 that OnTimer tests.
  const RValue middle = me.Global(var::screen_w) / 2.0;
  if (!me[var::timer_started]) {
    Sprite(me, 8, bool(me[var::timer_hovered]) ? 1.0 : 0.0, middle - 16, 16.0);
    // StartBrew requires this same flag, so the hint stays hidden while a click on the timer would
    // be ignored.
    if (me[var::tutorial_1]) {
      Colour(me, kWhite);
      Text(me, middle + 1, 52.0, "Click to ingest the poison");
      // No later step of the event sets a colour, so black has to be restored here.
      Colour(me, kBlack);
    }
    return;
  }
  Sprite(me, 8, 2.0, middle - 16, 16.0);
  const RValue count = me[var::timer_counter];
  const RValue digits = me(fn::string, count);
  // Below 10 a zero is put in front: 10 shows as "10", 9 as "09". Clock never leaves the counter
  // below 0, so no minus sign can appear.
  if (!kvc::Less(count, RValue(10)))
    Text(me, middle + 1, 30.0, digits);
  else
    Text(me, middle, 32.0, RValue("0") + digits);
}

// The decanter's essences in two columns to its right, row by row, left column first.
void Essences(const kvc::Self& me) {
  // Without a list there is no array to measure or index, so this test must come before the loop.
  if (IsNoone(me[var::decanter_list])) return;
  const RValue dx = me[var::decanter_x], dy = me[var::decanter_y];
  // The loop counts in the manager's own k, so the body must not change it. With a tile of 32, k =
  // 3 is odd and lands at dx + 80 in row (3 - 1) / 2 = 1, beside k = 2 at dx + 48.
  EachDecanted(me, [&](const RValue& k, const RValue& essence) {
    const bool even = kvc::Equal(k % 2, RValue(0));
    const RValue x = dx + Tile() / 2.0 + (even ? Tile() : Tile() * 2);
    const RValue row = me(fn::floor, (even ? k : k - 1) / 2.0);
    // Essence 7 maps to frame 0 of sprite 6.
    Sprite(me, 6, essence - 7, x, dy + Tile() * row);
  });
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Draw_0", self, result);
  kvc::Self me(self, other);
  // Font, colour and alignment persist between draw events, so they are set here and not assumed.
  me(fn::draw_set_font, 0.0);
  Colour(me, kWhite);
  Align(me, kLeft);
  Text(me, me[var::trash_x], me[var::trash_y] - 10, "Trash");
  Text(me, me[var::decanter_x], me[var::decanter_y] - 10, "Decanter");
  Text(me, me[gv::cauldron_x], me[gv::cauldron_y] - 16, "Cauldron");
  Text(me, me[var::picker_x], me[var::picker_y] - 10, "Storage");

  Colour(me, kBlack);
  // Timer's text positions are measured from the screen's middle and rely on this centring.
  Align(me, kCentre);
  Timer(me);
  Align(me, kLeft);

  Sprite(me, 22, 0.0, me[var::trash_x], me[var::trash_y]);
  // A dropped item is drawn here while it glides home; the step clears it on arrival.
  if (!IsNoItem(me[var::trash_ingredient]))
    Sprite(me, 11, me[var::trash_ingredient], me[var::trash_posx], me[var::trash_posy]);

  const RValue dx = me[var::decanter_x], dy = me[var::decanter_y];
  Sprite(me, 4, 0.0, dx, dy);
  // This is the tile whose press makes Decanter pour, and it changes frame under the pointer.
  Sprite(me, 16, InTile(me, dx, dy + Tile()) ? 1.0 : 0.0, dx, dy + Tile());
  if (!IsNoItem(me[var::decanter_ingredient])) {
    Faded(me, me[var::decanter_ingredient], dx, dy);
    // The decanter keeps its ingredient while that is in the hand, so without this test the icon
    // would appear twice at full strength.
    if (!HeldFrom(me, 1))
      Sprite(me, 11, me[var::decanter_ingredient], me[var::decanter_posx], me[var::decanter_posy]);
  }
  Essences(me);

  const RValue cx = me[gv::cauldron_x], cy = me[gv::cauldron_y];
  Sprite(me, 3, 0.0, cx, cy);
  // A -1 in either coordinate hides the cursor. With a tile of 32, cell (2, 1) draws at cx + 48,
  // cy + 16.
  if (-1 < me[var::cauldron_cursor_xx] && -1 < me[var::cauldron_cursor_yy])
    Sprite(me, 17, me[var::cauldron_stir_count], cx + me[var::cauldron_cursor_xx] * Tile() - 16,
           cy + me[var::cauldron_cursor_yy] * Tile() - 16);

  const RValue px = me[var::picker_x], py = me[var::picker_y];
  // The arrows sit one tile to each side of the storage tile, exactly where Storage tests for a
  // press.
  Sprite(me, 1, 0.0, px - Tile(), py);
  Sprite(me, 13, 0.0, px + Tile(), py);
  Sprite(me, 10, 0.0, px, py);
  Faded(me, me[var::picker_ingredient], px, py);
  // The picker cycles through 0 to 5 and is never empty, so unlike the decanter it needs no test
  // for NoItem.
  if (!HeldFrom(me, 0))
    Sprite(me, 11, me[var::picker_ingredient], me[var::picker_posx], me[var::picker_posy]);

  // The offset keeps the grabbed point under the cursor: a tile at 100 grabbed at 110 gives -8, so
  // the icon starts at 102.
  if (!IsNoItem(me[var::object_held]))
    Sprite(me, 11, me[var::object_held], me[var::object_held_posx] + me[var::object_held_offx],
           me[var::object_held_posy] + me[var::object_held_offy]);
  return result;
}
