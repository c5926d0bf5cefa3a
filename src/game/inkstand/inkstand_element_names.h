// Names that the element's drawing and query methods read beside the shared ones of
// inkstand_builtins.h: the element's own methods that they call through the element, and
// the model fields they read; and the shape those methods are written in.
#pragma once
#include "game/inkstand/inkstand_code.h"
#include "vm/compiled.h"

namespace inkstand::element_names {

extern kvc::Var __get_model;
extern kvc::Var __update_typewriter;
extern kvc::Var fit_scale;
extern kvc::Var pages_array;
extern kvc::Var ___struct___5;

}  // namespace inkstand::element_names

// The signature and frame of a text element's method, by the method's number.
#define KVL_ELEMENT_METHOD(number)                                                          \
  RValue& KVL_METHOD(__inkstand_class_element, number)(CInstance * self, CInstance * other, \
                                                       RValue & result, int argc, RValue** args)
#define KVL_ELEMENT_FRAME(number) \
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_element, number), self, result)
