// The names an element's drawing and query methods read.
#include "game/inkstand/inkstand_element_names.h"

namespace inkstand::element_names {

kvc::Var __get_model("__get_model");
kvc::Var __update_typewriter("__update_typewriter");
kvc::Var fit_scale("fit_scale");
kvc::Var pages_array("pages_array");
kvc::Var ___struct___5("___struct___5");

}  // namespace inkstand::element_names
