// The Bezier path as the generator uses it: set up from the element before layout, applied
// to each finished vertex buffer. The generator is not re-entrant (it fills the library's
// one work buffer), so the path of the generation running is kept here.
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "game/inkstand/inkstand_bezier.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_markup.h"

namespace inkstand {

namespace {

BezierPath g_path;

}  // namespace

void Bezier_SetUp(GeneratorState& s) {
  RValue curve = s.element[inkstand::member::bezier_array];
  const RValue count = s.me(inkstand::fn::array_length, curve);
  const int32_t n = RValue_ToInt32(&count);
  double numbers[6] = {};
  for (int32_t i = 0; i < 6 && i < n; ++i) numbers[i] = markup::ToReal(*curve[i]);
  g_path = BezierPath_Measure(numbers);
  if (!g_path.inUse) return;
  const double length = g_path.Length();
  if (!(s.model_max_width < 0))
    markup::Trace(s, "Warning! Maximum width set by inkstand_set_wrap() (", s.model_max_width,
                  ") has been replaced with Bezier curve length (", length,
                  "). Use -1 as the maximum width to turn off this warning");
  s.model_max_width = length;
}

bool Bezier_InUse() {
  return g_path.inUse;
}

void Bezier_PlaceBufferQuads(const RValue& buffer) {
  IBuffer* data = Buffer_Get(RValue_ToInt32(&buffer));
  if (!data || !g_path.inUse) return;
  // Only the bytes written: the space after them holds no quad.
  const int32_t written = data->cursor < data->size ? data->cursor : data->size;
  BezierPath_PlaceQuads(g_path, data->data, size_t(written > 0 ? written : 0));
}

}  // namespace inkstand
