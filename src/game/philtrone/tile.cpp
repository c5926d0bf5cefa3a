// mouse_in_tile: is the mouse inside the tilesize square whose top-left corner is (x, y)?
// The square is open on its left and top edges and closed on its right and bottom ones, so
// of two tiles side by side only the left one holds the shared edge; every comparison
// allows the math epsilon.
#include "game/philtrone/tile.h"
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

bool philtrone::MouseInTile(const kvc::Value& x, const kvc::Value& y, const kvc::Value& size,
                            const kvc::Value& mx, const kvc::Value& my) {
  return x < mx && mx <= x + size && y < my && my <= y + size;
}

RValue& kvl_Script_mouse_in_tile(CInstance* self, CInstance* other, RValue& result, int argc,
                                 RValue** args) {
  kvc::Frame frame("kvl_Script_mouse_in_tile", self, result);
  kvc::Self me(self, other);
  const kvc::Value x = kvc::Arg(argc, args, 0);
  const kvc::Value y = kvc::Arg(argc, args, 1);
  const kvc::Value size = me.Global(var::tilesize);
  const kvc::Value mx = me[var::mouse_x], my = me[var::mouse_y];
  result = MouseInTile(x, y, size, mx, my) ? 1.0 : 0.0;
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(mouse_in_tile)
