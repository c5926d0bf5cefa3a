// The names that the model generator and the model class use beside those of
// inkstand_builtins.h, each resolved once when the game is loaded.
#pragma once
#include "game/inkstand/inkstand_builtins.h"

namespace inkstand::gen {

// clang-format off
#define INKSTAND_GENERATOR_BUILTINS(V) \
  V(buffer_seek)                       \
  V(buffer_write)                      \
  V(buffer_read)                       \
  V(buffer_peek)                       \
  V(buffer_poke)                       \
  V(buffer_copy)                       \
  V(buffer_resize)                     \
  V(string_byte_length)                \
  V(array_pop)
// clang-format on

// clang-format off
#define INKSTAND_GENERATOR_GLOBALS(V) \
  V(__inkstand_class_model)           \
  V(__inkstand_generate_model)
// clang-format on

// clang-format off
#define INKSTAND_GENERATOR_MEMBERS(V)                                                \
  V(characters) V(pages) V(fit_scale) V(wrapped) V(pages_array) V(character_array)  \
  V(glyph_ltrb_array) V(events_char_array) V(events_name_array) V(events_data_array) \
  V(__new_page) V(__new_event) V(___struct___0) V(___struct___1) V(__get_model)
// clang-format on

// Each namespace also sees the library's names of the same kind.
namespace fn {
using namespace inkstand::fn;
INKSTAND_GENERATOR_BUILTINS(KVL_DECLARE_BUILTIN)
}  // namespace fn
namespace global {
using namespace inkstand::global;
INKSTAND_GENERATOR_GLOBALS(KVL_DECLARE_NAME)
}  // namespace global
namespace member {
using namespace inkstand::member;
INKSTAND_GENERATOR_MEMBERS(KVL_DECLARE_NAME)
}  // namespace member

}  // namespace inkstand::gen
