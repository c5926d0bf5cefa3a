// The rich-text library's compiled functions, in code-entry order: every script file's
// global script, its functions, its constructors' methods and its struct literals. The
// executable's table of compiled functions starts with this list and the game data
// file's first code entries are written from it (see vm/compiled_list.h).
#pragma once
#include "assets/compiled_code.h"
#include "core/rvalue.h"
#include "vm/compiled_list.h"

// A method defined inside a constructor of the library is compiled under a name made of
// the constructor's file, the method's place in it and the file again.
#define KVL_METHOD(file, number) \
  kvl_Script_anon_##file##_kvl_GlobalScript_##file##_##number##_##file##_kvl_GlobalScript_##file
#define KVL_STRINGIFY_(text) #text
#define KVL_STRINGIFY(text) KVL_STRINGIFY_(text)
#define KVL_METHOD_NAME(file, number) KVL_STRINGIFY(KVL_METHOD(file, number))
// Applies a list macro to a name that is itself made by a macro (expanded first, so that
// the list's stringifying macros see the finished name).
#define KVL_APPLY(X, name) X(name)

#define INKSTAND_CODE(X)                                  \
  X(kvl_GlobalScript___inkstand_init)                     \
  X(kvl_Script___inkstand_trace)                          \
  X(kvl_Script___inkstand_error)                          \
  X(kvl_Script___inkstand_random)                         \
  X(kvl_Script___inkstand_array_find_index)               \
  X(kvl_Script___inkstand_get_font_data)                  \
  X(kvl_Script___inkstand_process_colour)                 \
  X(kvl_GlobalScript___inkstand_config_macros)            \
  X(kvl_GlobalScript___inkstand_config_colours)           \
  X(kvl_GlobalScript___inkstand_class_font)               \
  X(kvl_Script___inkstand_class_font)                     \
  KVL_APPLY(X, KVL_METHOD(__inkstand_class_font, 775141)) \
  X(kvl_GlobalScript_inkstand_rgb_to_bgr)                 \
  X(kvl_Script_inkstand_rgb_to_bgr)                       \
  X(kvl_GlobalScript_inkstand_font_has_character)         \
  X(kvl_Script_inkstand_font_has_character)

#define KVL_COUNT_ONE(name) +1
inline constexpr int kInkstandCodeCount = 0 INKSTAND_CODE(KVL_COUNT_ONE);

// The library's functions are declared with the rest of the program's list, so that
// their positions are their code entries in the game data file.
#include "game/program_code.h"
