// What a text element answers about its laid-out text: the box it covers on screen, its
// size, its pages and lines. Each answer comes from the element's model, which a query
// builds when none is cached yet, so it is the layout the next draw shows.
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
kvc::Builtin matrix_transform_vertex("matrix_transform_vertex");

RValue Model(CInstance* self, CInstance* other) {
  return CallMember(self, other, kvc::Self(self), element_names::__get_model, 1);
}

// The argument at i when it is passed and not undefined, else 0.
RValue NumberArg(int argc, RValue** args, int i) {
  const RValue& value = kvc::Arg(argc, args, i);
  return i < argc && !kvc::Equal(value, kvc::Undefined()) ? value : RValue(0);
}

// The page a page query asks for: its argument, else the element's current page.
RValue PageArg(const kvc::Self& me, int argc, RValue** args) {
  if (argc > 0 && !kvc::Equal(*args[0], kvc::Undefined())) return *args[0];
  return me[member::__page];
}

RValue Real(const RValue& value) {
  return RValue(RValue_ToReal(&value));
}

}  // namespace

#define KVL_BBOX_LITERAL KVL_LITERAL(5, __inkstand_class_element, 21304117)

// get_bbox(x, y, margin_left, margin_top, margin_right, margin_bottom): the box the whole
// text covers when drawn at (x, y), each edge pushed out by its margin before the
// element's scale and rotation apply, with the four transformed corners.
KVL_ELEMENT_METHOD(21304117) {
  KVL_ELEMENT_FRAME(21304117);
  kvc::Self me(self, other);
  StoreLiteral(KVL_CODE_ID(KVL_METHOD(__inkstand_class_element, 21304117)).id,
               element_names::___struct___5, KVL_BBOX_LITERAL);
  frame.Line(21305);
  const RValue x = NumberArg(argc, args, 0), y = NumberArg(argc, args, 1);
  const RValue marginLeft = NumberArg(argc, args, 2), marginTop = NumberArg(argc, args, 3);
  const RValue marginRight = NumberArg(argc, args, 4), marginBottom = NumberArg(argc, args, 5);

  frame.Line(21312);
  const kvc::Value model = Model(self, other);
  const kvc::Value box = CallMember(self, other, model, member::get_bbox, kvc::Undefined());
  RValue modelLeft = box[member::left];
  RValue modelRight = box[member::right];
  const RValue modelHeight = box[member::height];
  // A fitted model is drawn at its fit scale, its height already stored scaled: the
  // horizontal extent is scaled alike so that the box is the one drawn.
  const bool laidOut = model.Raw().obj != RValue(me.Global(global::__inkstand_null_model)).obj;
  const RValue fit = laidOut ? RValue(model[element_names::fit_scale]) : RValue(1);
  if (!kvc::Equal(fit, 1)) {
    modelLeft = modelLeft * fit;
    modelRight = modelRight * fit;
  }

  frame.Line(21316);
  RValue topOffset, bottomOffset;
  const RValue valign = model[member::valign];
  if (kvc::Equal(valign, 0)) {
    topOffset = RValue(0);
    bottomOffset = modelHeight;
  } else if (kvc::Equal(valign, 1)) {
    const double half = double(RValue_ToInt64(&modelHeight) / 2);
    topOffset = RValue(-half);
    bottomOffset = RValue(half);
  } else if (kvc::Equal(valign, 2)) {
    topOffset = Value_Negate(Real(modelHeight));
    bottomOffset = RValue(0);
  }

  const RValue originX = me[member::origin_x];
  const RValue originY = me[member::origin_y];
  const RValue xscale = me[member::xscale];
  const RValue yscale = me[member::yscale];
  const RValue angle = me[member::angle];
  RValue left, top, right, bottom, corners[8];
  frame.Line(21330);
  if (kvc::Equal(xscale, 1) && kvc::Equal(yscale, 1) && kvc::Equal(angle, 0)) {
    left = x - originX + modelLeft - marginLeft;
    top = y - originY + topOffset - marginTop;
    right = x - originX + modelRight + marginRight;
    bottom = y - originY + bottomOffset + marginBottom;
    const RValue* order[8] = {&left, &top, &right, &top, &left, &bottom, &right, &bottom};
    for (int i = 0; i < 8; ++i) corners[i] = *order[i];
  } else {
    frame.Line(21345);
    RValue matrix = me(matrix_build, Value_Negate(Real(originX)), Value_Negate(Real(originY)), 0, 0,
                       0, 0, 1, 1, 1);
    matrix = me(matrix_multiply, matrix, me(matrix_build, x, y, 0, 0, 0, angle, xscale, yscale, 1));
    const RValue l = modelLeft - marginLeft, t = topOffset - marginTop;
    const RValue r = modelRight + marginRight, b = bottomOffset + marginBottom;
    const RValue* points[4][2] = {{&l, &t}, {&r, &t}, {&l, &b}, {&r, &b}};
    for (int i = 0; i < 4; ++i) {
      RValue vertex = me(matrix_transform_vertex, matrix, *points[i][0], *points[i][1], 0);
      corners[2 * i] = *vertex[0];
      corners[2 * i + 1] = *vertex[1];
    }
    frame.Line(21360);
    left = me(fn::min, corners[0], corners[2], corners[4], corners[6]);
    top = me(fn::min, corners[1], corners[3], corners[5], corners[7]);
    right = me(fn::max, corners[0], corners[2], corners[4], corners[6]);
    bottom = me(fn::max, corners[1], corners[3], corners[5], corners[7]);
  }
  frame.Line(21366);
  const RValue width = 1 + right - left;
  const RValue height = 1 + bottom - top;

  RValue result14 = NewLiteral(KVL_CODE_ID(KVL_BBOX_LITERAL).id, KVL_STRINGIFY(KVL_BBOX_LITERAL));
  kvc::CallDirect(KVL_BBOX_LITERAL, AsInstance(result14.obj), other, left, top, right, bottom,
                  width, height, corners[0], corners[1], corners[2], corners[3], corners[4],
                  corners[5], corners[6], corners[7]);
  result = result14;
  return result;
}

// The box literal's constructor: the fourteen fields from its arguments, in order.
RValue& KVL_BBOX_LITERAL(CInstance* self, CInstance* other, RValue& result, int argc,
                         RValue** args) {
  kvc::Frame frame(KVL_STRINGIFY(KVL_BBOX_LITERAL), self, result);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  const kvc::Var* const fields[14] = {
      &member::left,   &member::top, &member::right, &member::bottom, &member::width,
      &member::height, &member::x0,  &member::y0,    &member::x1,     &member::y1,
      &member::x2,     &member::y2,  &member::x3,    &member::y3};
  for (int i = 0; i < 14; ++i) me[*fields[i]] = kvc::Arg(argc, args, i);
  return result;
}

// The queries the model answers without a page: the model's method of the same name.
#define KVL_MODEL_QUERY(number, name)                                   \
  KVL_ELEMENT_METHOD(number) {                                          \
    KVL_ELEMENT_FRAME(number);                                          \
    (void)argc;                                                         \
    (void)args;                                                         \
    frame.Line(number / 1000);                                          \
    result = CallMember(self, other, Model(self, other), member::name); \
    return result;                                                      \
  }
KVL_MODEL_QUERY(24946118, get_width)
KVL_MODEL_QUERY(25049119, get_height)
KVL_MODEL_QUERY(25230121, get_pages)
KVL_MODEL_QUERY(26781128, get_wrapped)
KVL_MODEL_QUERY(27137130, get_ltrb_array)
#undef KVL_MODEL_QUERY

// The page queries: the given page, or the current one.
#define KVL_PAGE_QUERY(number, name)                                          \
  KVL_ELEMENT_METHOD(number) {                                                \
    KVL_ELEMENT_FRAME(number);                                                \
    kvc::Self me(self, other);                                                \
    const RValue page = PageArg(me, argc, args);                              \
    frame.Line(number / 1000);                                                \
    result = CallMember(self, other, Model(self, other), member::name, page); \
    return result;                                                            \
  }
KVL_PAGE_QUERY(25352122, get_page_height)
KVL_PAGE_QUERY(25567123, get_page_width)
KVL_PAGE_QUERY(26913129, get_line_count)
#undef KVL_PAGE_QUERY

// get_page(): the current page as stored.
KVL_ELEMENT_METHOD(25151120) {
  KVL_ELEMENT_FRAME(25151120);
  kvc::Self me(self, other);
  (void)other;
  (void)argc;
  (void)args;
  result = me[member::__page];
  return result;
}

// on_last_page(): the current page is the last one, or beyond it.
KVL_ELEMENT_METHOD(25765124) {
  KVL_ELEMENT_FRAME(25765124);
  (void)argc;
  (void)args;
  frame.Line(25766);
  const RValue pages = CallMember(self, other, kvc::Self(self), member::get_pages);
  const RValue page = CallMember(self, other, kvc::Self(self), member::get_page);
  const RValue last = pages - 1;
  const int c = RValue_Compare(&page, &last, MathEpsilon, false);
  result = RValue(c != COMPARE_INCOMPARABLE && c >= 0 ? 1 : 0);
  return result;
}
