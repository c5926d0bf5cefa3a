// The null model: what an element gets instead of a laid-out model when it has none to
// give (it was flushed, or its text is empty). It carries the status fields and flags
// that element code reads from a model, and its methods draw nothing and answer empty.
#include <initializer_list>

#include "core/accessor.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

RValue& kvl_GlobalScript___inkstand_class_null_model(CInstance* self, CInstance*, RValue& result,
                                                     int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_null_model", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_null_model,
                       kvl_Script___inkstand_class_null_model);
  return result;
}

// function __inkstand_class_null_model() constructor
// {
//     last_drawn = current_time;
//     flushed = false;
//     valign = fa_top;
//     uses_standard_font = false;
//     uses_msdf_font = false;
//     static draw = function() {}
//     ... (the methods below)
// }
RValue& kvl_Script___inkstand_class_null_model(CInstance* self, CInstance* other, RValue& result,
                                               int, RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_class_null_model", self, result);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_null_model",
                               kvl_Script___inkstand_class_null_model_CodeId.id);
#define KVL_BIND_NULL_MODEL_METHOD(X, name, number, answer) \
  constructor.StaticMethod(member::name, KVL_METHOD(__inkstand_class_null_model, number));
  INKSTAND_NULL_MODEL_METHODS(KVL_BIND_NULL_MODEL_METHOD, )
#undef KVL_BIND_NULL_MODEL_METHOD
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  frame.Line(3);
  me[member::last_drawn] = me.Global(builtin::current_time);
  frame.Line(4);
  me[member::flushed] = 0;
  frame.Line(5);
  me[member::valign] = 0;
  frame.Line(6);
  me[member::uses_standard_font] = 0;
  frame.Line(7);
  me[member::uses_msdf_font] = 0;
  return result;
}

namespace {

enum class Answer { NONE, ZERO, ARRAY, LTRB };

RValue NullModelAnswer(Answer answer, CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  switch (answer) {
    case Answer::NONE:
      break;
    case Answer::ZERO:
      return 0;
    case Answer::LTRB:
      me.Script(kvl_Script___inkstand_error,
                "INKSTAND_CREATE_GLYPH_LTRB_ARRAY is not enabled\nPlease set this macro to "
                "<true> to use this function");
      [[fallthrough]];
    case Answer::ARRAY:
      return me(fn::NewKVLArray);
  }
  return RValue();
}

}  // namespace

// The methods, each a function of its own that ignores its arguments; get_bbox is
// written out below.
#define KVL_DEFINE_NULL_MODEL_METHOD(name, number, answer)                                     \
  RValue& KVL_METHOD(__inkstand_class_null_model, number)(CInstance * self, CInstance * other, \
                                                          RValue & result, int, RValue**) {    \
    kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_null_model, number), self, result);      \
    result = NullModelAnswer(Answer::answer, self, other);                                     \
    return result;                                                                             \
  }
#define KVL_NULL_MODEL_METHOD(X, name, number, answer) KVL_NULL_MODEL_METHOD_##answer(name, number)
#define KVL_NULL_MODEL_METHOD_NONE(name, number) KVL_DEFINE_NULL_MODEL_METHOD(name, number, NONE)
#define KVL_NULL_MODEL_METHOD_ZERO(name, number) KVL_DEFINE_NULL_MODEL_METHOD(name, number, ZERO)
#define KVL_NULL_MODEL_METHOD_ARRAY(name, number) KVL_DEFINE_NULL_MODEL_METHOD(name, number, ARRAY)
#define KVL_NULL_MODEL_METHOD_LTRB(name, number) KVL_DEFINE_NULL_MODEL_METHOD(name, number, LTRB)
#define KVL_NULL_MODEL_METHOD_BBOX(name, number)
INKSTAND_NULL_MODEL_METHODS(KVL_NULL_MODEL_METHOD, )

// static get_bbox = function()
// {
//     return { left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 };
// }
RValue& KVL_METHOD(__inkstand_class_null_model, 411145)(CInstance* self, CInstance* other,
                                                        RValue& result, int, RValue**) {
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_null_model, 411145), self, result);
  StoreLiteral(KVL_CODE_ID(KVL_METHOD(__inkstand_class_null_model, 411145)).id,
               member::___struct___7, KVL_LITERAL(7, __inkstand_class_null_model, 411145));
  frame.Line(4111);
  RValue box = NewLiteral(KVL_CODE_ID(KVL_LITERAL(7, __inkstand_class_null_model, 411145)).id,
                          KVL_LITERAL_NAME(7, __inkstand_class_null_model, 411145));
  kvc::CallDirect(KVL_LITERAL(7, __inkstand_class_null_model, 411145), AsInstance(box.obj), other);
  result = box;
  return result;
}

// The box literal's body.
RValue& KVL_LITERAL(7, __inkstand_class_null_model, 411145)(CInstance* self, CInstance* other,
                                                            RValue& result, int, RValue**) {
  kvc::Frame frame(KVL_LITERAL_NAME(7, __inkstand_class_null_model, 411145), self, result);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  for (const kvc::Var* field : {&member::left, &member::top, &member::right, &member::bottom,
                                &member::width, &member::height})
    me[*field] = 0;
  return result;
}
