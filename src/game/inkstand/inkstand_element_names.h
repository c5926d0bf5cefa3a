// Names that the element's drawing and query methods read beside the shared ones of
// inkstand_builtins.h: the element's own methods that they call through the element, and
// the model fields they read.
#pragma once
#include "vm/compiled.h"

namespace inkstand::element_names {

extern kvc::Var __get_model;
extern kvc::Var __update_typewriter;
extern kvc::Var fit_scale;
extern kvc::Var pages_array;
extern kvc::Var ___struct___5;

}  // namespace inkstand::element_names
