// The names that the typewriter (the element's reveal, its controls and queries, and the
// registration of its events) uses beside those of inkstand_builtins.h, each resolved once
// when the game is loaded, and the steps its units share.
#pragma once
#include "game/inkstand/inkstand_element_names.h"
#include "game/inkstand/inkstand_generator_names.h"

namespace inkstand::tw {

#define INKSTAND_TYPEWRITER_BUILTINS(V) \
  V(is_method)                          \
  V(is_real)                            \
  V(is_undefined)                       \
  V(script_exists)                      \
  V(script_execute)                     \
  V(script_get_name)                    \
  V(variable_struct_exists)             \
  V(clamp)                              \
  V(lerp)                               \
  V(real)                               \
  V(audio_play_sound)                   \
  V(audio_sound_pitch)                  \
  V(audio_sound_length)

namespace fn {
using namespace inkstand::gen::fn;
INKSTAND_TYPEWRITER_BUILTINS(KVL_DECLARE_BUILTIN)
// typeof names a type in this compiler's dialect.
extern kvc::Builtin type_of;
}  // namespace fn
namespace member {
using namespace inkstand::gen::member;
using inkstand::element_names::__update_typewriter;
extern kvc::Var ___struct___4;
extern kvc::Var ___struct___6;
}  // namespace member

// Begins the next of the four reveal windows at `head`: the window index moves on by 2
// (mod 8), the new window's head is `head` and its tail one smoothness behind it. The
// window that was current keeps its values; its tail goes on catching up.
void BeginWindow(const kvc::Self& me, const RValue& head);

// Entry `index` of the element's window array, the index truncated toward zero.
RValue WindowEntry(const kvc::Self& me, const RValue& index);
// Writes entry `index` of the element's window array in place.
void SetWindowEntry(const kvc::Self& me, const RValue& index, const RValue& value);

}  // namespace inkstand::tw
