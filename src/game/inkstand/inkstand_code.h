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
// The # operator takes its operand as written, without expanding macros in it. Used directly on
// KVL_METHOD(f, 1), this would give the text "KVL_METHOD(f, 1)" and not the name that the macro
// makes.
#define KVL_STRINGIFY_(text) #text
// The extra level is what expands the argument: text is not an operand of # here, so it is fully
// expanded before KVL_STRINGIFY_ sees it. Folding the two macros into one would lose that.
#define KVL_STRINGIFY(text) KVL_STRINGIFY_(text)
// The method's compiled name as a string. For __inkstand_class_page and 78371 it is
// "kvl_Script_anon___inkstand_class_page_kvl_GlobalScript___inkstand_class_page_78371___inkstand_class_page_kvl_GlobalScript___inkstand_class_page":
// the file goes in four times and the number once. Both are pasted as spelled, so the number has
// to be written as plain digits, with no suffix, separator or arithmetic.
#define KVL_METHOD_NAME(file, number) KVL_STRINGIFY(KVL_METHOD(file, number))
// Applies a list macro to a name that is itself made by a macro (expanded first, so that
// the list's stringifying macros see the finished name).
#define KVL_APPLY(X, name) X(name)
// A struct literal inside such a method: the literal's number, then the method's name
// made as above.
#define KVL_LITERAL(literal, file, number) \
  kvl_Script____struct___##literal##_anon_##file##_kvl_GlobalScript_##file##_##number##_##file##_kvl_GlobalScript_##file
// The string form of a literal's name. The file and number are those of the method that contains
// the literal, so they have to match that method's row: literal 7 with __inkstand_class_null_model
// and 411145 lies in the null model's get_bbox. The result begins with
// kvl_Script____struct___7_anon_ and goes on as the method's own name does after its anon_.
#define KVL_LITERAL_NAME(literal, file, number) KVL_STRINGIFY(KVL_LITERAL(literal, file, number))
// The code-id entry of a function whose name is made by a macro.
#define KVL_CODE_ID_(name) name##_CodeId
// Two levels again, this time for ##, which also takes its operands unexpanded.
// KVL_CODE_ID(KVL_METHOD(f, 1)) first makes the method's name and then appends _CodeId to it.
// Calling KVL_CODE_ID_ directly would try to paste _CodeId onto the closing bracket of
// KVL_METHOD(f, 1), which is not a valid token.
#define KVL_CODE_ID(name) KVL_CODE_ID_(name)

// The text element's methods in the order they are bound into the class's statics:
// M(X, member, number) for each.
#define INKSTAND_ELEMENT_METHODS(M, X)          \
  M(X, overwrite, 358478)                       \
  M(X, starting_format, 481979)                 \
  M(X, align, 604280)                           \
  M(X, blend, 678181)                           \
  M(X, transform, 730782)                       \
  M(X, origin, 753383)                          \
  M(X, wrap, 774484)                            \
  M(X, fit_to_box, 867785)                      \
  M(X, line_height, 950886)                     \
  M(X, template_, 997387)                       \
  M(X, page, 1088588)                           \
  M(X, fog, 1113189)                            \
  M(X, ignore_command_tags, 1161790)            \
  M(X, bezier, 1201691)                         \
  M(X, typewriter_off, 1292792)                 \
  M(X, typewriter_reset, 1308893)               \
  M(X, typewriter_in, 1326094)                  \
  M(X, typewriter_out, 1378495)                 \
  M(X, typewriter_skip, 1441096)                \
  M(X, typewriter_sound, 1462097)               \
  M(X, typewriter_sound_per_char, 1512098)      \
  M(X, typewriter_function, 1548699)            \
  M(X, typewriter_pause, 15613100)              \
  M(X, typewriter_unpause, 15726101)            \
  M(X, typewriter_ease, 16409102)               \
  M(X, animation_tick_speed, 16950103)          \
  M(X, animation_sync, 17110104)                \
  M(X, animation_wave, 17543105)                \
  M(X, animation_shake, 17892106)               \
  M(X, animation_rainbow, 18166107)             \
  M(X, animation_wobble, 18452108)              \
  M(X, animation_pulse, 18735109)               \
  M(X, animation_wheel, 19033110)               \
  M(X, animation_cycle, 19412111)               \
  M(X, animation_jitter, 19813112)              \
  M(X, animation_blink, 20199113)               \
  M(X, msdf_shadow, 20482114)                   \
  M(X, msdf_border, 20771115)                   \
  M(X, msdf_feather, 20967116)                  \
  M(X, get_bbox, 21304117)                      \
  M(X, get_width, 24946118)                     \
  M(X, get_height, 25049119)                    \
  M(X, get_page, 25151120)                      \
  M(X, get_pages, 25230121)                     \
  M(X, get_page_height, 25352122)               \
  M(X, get_page_width, 25567123)                \
  M(X, on_last_page, 25765124)                  \
  M(X, get_typewriter_state, 25880125)          \
  M(X, get_typewriter_paused, 26536126)         \
  M(X, get_typewriter_pos, 26627127)            \
  M(X, get_wrapped, 26781128)                   \
  M(X, get_line_count, 26913129)                \
  M(X, get_ltrb_array, 27137130)                \
  M(X, draw, 27331131)                          \
  M(X, flush, 35462132)                         \
  M(X, build, 36051133)                         \
  M(X, __refresh_typewriter_for_page, 36292134) \
  M(X, __get_model, 36962135)                   \
  M(X, __update_typewriter, 38874136)
// Turns one row of the list above into one use of X on the method's compiled name. With X as
// KVL_COUNT_ONE, the row for overwrite becomes KVL_APPLY(KVL_COUNT_ONE,
// KVL_METHOD(__inkstand_class_element, 358478)) and in the end +1. The member name is dropped, so
// the spelling template_ has no effect on the compiled name; the number alone tells the 59 methods
// apart and has to be unique within the class.
#define KVL_ELEMENT_ENTRY(X, member, number) \
  KVL_APPLY(X, KVL_METHOD(__inkstand_class_element, number))

// The null element's methods in binding order, each with what it answers:
// M(X, member, number, answer), answer one of SELF, ZERO, ONE, NONE and BBOX.
#define INKSTAND_NULL_ELEMENT_METHODS(M, X)     \
  M(X, overwrite, 10715, SELF)                  \
  M(X, starting_format, 17216, SELF)            \
  M(X, align, 23917, SELF)                      \
  M(X, blend, 30318, SELF)                      \
  M(X, transform, 37019, SELF)                  \
  M(X, origin, 44320, SELF)                     \
  M(X, wrap, 49621, SELF)                       \
  M(X, fit_to_box, 54922, SELF)                 \
  M(X, line_height, 60323, SELF)                \
  M(X, template_, 66424, SELF)                  \
  M(X, page, 72025, SELF)                       \
  M(X, fog, 77126, SELF)                        \
  M(X, ignore_command_tags, 84827, SELF)        \
  M(X, bezier, 90328, SELF)                     \
  M(X, typewriter_off, 102629, SELF)            \
  M(X, typewriter_reset, 108530, SELF)          \
  M(X, typewriter_in, 114131, SELF)             \
  M(X, typewriter_out, 121732, SELF)            \
  M(X, typewriter_skip, 130633, SELF)           \
  M(X, typewriter_sound, 136534, SELF)          \
  M(X, typewriter_sound_per_char, 147935, SELF) \
  M(X, typewriter_function, 157736, SELF)       \
  M(X, typewriter_pause, 164537, SELF)          \
  M(X, typewriter_unpause, 170638, SELF)        \
  M(X, typewriter_ease, 176439, SELF)           \
  M(X, animation_tick_speed, 195240, SELF)      \
  M(X, animation_sync, 201541, SELF)            \
  M(X, animation_wave, 208742, SELF)            \
  M(X, animation_shake, 217043, SELF)           \
  M(X, animation_rainbow, 224344, SELF)         \
  M(X, animation_wobble, 231745, SELF)          \
  M(X, animation_pulse, 239346, SELF)           \
  M(X, animation_wheel, 246547, SELF)           \
  M(X, animation_cycle, 254848, SELF)           \
  M(X, animation_jitter, 263449, SELF)          \
  M(X, animation_blink, 271050, SELF)           \
  M(X, msdf_shadow, 283451, SELF)               \
  M(X, msdf_border, 292552, SELF)               \
  M(X, msdf_feather, 299953, SELF)              \
  M(X, get_bbox, 311554, BBOX)                  \
  M(X, get_width, 352555, ZERO)                 \
  M(X, get_height, 357556, ZERO)                \
  M(X, get_page, 362257, ZERO)                  \
  M(X, get_pages, 367158, ZERO)                 \
  M(X, get_page_height, 372359, ZERO)           \
  M(X, get_page_width, 377460, ZERO)            \
  M(X, on_last_page, 382661, ONE)               \
  M(X, get_typewriter_state, 388962, ONE)       \
  M(X, get_typewriter_paused, 395263, ZERO)     \
  M(X, get_typewriter_pos, 401464, ZERO)        \
  M(X, get_wrapped, 406565, ZERO)               \
  M(X, get_line_count, 412366, ZERO)            \
  M(X, get_ltrb_array, 417767, NONE)            \
  M(X, draw, 429168, NONE)                      \
  M(X, flush, 435069, NONE)                     \
  M(X, build, 440370, NONE)
// Drops the answer as well as the member name, since a code entry needs neither; the answer is
// there for other expansions of the same list. The 56 rows name the same methods, in the same
// order, as the first 56 of the text element, so that calls written for an element also find a
// method on the null element. A public method added to one list therefore needs a row in the
// other. The element's last three methods, whose names start with underscores, have no counterpart
// here.
#define KVL_NULL_ELEMENT_ENTRY(X, member, number, answer) \
  KVL_APPLY(X, KVL_METHOD(__inkstand_class_null_element, number))

// The null model's methods in binding order: M(X, member, number, answer), answer one
// of NONE, ZERO, BBOX, ARRAY and LTRB. The two page-size queries follow the others.
#define INKSTAND_NULL_MODEL_METHODS(M, X) \
  M(X, draw, 227142, NONE)                \
  M(X, flush, 296143, NONE)               \
  M(X, reset, 349144, NONE)               \
  M(X, get_bbox, 411145, BBOX)            \
  M(X, get_width, 647146, ZERO)           \
  M(X, get_height, 702147, ZERO)          \
  M(X, get_page_array, 761148, ARRAY)     \
  M(X, get_pages, 811149, ZERO)           \
  M(X, get_wrapped, 862150, ZERO)         \
  M(X, get_line_count, 920151, ZERO)      \
  M(X, get_ltrb_array, 974152, LTRB)      \
  M(X, get_page_width, 1030153, ZERO)     \
  M(X, get_page_height, 1090154, ZERO)
// Works as the null element's macro does, with the null model's file in the name. The 13 rows
// cannot be replaced by the model's own list: there the two page-size queries come straight after
// get_pages, height first, while here they stand at the end, width first. The answers differ from
// the null element's too: get_ltrb_array is LTRB here and NONE there.
#define KVL_NULL_MODEL_ENTRY(X, member, number, answer) \
  KVL_APPLY(X, KVL_METHOD(__inkstand_class_null_model, number))

// The page's methods and the vertex-buffer record's, in binding order: M(X, member, number).
#define INKSTAND_PAGE_METHODS(M, X)  \
  M(X, __new_line, 78371)            \
  M(X, __new_vertex_buffer, 101372)  \
  M(X, __find_vertex_buffer, 133573) \
  M(X, __reset_word_start, 179074)   \
  M(X, __clean_up, 208875)           \
  M(X, __flush, 239076)              \
  M(X, __submit, 264277)
// The first argument of KVL_METHOD is the file of the constructor that defines the method, not the
// member's name. The seven member names are dropped here, but each also has a variable in
// inkstand_builtins.h, which has to keep the same spelling.
#define KVL_PAGE_ENTRY(X, member, number) KVL_APPLY(X, KVL_METHOD(__inkstand_class_page, number))
// Three of these four names, __clean_up, __flush and __submit, also occur in the page's list. The
// compiled names still differ, because both the file and the number go into them: the page's
// __flush is made with __inkstand_class_page and 239076, this one with
// __inkstand_class_vertex_buffer and 1301139.
#define INKSTAND_VERTEX_BUFFER_METHODS(M, X) \
  M(X, __clean_up, 566137)                   \
  M(X, __build_vertex_buffer, 921138)        \
  M(X, __flush, 1301139)                     \
  M(X, __submit, 1601140)
// Passing the name through KVL_APPLY matters when X uses # or ##. Writing X(KVL_METHOD(...)) here
// would hand such an X the unexpanded macro call in place of the finished name.
#define KVL_VERTEX_BUFFER_ENTRY(X, member, number) \
  KVL_APPLY(X, KVL_METHOD(__inkstand_class_vertex_buffer, number))

// The model's methods in binding order: M(X, member, number).
#define INKSTAND_MODEL_METHODS(M, X) \
  M(X, draw, 18510)                  \
  M(X, flush, 39991)                 \
  M(X, reset, 43932)                 \
  M(X, get_bbox, 54853)              \
  M(X, get_width, 62184)             \
  M(X, get_height, 64765)            \
  M(X, get_page_array, 67256)        \
  M(X, get_pages, 68097)             \
  M(X, get_page_height, 69058)       \
  M(X, get_page_width, 70729)        \
  M(X, get_wrapped, 722310)          \
  M(X, get_line_count, 732911)       \
  M(X, get_ltrb_array, 750712)       \
  M(X, __new_page, 789413)           \
  M(X, __new_event, 811614)
// The model has 15 rows, two more than the null model: __new_page and __new_event have no
// counterpart there. The row of get_bbox is used again in INKSTAND_CODE, where literals 0 and 1
// are named with its number, 54853, so a change to that number has to be made in three places.
#define KVL_MODEL_ENTRY(X, member, number) KVL_APPLY(X, KVL_METHOD(__inkstand_class_model, number))

// Applies X once to each compiled function. The position in this list is the code entry, so
// inserting, removing or moving a row shifts every entry after it, those of the rest of the
// program included. A file's group starts with its global script, then its functions, then methods
// and literals, but the details vary: the page's literal 3 stands before its methods, and two
// configuration files have a global script alone. No separator is put between the uses, so X has
// to supply its own. X must not use KVL_APPLY or INKSTAND_CODE itself, as a macro is not expanded
// again inside its own expansion.
#define INKSTAND_CODE(X)                                                                         \
  X(kvl_GlobalScript___inkstand_init)                                                            \
  X(kvl_Script___inkstand_trace)                                                                 \
  X(kvl_Script___inkstand_error)                                                                 \
  X(kvl_Script___inkstand_random)                                                                \
  X(kvl_Script___inkstand_array_find_index)                                                      \
  X(kvl_Script___inkstand_get_font_data)                                                         \
  X(kvl_Script___inkstand_process_colour)                                                        \
  X(kvl_GlobalScript___inkstand_config_macros)                                                   \
  X(kvl_GlobalScript___inkstand_config_colours)                                                  \
  X(kvl_GlobalScript___inkstand_class_font)                                                      \
  X(kvl_Script___inkstand_class_font)                                                            \
  KVL_APPLY(X, KVL_METHOD(__inkstand_class_font, 775141))                                        \
  X(kvl_GlobalScript_inkstand_rgb_to_bgr)                                                        \
  X(kvl_Script_inkstand_rgb_to_bgr)                                                              \
  X(kvl_GlobalScript_inkstand_font_has_character)                                                \
  X(kvl_Script_inkstand_font_has_character)                                                      \
  X(kvl_GlobalScript_inkstand_font_add)                                                          \
  X(kvl_Script_inkstand_font_add)                                                                \
  X(kvl_GlobalScript_inkstand_font_add_from_sprite)                                              \
  X(kvl_Script_inkstand_font_add_from_sprite)                                                    \
  X(kvl_GlobalScript_inkstand_font_add_all)                                                      \
  X(kvl_Script_inkstand_font_add_all)                                                            \
  X(kvl_GlobalScript_inkstand_font_set_default)                                                  \
  X(kvl_Script_inkstand_font_set_default)                                                        \
  X(kvl_GlobalScript_inkstand_font_set_style_family)                                             \
  X(kvl_Script_inkstand_font_set_style_family)                                                   \
  X(kvl_GlobalScript_inkstand_font_scale)                                                        \
  X(kvl_Script_inkstand_font_scale)                                                              \
  X(kvl_GlobalScript_inkstand_glyph_get)                                                         \
  X(kvl_Script_inkstand_glyph_get)                                                               \
  X(kvl_GlobalScript_inkstand_glyph_set)                                                         \
  X(kvl_Script_inkstand_glyph_set)                                                               \
  X(kvl_GlobalScript_inkstand_font_combine)                                                      \
  X(kvl_Script_inkstand_font_combine)                                                            \
  X(kvl_GlobalScript_inkstand_font_add_msdf)                                                     \
  X(kvl_Script_inkstand_font_add_msdf)                                                           \
  X(kvl_GlobalScript_inkstand_font_bake_shader)                                                  \
  X(kvl_Script_inkstand_font_bake_shader)                                                        \
  X(kvl_GlobalScript_inkstand_font_bake_outline)                                                 \
  X(kvl_Script_inkstand_font_bake_outline)                                                       \
  X(kvl_GlobalScript___inkstand_config_default_template)                                         \
  X(kvl_Script___inkstand_config_default_template)                                               \
  X(kvl_GlobalScript___inkstand_class_null_element)                                              \
  X(kvl_Script___inkstand_class_null_element)                                                    \
  INKSTAND_NULL_ELEMENT_METHODS(KVL_NULL_ELEMENT_ENTRY, X)                                       \
  KVL_APPLY(X, KVL_LITERAL(2, __inkstand_class_null_element, 311554))                            \
  X(kvl_GlobalScript___inkstand_class_element)                                                   \
  X(kvl_Script___inkstand_class_element)                                                         \
  INKSTAND_ELEMENT_METHODS(KVL_ELEMENT_ENTRY, X)                                                 \
  X(kvl_Script____struct___4___inkstand_class_element_kvl_GlobalScript___inkstand_class_element) \
  KVL_APPLY(X, KVL_LITERAL(5, __inkstand_class_element, 21304117))                               \
  KVL_APPLY(X, KVL_LITERAL(6, __inkstand_class_element, 36292134))                               \
  X(kvl_GlobalScript___inkstand_class_null_model)                                                \
  X(kvl_Script___inkstand_class_null_model)                                                      \
  INKSTAND_NULL_MODEL_METHODS(KVL_NULL_MODEL_ENTRY, X)                                           \
  KVL_APPLY(X, KVL_LITERAL(7, __inkstand_class_null_model, 411145))                              \
  X(kvl_GlobalScript_inkstand)                                                                   \
  X(kvl_Script_inkstand)                                                                         \
  X(kvl_GlobalScript___inkstand_class_page)                                                      \
  X(kvl_Script___inkstand_class_page)                                                            \
  X(kvl_Script____struct___3___inkstand_class_page_kvl_GlobalScript___inkstand_class_page)       \
  INKSTAND_PAGE_METHODS(KVL_PAGE_ENTRY, X)                                                       \
  X(kvl_GlobalScript___inkstand_class_line)                                                      \
  X(kvl_Script___inkstand_class_line)                                                            \
  X(kvl_GlobalScript___inkstand_class_vertex_buffer)                                             \
  X(kvl_Script___inkstand_class_vertex_buffer)                                                   \
  INKSTAND_VERTEX_BUFFER_METHODS(KVL_VERTEX_BUFFER_ENTRY, X)                                     \
  X(kvl_GlobalScript___inkstand_class_model)                                                     \
  X(kvl_Script___inkstand_class_model)                                                           \
  INKSTAND_MODEL_METHODS(KVL_MODEL_ENTRY, X)                                                     \
  KVL_APPLY(X, KVL_LITERAL(0, __inkstand_class_model, 54853))                                    \
  KVL_APPLY(X, KVL_LITERAL(1, __inkstand_class_model, 54853))                                    \
  X(kvl_GlobalScript___inkstand_generate_model)                                                  \
  X(kvl_Script___inkstand_generate_model)                                                        \
  X(kvl_GlobalScript___inkstand_gc_collect)                                                      \
  X(kvl_Script___inkstand_gc_collect)                                                            \
  X(kvl_Script___inkstand_gc_add_vbuff)                                                          \
  X(kvl_Script___inkstand_gc_remove_vbuff)                                                       \
  X(kvl_GlobalScript_inkstand_flush_everything)                                                  \
  X(kvl_Script_inkstand_flush_everything)                                                        \
  X(kvl_GlobalScript_inkstand_typewriter_add_event)                                              \
  X(kvl_Script_inkstand_typewriter_add_event)                                                    \
  X(kvl_GlobalScript_inkstand_typewriter_add_character_delay)                                    \
  X(kvl_Script_inkstand_typewriter_add_character_delay)

// Ignores the name and leaves +1, so a list expanded with it becomes a sum. The name is not
// evaluated or even emitted, which is why counting works before any of the functions has been
// declared.
#define KVL_COUNT_ONE(name) +1
// The leading 0 gives the sum a first term, so the expression reads 0 +1 +1 and so on, and would
// still be valid for an empty list. The compiler works it out, so it follows the list with no
// upkeep. As the list stands the result is 232, of which the method lists supply 56, 59, 13, 7, 4
// and 15. Counted from 0, the library's functions take the positions 0 to 231.
inline constexpr int kInkstandCodeCount = 0 INKSTAND_CODE(KVL_COUNT_ONE);

// The library's functions are declared with the rest of the program's list, so that
// their positions are their code entries in the game data file.
#include "game/program_code.h"
