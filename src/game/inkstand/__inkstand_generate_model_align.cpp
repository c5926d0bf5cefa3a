// Horizontal alignment and page finishing: the extent of every page and of the model,
// the pin box of pinned lines, and the last rewrite of each vertex buffer's vertices by
// their line's x offset and, with variable line heights, their line's y.
#include "game/inkstand/inkstand_bezier.h"
#include "game/inkstand/inkstand_generator_steps.h"

namespace inkstand {

using namespace gen;

namespace {

enum Align { kLeft, kCentre, kRight, kPinLeft, kPinCentre, kPinRight };

double Half(double n) {
  return IntegerHalf(RValue(n));
}

struct Extent {
  double min = 0, max = 0, pinned = 0;

  void Add(double halign, double w) {
    if (Eq(halign, kLeft)) {
      max = Max(max, w);
    } else if (Eq(halign, kCentre)) {
      const double h = Half(w);
      min = Min(min, -h);
      max = Max(max, h);
    } else if (Eq(halign, kRight)) {
      min = Min(min, -w);
    } else if (Eq(halign, kPinLeft) || Eq(halign, kPinCentre) || Eq(halign, kPinRight)) {
      pinned = Max(pinned, w);
    }
  }

  // Pinned lines wider than the rest widen the extent away from the origin.
  void Widen() {
    const double span = max - min;
    if (!Gt(pinned, span)) return;
    const double excess = pinned - span;
    if (!Lt(min, 0)) {
      max += excess;
    } else if (!Gt(max, 0)) {
      min -= excess;
    } else {
      min -= Half(excess);
      max += Half(excess);
    }
  }

  void WriteTo(const RValue& record) const {
    kvc::Set(record, gm::min_x, min);
    kvc::Set(record, gm::max_x, max);
    kvc::Set(record, gm::width, max - min);
  }
};

bool IsRecord(const RValue& v) {
  return v.Kind() == KIND_OBJECT;
}

// The pin box: the model's extent without a wrap width, else 0 to the wrap width.
void PinBox(GeneratorState& s, double* left, double* right) {
  const double width = D(s.model_max_width);
  if (Lt(width, 0)) {
    *left = D(kvc::Get(s.self, gm::min_x));
    *right = D(kvc::Get(s.self, gm::max_x));
  } else {
    *left = 0;
    *right = width;
  }
}

double LineOffset(double halign, double w, double left, double right) {
  if (Eq(halign, kCentre)) return -Half(w);
  if (Eq(halign, kRight)) return -w;
  if (Eq(halign, kPinLeft)) return left;
  if (Eq(halign, kPinCentre)) return Half(left + right) - Half(w);
  if (Eq(halign, kPinRight)) return right - w;
  return 0;
}

void ShiftField(IBuffer* b, int32_t start, int32_t end, int32_t field, double by) {
  for (int32_t at = start; at + kVertexBytes <= end; at += kVertexBytes)
    PokeF32(b, at + field, double(PeekF32(b, at + field)) + by);
}

}  // namespace

void AlignAndBound(GeneratorState& s) {
  Extent model;
  RValue pages = kvc::Get(s.self, gm::pages_array);
  const RValue pageCount = kvc::Call(gf::array_length, s.self, s.other, pages);
  for (int32_t p = 0; p < RValue_ToInt32(&pageCount); ++p) {
    const RValue page = *pages[p];
    RValue lines = kvc::Get(page, gm::lines_array);
    const RValue lineCount = kvc::Call(gf::array_length, s.self, s.other, lines);
    Extent extent;
    for (int32_t l = 0; l < RValue_ToInt32(&lineCount); ++l) {
      const RValue line = *lines[l];
      if (!IsRecord(line)) continue;
      const double halign = D(kvc::Get(line, gm::halign));
      const double w = D(kvc::Get(line, gm::width));
      extent.Add(halign, w);
      model.Add(halign, w);
    }
    extent.Widen();
    extent.WriteTo(page);
  }
  model.Widen();
  model.WriteTo(s.model);
}

void FinishVertexBuffer(GeneratorState& s) {
  const RValue& record = s.pass_vbuff_data;
  const RValue shader = kvc::Get(record, gm::shader);
  if (kvc::Equal(shader, 1))
    kvc::Set(s.self, gm::uses_standard_font, 1);
  else if (kvc::Equal(shader, 2))
    kvc::Set(s.self, gm::uses_msdf_font, 1);
  IBuffer* b = BufferOf(kvc::Get(record, gm::buffer));
  RValue starts = kvc::Get(record, gm::line_start_array);
  const RValue n = kvc::Call(gf::array_length, s.self, s.other, starts);
  kvc::Call(gf::array_push, s.self, s.other, starts, double(TellOf(b)));
  double left, right;
  PinBox(s, &left, &right);
  const bool fixed = Flag(s.line_height_fixed);
  RValue lines = s._page_lines_array;
  for (int32_t k = 0; k < RValue_ToInt32(&n); ++k) {
    const RValue line = *lines[k];
    if (!IsRecord(line)) continue;
    const int32_t start = RValue_ToInt32(starts[k]);
    const int32_t end = RValue_ToInt32(starts[k + 1]);
    if (end - start <= 0 || !b) continue;
    const double offset =
        LineOffset(D(kvc::Get(line, gm::halign)), D(kvc::Get(line, gm::width)), left, right);
    if (!Eq(offset, 0)) ShiftField(b, start, end, kOffsetX, offset);
    if (!fixed) ShiftField(b, start, end, kOffsetY, D(kvc::Get(line, gm::y)));
  }
  Bezier_PlaceBufferQuads(kvc::Get(record, gm::buffer));  // text along a curve, if any
}

}  // namespace inkstand
