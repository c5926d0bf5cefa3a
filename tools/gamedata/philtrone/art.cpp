#include "gamedata/philtrone/art.h"

#include <cmath>

namespace gamedata::philtrone {

namespace {

constexpr Rgb kInk = {34, 24, 36};
constexpr Rgb kPaperShade = {200, 178, 134};
constexpr Rgb kWood = {122, 80, 50};
constexpr Rgb kWoodDark = {86, 54, 34};
constexpr Rgb kStone = {98, 100, 114};
constexpr Rgb kStoneDark = {70, 72, 86};
constexpr Rgb kIron = {54, 54, 64};
constexpr Rgb kIronLight = {92, 92, 104};
constexpr Rgb kGlass = {176, 214, 224};
constexpr Rgb kWhite = {250, 250, 246};
constexpr Rgb kGrey = {150, 150, 150};
constexpr Rgb kBrew = {70, 130, 84};
constexpr Rgb kSludge = {96, 104, 48};
// The six essence colours, in the order of the essence ids 7 to 12.
constexpr Rgb kEssence[6] = {{204, 60, 60},  {232, 204, 64}, {72, 112, 212},
                             {152, 82, 184}, {84, 172, 84},  {232, 142, 52}};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {uint8_t(a.r + (b.r - a.r) * t), uint8_t(a.g + (b.g - a.g) * t),
          uint8_t(a.b + (b.b - a.b) * t)};
}

// A repeatable hash for the texture of walls and floors.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

SpriteArt Sprite(std::string name, int32_t w, int32_t h, int32_t frames, int32_t ox = 0,
                 int32_t oy = 0) {
  SpriteArt s{std::move(name), w, h, ox, oy, {}};
  for (int32_t i = 0; i < frames; ++i) s.frames.emplace_back(w, h);
  return s;
}

// A spare sprite of the game's numbering, never drawn: one pixel of its own colour.
SpriteArt Spare(int32_t index, Rgb colour) {
  SpriteArt spare = Sprite("s_Spare_" + std::to_string(index), 1, 1, 1);
  spare.frames[0].Set(0, 0, colour);
  return spare;
}

void Drop(Canvas& c, Rgb colour) {  // an essence: a drop with a highlight
  c.Disc(16, 19, 9, colour);
  c.Triangle(16, 3, 8.5, 15, 23.5, 15, colour);
  c.Disc(12.5, 16.5, 2.5, Mix(colour, kWhite, 0.6));
  c.Outline(kInk);
}

void Vial(Canvas& c, Rgb liquid) {
  c.Rect(13, 5, 19, 12, kGlass);
  c.Rect(12, 3, 20, 6, kWood);
  c.Disc(16, 20, 9, kGlass);
  c.Disc(16, 21, 7, liquid);
  c.Rect(14, 8, 18, 14, liquid);
  c.Disc(13, 18, 1.5, Mix(liquid, kWhite, 0.7));
  c.Outline(kInk);
}

void Ingredient(Canvas& c, int32_t id) {
  switch (id) {
    case 0:  // a red-capped mushroom
      c.Rect(13, 16, 19, 27, kWhite);
      c.Arc(16, 17, 0, 11, 180, 360, kEssence[0]);
      c.Disc(12, 11, 1.6, kWhite);
      c.Disc(19, 9, 1.6, kWhite);
      break;
    case 1:  // a forked root
      c.Line(16, 5, 16, 20, kWood, 4);
      c.Line(16, 19, 9, 27, kWood, 3);
      c.Line(16, 19, 23, 27, kWood, 3);
      c.Disc(16, 6, 4, kEssence[1]);  // its bulb shows its five yellow essences
      break;
    case 2:  // a blue leaf
      c.Disc(16, 16, 9, kEssence[2]);
      c.Line(9, 24, 23, 8, Mix(kEssence[2], kInk, 0.5), 1);
      break;
    case 3:  // a bunch of purple berries
      c.Disc(12, 18, 5, kEssence[3]);
      c.Disc(20, 18, 5, kEssence[3]);
      c.Disc(16, 24, 5, kEssence[3]);
      c.Line(16, 6, 16, 14, kEssence[4], 2);
      break;
    case 4:  // a green crystal
      c.Triangle(16, 3, 7, 16, 25, 16, kEssence[4]);
      c.Triangle(7, 16, 25, 16, 16, 29, Mix(kEssence[4], kInk, 0.3));
      break;
    default:  // an orange feather
      c.Line(8, 27, 24, 5, kWoodDark, 1);
      for (int32_t i = 0; i < 7; ++i) c.Disc(11 + i * 2, 22 - i * 3, 4, kEssence[5]);
      c.Line(8, 27, 24, 5, kWoodDark, 1);
      break;
  }
  c.Outline(kInk);
}

void Arrow(Canvas& c, bool left) {
  if (left)
    c.Triangle(6, 16, 22, 5, 22, 27, kWood);
  else
    c.Triangle(26, 16, 10, 5, 10, 27, kWood);
  c.Outline(kInk);
}

void Background(Canvas& c, bool menu) {
  for (int32_t y = 0; y < c.height(); ++y)
    for (int32_t x = 0; x < c.width(); ++x) {
      const uint32_t n = Noise(uint32_t(x), uint32_t(y), menu ? 7 : 3) % 16;
      if (menu) {  // a night sky over the plum hills
        Rgb sky = Mix({26, 14, 34}, kPlum, y / 270.0);
        c.Set(x, y, n == 0 && Noise(uint32_t(x) / 3, uint32_t(y) / 3, 11) % 40 == 0 ? kWhite : sky);
        continue;
      }
      if (y < 210) {  // stone bricks, 32 x 16, offset every other row
        const int32_t row = y / 16, bx = (x + (row % 2) * 16) % 32;
        const bool mortar = y % 16 == 15 || bx == 31;
        c.Set(x, y, mortar ? kStoneDark : Mix(kStone, kStoneDark, n / 40.0));
      } else {  // the wooden floor
        c.Set(x, y, (y - 210) % 12 == 11 ? kWoodDark : Mix(kWood, kWoodDark, n / 48.0));
      }
    }
  if (menu) {
    for (int32_t x = 0; x < c.width(); ++x) {
      const int32_t top = 200 + int32_t(18 * std::sin(x / 40.0));
      c.Rect(x, top, x + 1, c.height(), Mix(kPlum, kInk, 0.4));
    }
    return;
  }
  // The shelf behind the stations and the table under the cauldron.
  c.Rect(32, 64, 128, 70, kWoodDark);
  c.Rect(160, 224, 320, 236, kWoodDark);
}

}  // namespace

std::vector<SpriteArt> DrawSprites() {
  std::vector<SpriteArt> s;
  {  // 0: the antidote pop-up: answered, asking, yes hovered, no hovered
    SpriteArt p = Sprite("s_Popup", 160, 96, 4, 80, 40);
    for (int32_t f = 0; f < 4; ++f) {
      Canvas& c = p.frames[size_t(f)];
      c.Rect(0, 0, 160, 96, kBookPaper);
      c.Frame(0, 0, 160, 96, kInk, 2);
      c.Frame(4, 4, 156, 92, kPaperShade, 1);
      c.Text(80 - Canvas::TextWidth("DRINK IT?", 2) / 2, 12, "DRINK IT?", kInk, 2);
      // Yes at -48..-16 and no at 16..48 across, 24..40 down, from the origin.
      const Rgb yes = f == 0 ? kGrey : f == 2 ? Mix(kEssence[4], kWhite, 0.4) : kEssence[4];
      const Rgb no = f == 0 ? kGrey : f == 3 ? Mix(kEssence[0], kWhite, 0.4) : kEssence[0];
      c.Rect(32, 64, 64, 80, yes);
      c.Rect(96, 64, 128, 80, no);
      c.Frame(32, 64, 64, 80, f == 2 ? kWhite : kInk, 1);
      c.Frame(96, 64, 128, 80, f == 3 ? kWhite : kInk, 1);
      c.Text(48 - Canvas::TextWidth("YES") / 2, 70, "YES", kInk);
      c.Text(112 - Canvas::TextWidth("NO") / 2, 70, "NO", kInk);
    }
    s.push_back(std::move(p));
  }
  {  // 1: the storage's left arrow
    SpriteArt a = Sprite("s_Arrow_left", 32, 32, 1);
    Arrow(a.frames[0], true);
    s.push_back(std::move(a));
  }
  {  // 2: the book's essence icons
    SpriteArt icons = Sprite("s_Book_icons", 12, 12, 6);
    for (int32_t f = 0; f < 6; ++f) {
      icons.frames[size_t(f)].Disc(6, 6, 5.5, kEssence[f]);
      icons.frames[size_t(f)].Outline(kInk);
    }
    s.push_back(std::move(icons));
  }
  {  // 3: the cauldron, its 4 x 4 cells of 32 pixels
    SpriteArt k = Sprite("s_Cauldron", 128, 128, 1);
    Canvas& c = k.frames[0];
    c.Rect(0, 0, 128, 128, kIron);
    c.Rect(4, 4, 124, 124, kBrew);
    for (int32_t i = 1; i < 4; ++i) {
      c.Rect(i * 32, 4, i * 32 + 1, 124, Mix(kBrew, kInk, 0.25));
      c.Rect(4, i * 32, 124, i * 32 + 1, Mix(kBrew, kInk, 0.25));
    }
    c.Frame(0, 0, 128, 128, kIronLight, 2);
    s.push_back(std::move(k));
  }
  {  // 4: the decanter
    SpriteArt d = Sprite("s_Decanter", 32, 32, 1);
    Canvas& c = d.frames[0];
    c.Disc(16, 18, 12, kGlass);
    c.Rect(12, 2, 20, 10, kGlass);
    c.Arc(16, 18, 0, 10, 20, 160, Mix(kGlass, kInk, 0.2));
    c.Outline(kInk);
    s.push_back(std::move(d));
  }
  {  // 5: a block whose content is not known
    SpriteArt u = Sprite("s_Unknown", 32, 32, 1);
    u.frames[0].Rect(2, 2, 30, 30, kGrey);
    u.frames[0].Text(10, 6, "?", kInk, 4);
    u.frames[0].Outline(kInk);
    s.push_back(std::move(u));
  }
  {  // 6: the six essences
    SpriteArt e = Sprite("s_Essences", 32, 32, 6);
    for (int32_t f = 0; f < 6; ++f) Drop(e.frames[size_t(f)], kEssence[f]);
    s.push_back(std::move(e));
  }
  {  // 7: the splash: a flask filling over eight frames, the title under it
    SpriteArt sp = Sprite("s_Splash", 160, 90, 8, 80, 45);
    for (int32_t f = 0; f < 8; ++f) {
      Canvas& c = sp.frames[size_t(f)];
      c.Disc(80, 40, 22, kGlass);
      c.Rect(74, 6, 86, 22, kGlass);
      const int32_t level = 60 - f * 5;
      for (int32_t y = level; y < 64; ++y)
        for (int32_t x = 56; x < 104; ++x) {
          const double dx = x + 0.5 - 80, dy = y + 0.5 - 40;
          if (dx * dx + dy * dy <= 20 * 20) c.Set(x, y, kEssence[f % 6]);
        }
      c.Disc(72 + f * 2, 30 + (f % 3) * 4, 2, kWhite);
      c.Outline(kInk);
      c.Text(80 - Canvas::TextWidth("PHILTRONE", 2) / 2, 72, "PHILTRONE", kBookPaper, 2);
    }
    s.push_back(std::move(sp));
  }
  {  // 8: the timer's face: waiting, hovered, running
    SpriteArt t = Sprite("s_Timer", 32, 32, 3);
    for (int32_t f = 0; f < 3; ++f) {
      Canvas& c = t.frames[size_t(f)];
      c.Disc(16, 16, 15, f == 2 ? kEssence[0] : kIronLight);
      c.Disc(16, 16, 12, f == 1 ? kWhite : kBookPaper);
      c.Outline(kInk);
    }
    s.push_back(std::move(t));
  }
  {  // 9: the brewing screen's background
    SpriteArt b = Sprite("s_Brew_background", 480, 270, 1);
    Background(b.frames[0], false);
    s.push_back(std::move(b));
  }
  {  // 10: the ingredient storage
    SpriteArt st = Sprite("s_Storage", 32, 32, 1);
    Canvas& c = st.frames[0];
    c.Rect(2, 6, 30, 30, kWood);
    c.Rect(2, 6, 30, 10, kWoodDark);
    c.Line(4, 12, 28, 28, kWoodDark, 2);
    c.Outline(kInk);
    s.push_back(std::move(st));
  }
  {  // 11: every brew item by its id
    SpriteArt items = Sprite("s_Items", 32, 32, 21);
    for (int32_t id = 0; id <= 5; ++id) Ingredient(items.frames[size_t(id)], id);
    for (int32_t id = 7; id <= 12; ++id) Drop(items.frames[size_t(id)], kEssence[id - 7]);
    items.frames[15].Disc(16, 20, 10, kSludge);
    items.frames[15].Disc(11, 14, 4, kSludge);
    items.frames[15].Outline(kInk);
    const Rgb antidote[4] = {{236, 120, 170}, {120, 220, 210}, {250, 236, 150}, {210, 170, 90}};
    for (int32_t id = 16; id <= 19; ++id) Vial(items.frames[size_t(id)], antidote[id - 16]);
    s.push_back(std::move(items));
  }
  {  // 12: the speech box, its origin at the bottom middle
    SpriteArt sb = Sprite("s_Speech", 192, 64, 1, 96, 64);
    Canvas& c = sb.frames[0];
    c.Rect(0, 0, 192, 64, kBookPaper);
    c.Frame(0, 0, 192, 64, kInk, 2);
    c.Frame(3, 3, 189, 61, kPaperShade, 1);
    s.push_back(std::move(sb));
  }
  {  // 13: the storage's right arrow
    SpriteArt a = Sprite("s_Arrow_right", 32, 32, 1);
    Arrow(a.frames[0], false);
    s.push_back(std::move(a));
  }
  {  // 14: the title's background
    SpriteArt b = Sprite("s_Menu_background", 480, 270, 1);
    Background(b.frames[0], true);
    s.push_back(std::move(b));
  }
  {  // 15: the open book, two pages
    SpriteArt bk = Sprite("s_Book", 416, 240, 1);
    Canvas& c = bk.frames[0];
    c.Rect(0, 0, 416, 240, kWoodDark);
    c.Rect(8, 6, 206, 234, kBookPaper);
    c.Rect(210, 6, 408, 234, kBookPaper);
    c.Rect(206, 6, 210, 234, kPaperShade);
    c.Frame(0, 0, 416, 240, kInk, 2);
    s.push_back(std::move(bk));
  }
  {  // 16: the decanter's tap: at rest, hovered
    SpriteArt tap = Sprite("s_Tap", 32, 32, 2);
    for (int32_t f = 0; f < 2; ++f) {
      Canvas& c = tap.frames[size_t(f)];
      c.Rect(12, 0, 20, 14, f ? kIronLight : kIron);
      c.Rect(8, 10, 24, 16, f ? kWhite : kIronLight);
      c.Triangle(12, 16, 20, 16, 16, 26, kGlass);
      c.Outline(kInk);
    }
    s.push_back(std::move(tap));
  }
  {  // 17: the stir cursor around a 2 x 2 block, one more quarter lit per stir
    SpriteArt cur = Sprite("s_Stir_cursor", 96, 96, 6);
    for (int32_t f = 0; f < 6; ++f) {
      Canvas& c = cur.frames[size_t(f)];
      c.Frame(14, 14, 82, 82, kWhite, 2);
      c.Arc(48, 48, 40, 46, -90, -90 + f * 72, kEssence[5]);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t x = k % 2 ? 70 : 10, y = k / 2 ? 70 : 10;
        c.Rect(x, y, x + 16, y + 16, k < f ? kEssence[1] : kGrey);
      }
    }
    s.push_back(std::move(cur));
  }
  s.push_back(Spare(18, kEssence[0]));
  s.push_back(Spare(19, kEssence[1]));
  {  // 20: the antidote
    SpriteArt a = Sprite("s_Antidote", 32, 32, 1);
    Vial(a.frames[0], {236, 120, 170});
    s.push_back(std::move(a));
  }
  s.push_back(Spare(21, kEssence[3]));
  {  // 22: the trash can
    SpriteArt t = Sprite("s_Trash", 32, 32, 1);
    Canvas& c = t.frames[0];
    c.Rect(7, 8, 25, 30, kIronLight);
    c.Rect(5, 5, 27, 9, kIron);
    for (int32_t x = 11; x < 24; x += 4) c.Rect(x, 11, x + 1, 27, kIron);
    c.Outline(kInk);
    s.push_back(std::move(t));
  }
  s.push_back(Spare(23, kEssence[5]));
  {  // 24: the failed mixture
    SpriteArt fm = Sprite("s_Failed_mixture", 32, 32, 1);
    fm.frames[0].Disc(16, 18, 11, kSludge);
    fm.frames[0].Text(10, 8, "X", kInk, 3);
    fm.frames[0].Outline(kInk);
    s.push_back(std::move(fm));
  }
  s.push_back(Spare(25, kEssence[1]));
  {  // 26: the swirl over a stirred cell, turning
    SpriteArt sw = Sprite("s_Stir_swirl", 64, 64, 6);
    for (int32_t f = 0; f < 6; ++f) {
      Canvas& c = sw.frames[size_t(f)];
      const double a = f * 60.0;
      c.Arc(32, 32, 20, 26, a, a + 120, kWhite);
      c.Arc(32, 32, 10, 15, a + 180, a + 300, Mix(kWhite, kBrew, 0.4));
    }
    s.push_back(std::move(sw));
  }
  return s;
}

}  // namespace gamedata::philtrone
