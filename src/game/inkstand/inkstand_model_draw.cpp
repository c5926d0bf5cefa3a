// The model's draw: one page of the laid-out text put on screen by a single world
// matrix made of the element's origin, scale, angle and the model's fit scale and
// vertical alignment. The glyph vertices stay as built; the matrix that was current
// before is put back once the page has submitted its vertex buffers.
#include "core/accessor.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_element_names.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

namespace {

kvc::Builtin matrix_build("matrix_build");
kvc::Builtin matrix_multiply("matrix_multiply");
kvc::Builtin matrix_get("matrix_get");
kvc::Builtin matrix_set("matrix_set");
constexpr double kMatrixWorld = 2;

// The height the alignment offset is taken from: fit-to-box stores the height already
// scaled by the fit scale, and the world matrix scales the offset again, so it is
// worked out from the unscaled height.
double UnscaledHeight(const RValue& height, const RValue& fit) {
  const double h = RValue_ToReal(&height);
  if (fit.Kind() == KIND_UNDEFINED) return h;
  const double scale = RValue_ToReal(&fit);
  return scale == 0 || kvc::Equal(fit, 1) ? h : h / scale;
}

}  // namespace

// draw(x, y, element)
RValue& KVL_METHOD(__inkstand_class_model, 18510)(CInstance* self, CInstance* other, RValue& result,
                                                  int argc, RValue** args) {
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_model, 18510), self, result);
  kvc::Self me(self, other);
  frame.Line(186);
  if (me[member::flushed]) return result;
  const RValue& x = kvc::Arg(argc, args, 0);
  const RValue& y = kvc::Arg(argc, args, 1);
  kvc::Value element = kvc::Arg(argc, args, 2);
  frame.Line(188);
  if (element == kvc::Undefined()) element = me.Global(global::__inkstand_default_element);
  frame.Line(190);
  me[member::last_drawn] = me.Global(builtin::current_time);
  frame.Line(192);
  const RValue pageIndex = element[member::__page];
  RValue pages = me[element_names::pages_array];
  const RValue page = *pages[int32_t(RValue_ToInt64(&pageIndex))];
  const RValue height = me[member::height];

  frame.Line(195);
  const RValue originX = element[member::origin_x];
  const RValue originY = element[member::origin_y];
  const double left = -RValue_ToReal(&originX);
  double top = -RValue_ToReal(&originY);
  const RValue fit = me[element_names::fit_scale];
  const RValue xs = element[member::xscale] * fit;
  const RValue ys = element[member::yscale] * fit;
  const RValue rotation = element[member::angle];

  frame.Line(205);
  const RValue valign = me[member::valign];
  if (kvc::Equal(valign, 1)) {
    top -= double(int64_t(UnscaledHeight(height, fit)) / 2);
  }
  if (kvc::Equal(valign, 2)) {
    top -= UnscaledHeight(height, fit);
  }

  frame.Line(215);
  RValue matrix;
  if (kvc::Equal(xs, 1) && kvc::Equal(ys, 1) && kvc::Equal(rotation, 0)) {
    matrix = me(matrix_build, RValue(left) + x, RValue(top) + y, 0, 0, 0, 0, 1, 1, 1);
  } else {
    matrix = me(matrix_multiply, me(matrix_build, left, top, 0, 0, 0, 0, 1, 1, 1),
                me(matrix_build, x, y, 0, 0, 0, rotation, xs, ys, 1));
  }
  frame.Line(222);
  const RValue previous = me(matrix_get, kMatrixWorld);
  matrix = me(matrix_multiply, matrix, previous);
  me(matrix_set, kMatrixWorld, matrix);
  frame.Line(226);
  CallMember(self, other, page, member::__submit, element);
  frame.Line(228);
  me(matrix_set, kMatrixWorld, previous);
  return result;
}
