// The null element: the placeholder for no text element. It answers every public method
// of a text element and does nothing: its setters give back the null element itself, so
// that a chain of calls runs to its end, and its queries give fixed neutral values.
#include "core/accessor.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

RValue& kvl_GlobalScript___inkstand_class_null_element(CInstance* self, CInstance*, RValue& result,
                                                       int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_null_element", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_null_element,
                       kvl_Script___inkstand_class_null_element);
  return result;
}

// function __inkstand_class_null_element() constructor
// {
//     static overwrite = function() { return self; }
//     ... (one static method per public method of the text element)
// }
RValue& kvl_Script___inkstand_class_null_element(CInstance* self, CInstance*, RValue& result, int,
                                                 RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_class_null_element", self, result);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_null_element",
                               kvl_Script___inkstand_class_null_element_CodeId.id);
#define KVL_BIND_NULL_ELEMENT_METHOD(X, name, number, answer) \
  constructor.StaticMethod(member::name, KVL_METHOD(__inkstand_class_null_element, number));
  INKSTAND_NULL_ELEMENT_METHODS(KVL_BIND_NULL_ELEMENT_METHOD, )
#undef KVL_BIND_NULL_ELEMENT_METHOD
  return result;
}

// The methods, each a function of its own that ignores its arguments. What each answers:
#define KVL_NULL_ANSWER_SELF(frame, self, result) result = kvc::Self(self)
#define KVL_NULL_ANSWER_ZERO(frame, self, result) result = RValue(0)
#define KVL_NULL_ANSWER_ONE(frame, self, result) result = RValue(1)
#define KVL_NULL_ANSWER_NONE(frame, self, result)
#define KVL_DEFINE_NULL_ELEMENT_METHOD(X, name, number, answer)                               \
  RValue& KVL_METHOD(__inkstand_class_null_element, number)(CInstance * self, CInstance*,     \
                                                            RValue & result, int, RValue**) { \
    kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_null_element, number), self, result);   \
    KVL_NULL_ANSWER_##answer(frame, self, result);                                            \
    return result;                                                                            \
  }
// get_bbox is written out below.
#define KVL_NULL_ELEMENT_METHOD(X, name, number, answer) \
  KVL_NULL_ELEMENT_METHOD_##answer(name, number)
#define KVL_NULL_ELEMENT_METHOD_SELF(name, number) \
  KVL_DEFINE_NULL_ELEMENT_METHOD(, name, number, SELF)
#define KVL_NULL_ELEMENT_METHOD_ZERO(name, number) \
  KVL_DEFINE_NULL_ELEMENT_METHOD(, name, number, ZERO)
#define KVL_NULL_ELEMENT_METHOD_ONE(name, number) \
  KVL_DEFINE_NULL_ELEMENT_METHOD(, name, number, ONE)
#define KVL_NULL_ELEMENT_METHOD_NONE(name, number) \
  KVL_DEFINE_NULL_ELEMENT_METHOD(, name, number, NONE)
#define KVL_NULL_ELEMENT_METHOD_BBOX(name, number)
INKSTAND_NULL_ELEMENT_METHODS(KVL_NULL_ELEMENT_METHOD, )

// static get_bbox = function(_x, _y)
// {
//     return { left: _x, top: _y, right: _x, bottom: _y, width: 0, height: 0,
//              x0: _x, y0: _y, x1: _x, y1: _y, x2: _x, y2: _y, x3: _x, y3: _y };
// }
// The margins a text element takes after x and y are ignored; nothing is converted.
RValue& KVL_METHOD(__inkstand_class_null_element, 311554)(CInstance* self, CInstance* other,
                                                          RValue& result, int argc, RValue** args) {
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_null_element, 311554), self, result);
  StoreLiteral(KVL_CODE_ID(KVL_METHOD(__inkstand_class_null_element, 311554)).id,
               member::___struct___2, KVL_LITERAL(2, __inkstand_class_null_element, 311554));
  frame.Line(3115);
  const RValue& x = kvc::Arg(argc, args, 0);
  const RValue& y = kvc::Arg(argc, args, 1);
  RValue box = NewLiteral(KVL_CODE_ID(KVL_LITERAL(2, __inkstand_class_null_element, 311554)).id,
                          KVL_LITERAL_NAME(2, __inkstand_class_null_element, 311554));
  kvc::CallDirect(KVL_LITERAL(2, __inkstand_class_null_element, 311554), AsInstance(box.obj), other,
                  x, y);
  result = box;
  return result;
}

// The box literal's body: fills the new struct from the two values it closes over.
RValue& KVL_LITERAL(2, __inkstand_class_null_element, 311554)(CInstance* self, CInstance* other,
                                                              RValue& result, int argc,
                                                              RValue** args) {
  kvc::Frame frame(KVL_LITERAL_NAME(2, __inkstand_class_null_element, 311554), self, result);
  kvc::Self me(self, other);
  const RValue& x = kvc::Arg(argc, args, 0);
  const RValue& y = kvc::Arg(argc, args, 1);
  kvc::Holder hold(self);
  me[member::left] = x;
  me[member::top] = y;
  me[member::right] = x;
  me[member::bottom] = y;
  me[member::width] = 0;
  me[member::height] = 0;
  me[member::x0] = x;
  me[member::y0] = y;
  me[member::x1] = x;
  me[member::y1] = y;
  me[member::x2] = x;
  me[member::y2] = y;
  me[member::x3] = x;
  me[member::y3] = y;
  return result;
}
