// The distance-field mode of the font baker: every glyph's outline, read unhinted in font
// units and scaled to the em size, gives each atlas pixel its exact signed distance to the
// nearest segment or curve (positive inside), clamped to the distance range and stored as
// 0.5 + distance / range in red, green and blue alike. The MSDF shader's median of three
// equal channels is that one value, so the field behaves as a single-channel one: edges
// exact, corners slightly rounded.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "gamedata/font_baker.h"
#include "gamedata/freetype_face.h"

namespace gamedata {

namespace {

constexpr int32_t kAtlasWidth = 512;
constexpr int32_t kGap = 2;  // between cells, and round the atlas's edge

struct Point {
  double x, y;
};

Point Lerp(Point a, Point b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// One piece of an outline: a line (2 points), a quadratic (3) or a cubic (4) curve.
struct Piece {
  int order = 1;
  std::array<Point, 4> p{};

  Point At(double t) const {
    if (order == 1) return Lerp(p[0], p[1], t);
    if (order == 2) return Lerp(Lerp(p[0], p[1], t), Lerp(p[1], p[2], t), t);
    const Point a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
    return Lerp(Lerp(a, b, t), Lerp(b, c, t), t);
  }
  Point Slope(double t) const {
    if (order == 1) return {p[1].x - p[0].x, p[1].y - p[0].y};
    if (order == 2) {
      const Point a = {p[1].x - p[0].x, p[1].y - p[0].y}, b = {p[2].x - p[1].x, p[2].y - p[1].y};
      return {2 * (a.x + (b.x - a.x) * t), 2 * (a.y + (b.y - a.y) * t)};
    }
    const Point a = {p[1].x - p[0].x, p[1].y - p[0].y}, b = {p[2].x - p[1].x, p[2].y - p[1].y},
                c = {p[3].x - p[2].x, p[3].y - p[2].y};
    const double u = 1 - t;
    return {3 * (u * u * a.x + 2 * u * t * b.x + t * t * c.x),
            3 * (u * u * a.y + 2 * u * t * b.y + t * t * c.y)};
  }
};

double Distance2(Point a, Point b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The squared distance from q to the piece: exact for a line; for a curve the nearest of
// a coarse walk refined by Newton steps on the slope's dot product, which converges to
// the foot of the perpendicular (or stops at an end).
double PieceDistance2(const Piece& s, Point q) {
  if (s.order == 1) {
    const double dx = s.p[1].x - s.p[0].x, dy = s.p[1].y - s.p[0].y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((q.x - s.p[0].x) * dx + (q.y - s.p[0].y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance2(s.At(t), q);
  }
  constexpr int kSteps = 16;
  double best = Distance2(s.p[0], q), bestT = 0;
  for (int i = 1; i <= kSteps; ++i) {
    const double t = double(i) / kSteps, d = Distance2(s.At(t), q);
    if (d < best) best = d, bestT = t;
  }
  double t = bestT;
  for (int i = 0; i < 8; ++i) {
    const Point at = s.At(t), slope = s.Slope(t);
    const double h = 1e-4;
    const Point ahead = s.Slope(std::min(t + h, 1.0)), behind = s.Slope(std::max(t - h, 0.0));
    const double f = (at.x - q.x) * slope.x + (at.y - q.y) * slope.y;
    const double span = std::min(t + h, 1.0) - std::max(t - h, 0.0);
    const Point curvature = {(ahead.x - behind.x) / span, (ahead.y - behind.y) / span};
    const double df = slope.x * slope.x + slope.y * slope.y + (at.x - q.x) * curvature.x +
                      (at.y - q.y) * curvature.y;
    if (std::abs(df) < 1e-12) break;
    t = std::clamp(t - f / df, 0.0, 1.0);
  }
  return std::min(best, Distance2(s.At(t), q));
}

struct Outline {
  std::vector<Piece> pieces;
  std::vector<std::pair<Point, Point>> edges;  // the pieces flattened, for the winding
  Point last{};
  double scale = 1;  // font units to atlas pixels
};

Point Scaled(const Outline& o, const FT_Vector* v) {
  return {double(v->x) * o.scale, double(v->y) * o.scale};
}

int MoveTo(const FT_Vector* to, void* user) {
  Outline* o = static_cast<Outline*>(user);
  o->last = Scaled(*o, to);
  return 0;
}
void Add(Outline* o, Piece piece) {
  const int steps = piece.order == 1 ? 1 : 32;
  Point from = piece.p[0];
  for (int i = 1; i <= steps; ++i) {
    const Point to = piece.At(double(i) / steps);
    o->edges.push_back({from, to});
    from = to;
  }
  o->pieces.push_back(piece);
  o->last = piece.p[size_t(piece.order)];
}
int LineTo(const FT_Vector* to, void* user) {
  Outline* o = static_cast<Outline*>(user);
  Add(o, {1, {o->last, Scaled(*o, to)}});
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Outline* o = static_cast<Outline*>(user);
  Add(o, {2, {o->last, Scaled(*o, control), Scaled(*o, to)}});
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Outline* o = static_cast<Outline*>(user);
  Add(o, {3, {o->last, Scaled(*o, c1), Scaled(*o, c2), Scaled(*o, to)}});
  return 0;
}

// The nonzero winding number of the flattened outline round q.
int Winding(const Outline& o, Point q) {
  int winding = 0;
  for (const auto& [a, b] : o.edges) {
    const double cross = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
    if (a.y <= q.y) {
      if (b.y > q.y && cross > 0) ++winding;
    } else if (b.y <= q.y && cross < 0) {
      --winding;
    }
  }
  return winding;
}

// A glyph's field before it is placed: its pixels, row 0 at the top.
struct Field {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> value;
};

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.9g", v);
  return text;
}

}  // namespace

MsdfAtlas BakeMsdfAtlas(const std::string& facePath, int32_t emSize, double range, uint16_t first,
                        uint16_t last) {
  if (emSize <= 0 || !(range > 0))
    throw std::invalid_argument("em size and range must be positive");
  const FreeTypeFace ft(facePath);
  MsdfAtlas atlas;
  atlas.emSize = emSize;
  atlas.range = range;
  const double units = double(ft.face->units_per_EM);
  atlas.lineHeight = double(ft.face->height) / units;
  // The field reaches half the range beyond the outline; one pixel more is the margin
  // that the loader leaves out of every box.
  const int32_t pad = int32_t(std::ceil(range / 2)) + 1;

  std::vector<Field> fields;
  for (uint32_t code = first; code <= last; ++code) {
    if (FT_Load_Char(ft.face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
      throw std::runtime_error("cannot load character " + std::to_string(code));
    const FT_GlyphSlot slot = ft.face->glyph;
    MsdfGlyph g;
    g.code = uint16_t(code);
    g.advance = double(slot->advance.x) / units;
    Field field;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0) {
      Outline outline;
      outline.scale = double(emSize) / units;
      const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
      if (FT_Outline_Decompose(&slot->outline, &funcs, &outline))
        throw std::runtime_error("cannot read the outline of " + std::to_string(code));
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      // The cell in glyph pixels (y up): the ink's box to whole pixels, padded.
      const int32_t left = int32_t(std::floor(double(box.xMin) * outline.scale)) - pad;
      const int32_t bottom = int32_t(std::floor(double(box.yMin) * outline.scale)) - pad;
      const int32_t right = int32_t(std::ceil(double(box.xMax) * outline.scale)) + pad;
      const int32_t top = int32_t(std::ceil(double(box.yMax) * outline.scale)) + pad;
      field.width = right - left;
      field.height = top - bottom;
      field.value.resize(size_t(field.width) * size_t(field.height));
      for (int32_t row = 0; row < field.height; ++row)
        for (int32_t column = 0; column < field.width; ++column) {
          const Point q = {left + column + 0.5, top - row - 0.5};
          double nearest = 1e300;
          for (const Piece& piece : outline.pieces)
            nearest = std::min(nearest, PieceDistance2(piece, q));
          double d = std::sqrt(nearest);
          if (Winding(outline, q) == 0) d = -d;
          const double v = std::clamp(0.5 + d / range, 0.0, 1.0);
          field.value[size_t(row) * size_t(field.width) + size_t(column)] =
              uint8_t(std::lround(v * 255));
        }
      g.hasBounds = true;
      // The drawn box is the cell less its one-pixel margin.
      g.planeLeft = (left + 1) / double(emSize);
      g.planeTop = (top - 1) / double(emSize);
    }
    atlas.glyphs.push_back(g);
    fields.push_back(std::move(field));
  }

  // Shelves left to right in code order, each as tall as its tallest cell.
  int32_t x = kGap, y = kGap, shelf = 0;
  std::vector<std::pair<int32_t, int32_t>> places(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    if (f.width == 0) continue;
    if (f.width + 2 * kGap > kAtlasWidth)
      throw std::runtime_error("a glyph is wider than the atlas");
    if (x + f.width + kGap > kAtlasWidth) {
      x = kGap;
      y += shelf + kGap;
      shelf = 0;
    }
    places[i] = {x, y};
    x += f.width + kGap;
    shelf = std::max(shelf, f.height);
  }
  atlas.width = kAtlasWidth;
  atlas.height = y + shelf + kGap;
  atlas.rgba.assign(size_t(atlas.width) * size_t(atlas.height) * 4, 0);
  for (size_t p = 3; p < atlas.rgba.size(); p += 4) atlas.rgba[p] = 255;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    if (f.width == 0) continue;
    const auto [cx, cy] = places[i];
    for (int32_t row = 0; row < f.height; ++row)
      for (int32_t column = 0; column < f.width; ++column) {
        uint8_t* px =
            &atlas.rgba[(size_t(cy + row) * size_t(atlas.width) + size_t(cx + column)) * 4];
        px[0] = px[1] = px[2] = f.value[size_t(row) * size_t(f.width) + size_t(column)];
      }
    // Pixels counted from the atlas's bottom edge.
    MsdfGlyph& g = atlas.glyphs[i];
    g.atlasLeft = cx;
    g.atlasRight = cx + f.width;
    g.atlasTop = atlas.height - cy;
    g.atlasBottom = atlas.height - (cy + f.height);
  }
  return atlas;
}

std::string MsdfAtlasDescription(const MsdfAtlas& atlas) {
  std::string out = "{\n  \"atlas\": {\"size\": " + std::to_string(atlas.emSize) +
                    ", \"distanceRange\": " + Number(atlas.range) +
                    "},\n  \"metrics\": {\"lineHeight\": " + Number(atlas.lineHeight) +
                    "},\n  \"glyphs\": [";
  for (size_t i = 0; i < atlas.glyphs.size(); ++i) {
    const MsdfGlyph& g = atlas.glyphs[i];
    out += i ? ",\n    " : "\n    ";
    out += "{\"unicode\": " + std::to_string(g.code) + ", \"advance\": " + Number(g.advance);
    if (g.hasBounds) {
      out += ", \"planeBounds\": {\"left\": " + Number(g.planeLeft) +
             ", \"top\": " + Number(g.planeTop) + "}";
      out += ", \"atlasBounds\": {\"left\": " + std::to_string(g.atlasLeft) +
             ", \"top\": " + std::to_string(g.atlasTop) +
             ", \"right\": " + std::to_string(g.atlasRight) +
             ", \"bottom\": " + std::to_string(g.atlasBottom) + "}";
    }
    out += "}";
  }
  return out + "\n  ]\n}\n";
}

}  // namespace gamedata
