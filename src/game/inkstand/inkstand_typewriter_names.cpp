// The names the typewriter's reveal, controls and queries read.
#include "game/inkstand/inkstand_typewriter_names.h"

#include "core/value_convert.h"

namespace inkstand::tw {

// Defines the names declared in the header and steps a ring of head and tail pairs in the window
// array, where BeginWindow writes through SetWindowEntry and WindowEntry reads back.
#define KVL_DEFINE_BUILTIN(name) kvc::Builtin name(#name);

namespace fn {
INKSTAND_TYPEWRITER_BUILTINS(KVL_DEFINE_BUILTIN)
kvc::Builtin type_of("typeof");
}  // namespace fn

namespace member {
kvc::Var ___struct___4("___struct___4");
kvc::Var ___struct___6("___struct___6");
}  // namespace member

RValue WindowEntry(const kvc::Self& me, const RValue& index) {
  RValue array = me[inkstand::member::tw_window_array];
  return *array[int32_t(RValue_ToInt64(&index))];
}

void SetWindowEntry(const kvc::Self& me, const RValue& index, const RValue& value) {
  me(fn::array_set, me[inkstand::member::tw_window_array], int32_t(RValue_ToInt64(&index)), value);
}

void BeginWindow(const kvc::Self& me, const RValue& head) {
  RValue window = me[inkstand::member::tw_window] + 2;
  // From 6 the sum is 8 and wraps to 0, so head and tail go to entries 0 and 1; an even index
  // keeps the tail within entry 7.
  window %= RValue(8);
  me[inkstand::member::tw_window] = window;
  SetWindowEntry(me, window, head);
  SetWindowEntry(me, window + 1, head - me[inkstand::member::tw_anim_smoothness]);
}

}  // namespace inkstand::tw
