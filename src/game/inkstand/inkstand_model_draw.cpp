// The model's draw(x, y, element): puts the element's current page of the model on
// screen.
#include "game/inkstand/inkstand_code.h"
#include "vm/compiled.h"

RValue& KVL_METHOD(__inkstand_class_model, 18510)(CInstance* self, CInstance*, RValue& result,
                                                  int, RValue**) {
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_model, 18510), self, result);
  return result;
}
