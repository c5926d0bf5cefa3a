// Horizontal alignment and page finishing: the extent of every page and of the model,
// the pin box of pinned lines, and the last rewrite of each vertex buffer's vertices by
// their line's x offset and, with variable line heights, their line's y.
#include "game/inkstand/inkstand_bezier.h"
#include "game/inkstand/inkstand_generator_steps.h"

namespace inkstand {

using namespace gen;

namespace {

// Turns each line's alignment and width into extents first and vertex shifts second. AlignAndBound
// must run before any FinishVertexBuffer call, because pinned lines without a wrap width are
// placed against the model extent it writes. FinishVertexBuffer then works on the record and page
// lines currently held in the state, adding offsets to the vertex bytes in place, so each buffer
// may pass through it only once. The enumerators equal the numbers stored in a line's halign, 0 to
// 5, so their order must stay.
enum Align { kLeft, kCentre, kRight, kPinLeft, kPinCentre, kPinRight };

double Half(double n) {
  return IntegerHalf(RValue(n));
}

// Both ends start at 0, so the origin always lies inside the extent. A centred line of width 101
// gives -50 to 50. Pinned widths are kept apart because they take no side of the origin until
// Widen.
struct Extent {
  double min = 0, max = 0, pinned = 0;

  void Add(const kvc::Value& halign, double w) {
    if (halign == kLeft) {
      max = Max(max, w);
    } else if (halign == kCentre) {
      const double h = Half(w);
      min = Min(min, -h);
      max = Max(max, h);
    } else if (halign == kRight) {
      min = Min(min, -w);
    } else if (halign == kPinLeft || halign == kPinCentre || halign == kPinRight) {
      pinned = Max(pinned, w);
    }
  }

  // Pinned lines wider than the rest widen the extent away from the origin.
  void Widen() {
    const double span = max - min;
    if (!(kvc::Value(pinned) > span)) return;
    const double excess = pinned - span;
    // With pinned lines alone both ends are 0, so this branch makes the box run from 0 to the
    // pinned width.
    if (!(kvc::Value(min) < 0)) {
      max += excess;
    } else if (!(kvc::Value(max) > 0)) {
      min -= excess;
    } else {
      // An extent of -50 to 50 with a pinned width of 160 has an excess of 60 and becomes -80 to
      // 80.
      min -= Half(excess);
      max += Half(excess);
    }
  }

  void WriteTo(const kvc::Value& record) const {
    record[gm::min_x] = min;
    record[gm::max_x] = max;
    record[gm::width] = max - min;
  }
};

// NewPage leaves undefined in the old page's list where a moved line stood; this test lets the
// loops pass over that slot.
bool IsRecord(const kvc::Value& v) {
  return v.Kind() == KIND_OBJECT;
}

// The pin box: the model's extent without a wrap width, else 0 to the wrap width.
void PinBox(GeneratorState& s, double* left, double* right) {
  if (s.model_max_width < 0) {
    *left = D(s.model[gm::min_x]);
    *right = D(s.model[gm::max_x]);
  } else {
    *left = 0;
    *right = D(s.model_max_width);
  }
}

double LineOffset(const kvc::Value& halign, double w, double left, double right) {
  if (halign == kCentre) return -Half(w);
  if (halign == kRight) return -w;
  if (halign == kPinLeft) return left;
  // In a box from 0 to 160, a line of width 60 moves by 80 - 30 = 50; pinned right it would move
  // by 100.
  if (halign == kPinCentre) return Half(left + right) - Half(w);
  if (halign == kPinRight) return right - w;
  return 0;
}

void ShiftField(IBuffer* b, int32_t start, int32_t end, int32_t field, double by) {
  for (int32_t at = start; at + kVertexBytes <= end; at += kVertexBytes)
    PokeF32(b, at + field, double(PeekF32(b, at + field)) + by);
}

}  // namespace

void AlignAndBound(GeneratorState& s) {
  kvc::Self me(s.self, s.other);
  Extent model;
  RValue pages = me[gm::pages_array];
  const kvc::Value pageCount = me(gf::array_length, pages);
  for (int32_t p = 0; p < RValue_ToInt32(&pageCount.Raw()); ++p) {
    const kvc::Value page = *pages[p];
    RValue lines = page[gm::lines_array];
    const kvc::Value lineCount = me(gf::array_length, lines);
    Extent extent;
    for (int32_t l = 0; l < RValue_ToInt32(&lineCount.Raw()); ++l) {
      const kvc::Value line = *lines[l];
      if (!IsRecord(line)) continue;
      const kvc::Value halign = line[gm::halign];
      const double w = D(line[gm::width]);
      extent.Add(halign, w);
      model.Add(halign, w);
    }
    extent.Widen();
    extent.WriteTo(page);
  }
  // The model widens from all lines together, not from the widened pages, so its extent need not
  // match any single page's.
  model.Widen();
  model.WriteTo(s.model);
}

void FinishVertexBuffer(GeneratorState& s) {
  kvc::Self me(s.self, s.other);
  const kvc::Value& record = s.pass_vbuff_data;
  const kvc::Value shader = record[gm::shader];
  if (shader == 1)
    me[gm::uses_standard_font] = 1;
  else if (shader == 2)
    me[gm::uses_msdf_font] = 1;
  IBuffer* b = BufferOf(record[gm::buffer]);
  RValue starts = record[gm::line_start_array];
  const kvc::Value n = me(gf::array_length, starts);
  // The write position closes the last line's range, so line k spans starts[k] to starts[k + 1].
  // The count n was taken beforehand and leaves this extra entry out.
  me(gf::array_push, starts, double(TellOf(b)));
  double left, right;
  PinBox(s, &left, &right);
  const bool fixed = bool(s.line_height_fixed);
  RValue lines = s._page_lines_array;
  for (int32_t k = 0; k < RValue_ToInt32(&n.Raw()); ++k) {
    const kvc::Value line = *lines[k];
    if (!IsRecord(line)) continue;
    const int32_t start = RValue_ToInt32(starts[k]);
    const int32_t end = RValue_ToInt32(starts[k + 1]);
    if (end - start <= 0 || !b) continue;
    const double offset = LineOffset(line[gm::halign], D(line[gm::width]), left, right);
    if (kvc::Value(offset) != 0) ShiftField(b, start, end, kOffsetX, offset);
    if (!fixed) ShiftField(b, start, end, kOffsetY, D(line[gm::y]));
  }
  Bezier_PlaceBufferQuads(record[gm::buffer]);  // text along a curve, if any
}

}  // namespace inkstand
