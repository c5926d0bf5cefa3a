// The command-tag reader of the model generator. Until the markup is read here, "["
// is an ordinary character.
#include "game/inkstand/inkstand_generator.h"

namespace inkstand {

PassStep ReadCommandTag(GeneratorState& s) {
  (void)s;
  return PassStep::kPlain;
}

}  // namespace inkstand
