// Drawing a text element, and taking one out of the cache or building its model ahead of
// time. draw keeps the element's animation clock and typewriter running once per frame,
// loads the text shaders' uniforms for the font kinds its model uses and lets the model
// put its current page on screen.
#include <cmath>

#include "core/accessor.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_element_names.h"
#include "game/inkstand/inkstand_helpers.h"
#include "game/inkstand/inkstand_probe.h"

using namespace inkstand;

namespace {

kvc::Builtin shader_set_uniform_i("shader_set_uniform_i");
kvc::Builtin shader_set_uniform_f_array("shader_set_uniform_f_array");
kvc::Builtin surface_get_target("surface_get_target");
kvc::Builtin surface_get_width("surface_get_width");
kvc::Builtin surface_get_height("surface_get_height");
kvc::Builtin window_get_width("window_get_width");
kvc::Builtin window_get_height("window_get_height");
kvc::Builtin colour_get_red("colour_get_red");
kvc::Builtin colour_get_green("colour_get_green");
kvc::Builtin colour_get_blue("colour_get_blue");

constexpr double kStandardTextShader = 1;
constexpr double kMsdfTextShader = 2;
// The animation clock counts 60 ticks a second and wraps here.
constexpr double kClockWrap = 16383;
constexpr double kMicrosecondsPerTick = 16666;

// The uniform handles of one text shader.
struct Handles {
  const kvc::Var& time;
  const kvc::Var& colourBlend;
  const kvc::Var& fog;
  const kvc::Var& dataFields;
  const kvc::Var& bezier;
  const kvc::Var& blinkState;
  const kvc::Var& typewriterMethod;
  const kvc::Var& typewriterCharMax;
  const kvc::Var& typewriterSmoothness;
  const kvc::Var& typewriterStartPos;
  const kvc::Var& typewriterStartScale;
  const kvc::Var& typewriterStartRotation;
  const kvc::Var& typewriterAlphaDuration;
  const kvc::Var& typewriterWindowArray;
};

#define KVL_HANDLES(prefix)                                                                      \
  Handles {                                                                                      \
    global::prefix##u_fTime, global::prefix##u_vColourBlend, global::prefix##u_vFog,             \
        global::prefix##u_aDataFields, global::prefix##u_aBezier, global::prefix##u_fBlinkState, \
        global::prefix##u_iTypewriterMethod, global::prefix##u_iTypewriterCharMax,               \
        global::prefix##u_fTypewriterSmoothness, global::prefix##u_vTypewriterStartPos,          \
        global::prefix##u_vTypewriterStartScale, global::prefix##u_fTypewriterStartRotation,     \
        global::prefix##u_fTypewriterAlphaDuration, global::prefix##u_fTypewriterWindowArray     \
  }

// What one draw works out once and sends to each pass.
struct DrawState {
  CInstance* self;
  CInstance* other;
  bool typewriter;
  RValue method;
  RValue charMax;
};

RValue Field(CInstance* self, const kvc::Var& field) {
  return kvc::Get(self, field);
}

// A colour's red, green and blue, each divided by 255.
void Channels(const DrawState& f, const RValue& colour, RValue out[3]) {
  out[0] = kvc::Call(colour_get_red, f.self, f.other, colour) / 255.0;
  out[1] = kvc::Call(colour_get_green, f.self, f.other, colour) / 255.0;
  out[2] = kvc::Call(colour_get_blue, f.self, f.other, colour) / 255.0;
}

template <typename... A>
void Real(const DrawState& f, const kvc::Var& handle, const A&... values) {
  kvc::Call(fn::shader_set_uniform_f, f.self, f.other, GetGlobal(handle), values...);
}

void ColourUniform(const DrawState& f, const kvc::Var& handle, const kvc::Var& colour,
                   const kvc::Var* alpha) {
  RValue c[3];
  Channels(f, Field(f.self, colour), c);
  if (alpha)
    Real(f, handle, c[0], c[1], c[2], Field(f.self, *alpha));
  else
    Real(f, handle, c[0], c[1], c[2]);
}

// The uniforms both text shaders take, in the order they are set.
void SharedUniforms(const DrawState& f, const Handles& h) {
  CInstance* self = f.self;
  Real(f, h.time, Field(self, member::animation_time));
  ColourUniform(f, h.colourBlend, member::blend_colour, &member::blend_alpha);
  ColourUniform(f, h.fog, member::fog_colour, &member::fog_alpha);
  kvc::Call(shader_set_uniform_f_array, self, f.other, GetGlobal(h.dataFields),
            Field(self, member::animation_array));
  kvc::Call(shader_set_uniform_f_array, self, f.other, GetGlobal(h.bezier),
            Field(self, member::bezier_array));
  Real(f, h.blinkState, Field(self, member::animation_blink_state));
  kvc::Call(shader_set_uniform_i, self, f.other, GetGlobal(h.typewriterMethod), f.method);
  if (!f.typewriter) return;
  kvc::Call(shader_set_uniform_i, self, f.other, GetGlobal(h.typewriterCharMax), f.charMax);
  Real(f, h.typewriterSmoothness, Field(self, member::tw_anim_smoothness));
  Real(f, h.typewriterStartPos, Field(self, member::tw_anim_dx), Field(self, member::tw_anim_dy));
  Real(f, h.typewriterStartScale, Field(self, member::tw_anim_xscale),
       Field(self, member::tw_anim_yscale));
  Real(f, h.typewriterStartRotation, Field(self, member::tw_anim_rotation));
  Real(f, h.typewriterAlphaDuration, Field(self, member::tw_anim_alpha_duration));
  kvc::Call(shader_set_uniform_f_array, self, f.other, GetGlobal(h.typewriterWindowArray),
            Field(self, member::tw_window_array));
}

// The size of what is drawn to: the surface that is the target, else the window.
void OutputSize(const DrawState& f, RValue* width, RValue* height) {
  const RValue target = kvc::Call(surface_get_target, f.self, f.other);
  if (!Less(target, 0)) {
    *width = kvc::Call(surface_get_width, f.self, f.other, target);
    *height = kvc::Call(surface_get_height, f.self, f.other, target);
  } else {
    *width = kvc::Call(window_get_width, f.self, f.other);
    *height = kvc::Call(window_get_height, f.self, f.other);
  }
}

void MsdfUniforms(const DrawState& f) {
  CInstance* self = f.self;
  Real(f, global::__inkstand_msdf_u_vShadowOffset, Field(self, member::msdf_shadow_xoffset),
       Field(self, member::msdf_shadow_yoffset));
  ColourUniform(f, global::__inkstand_msdf_u_vShadowColour, member::msdf_shadow_colour,
                &member::msdf_shadow_alpha);
  ColourUniform(f, global::__inkstand_msdf_u_vBorderColour, member::msdf_border_colour, nullptr);
  Real(f, global::__inkstand_msdf_u_fBorderThickness, Field(self, member::msdf_border_thickness));
  RValue width, height;
  OutputSize(f, &width, &height);
  Real(f, global::__inkstand_msdf_u_vOutputSize, width, height);
}

// The page record the element shows, by its page number truncated toward zero.
RValue CurrentPage(CInstance* self, CInstance* other, const RValue& model) {
  RValue pages = CallMember(self, other, model, member::get_page_array);
  const RValue page = Field(self, member::__page);
  return *pages[int32_t(RValue_ToInt64(&page))];
}

// Advances the clock by one frame's ticks, wrapped with the dividend's sign.
void AdvanceClock(CInstance* self) {
  const RValue ticks = FrameTime() / kMicrosecondsPerTick;
  const RValue advanced =
      Field(self, member::animation_time) + Field(self, member::animation_tick_speed__) * ticks;
  const double time = RValue_ToReal(&advanced);
  kvc::Set(self, member::animation_time, std::fmod(time, kClockWrap));
}

// 1 while the clock is in the on part of the blink cycle. A cycle of no length (or less)
// has no off part: the text stays shown instead of raising on every draw.
double BlinkState(CInstance* self) {
  const RValue on = Field(self, member::animation_blink_on_duration);
  const RValue period = on + Field(self, member::animation_blink_off_duration);
  if (!Less(0, period)) return 1;
  RValue phase =
      Field(self, member::animation_time) + Field(self, member::animation_blink_time_offset);
  phase %= period;
  return Less(phase, on) ? 1 : 0;
}

}  // namespace

// draw(x, y)
KVL_ELEMENT_METHOD(27331131) {
  KVL_ELEMENT_FRAME(27331131);
  kvc::Self me(self, other);
  const RValue& x = kvc::Arg(argc, args, 0);
  const RValue& y = kvc::Arg(argc, args, 1);
  {
    const RValue text = Field(self, member::text);
    InkstandProbe_Drawn(text.Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&text) : "",
                        x.Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(&x),
                        y.Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(&y));
  }
  kvc::Holder hold(self);
  frame.Line(27333);
  const RValue model = CallMember(self, other, kvc::Self(self), element_names::__get_model, 1);

  frame.Line(27336);
  const RValue now = GetGlobal(builtin::current_time);
  const RValue limit = 0.95 * me(fn::game_get_speed, 1) / 1000.0;
  if (Less(limit, now - Field(self, member::last_drawn))) {
    frame.Line(27338);
    AdvanceClock(self);
    if (kvc::Truth(Field(self, member::tw_do)))
      CallMember(self, other, kvc::Self(self), element_names::__update_typewriter);
  }
  frame.Line(27343);
  me[member::last_drawn] = now;
  frame.Line(27345);
  me[member::animation_blink_state] = BlinkState(self);

  DrawState f{self, other, kvc::Truth(Field(self, member::tw_do)), Value_Int64(0), Value_Int64(0)};
  f.method.kind = KIND_INT32;
  f.method.v64 = 0;
  f.charMax = f.method;
  if (f.typewriter) {
    frame.Line(27348);
    f.method = Field(self, member::tw_anim_ease_method);
    if (!kvc::Truth(Field(self, member::tw_in))) f.method = f.method + 15;
    if (kvc::Truth(Field(self, member::tw_backwards))) {
      const RValue page = CurrentPage(self, other, model);
      const RValue count =
          kvc::Get(page, member::last_char) + 1 - kvc::Get(page, member::start_char);
      f.charMax.kind = KIND_INT32;
      f.charMax.v64 = 0;
      f.charMax.v32 = RValue_ToInt32(&count);
    }
  }

  if (kvc::Truth(kvc::Get(model, member::uses_standard_font))) {
    frame.Line(27356);
    me(fn::shader_set, kStandardTextShader);
    SharedUniforms(f, KVL_HANDLES(__inkstand_));
    me(fn::shader_reset);
  }
  if (kvc::Truth(kvc::Get(model, member::uses_msdf_font))) {
    frame.Line(27380);
    me(fn::shader_set, kMsdfTextShader);
    SharedUniforms(f, KVL_HANDLES(__inkstand_msdf_));
    MsdfUniforms(f);
    me(fn::shader_reset);
  }

  frame.Line(27410);
  CallMember(self, other, model, member::draw, x, y, kvc::Self(self));
  frame.Line(27412);
  me.Script(kvl_Script___inkstand_gc_collect);
  return result;
}

// flush(): out of the element cache for good.
KVL_ELEMENT_METHOD(35462132) {
  KVL_ELEMENT_FRAME(35462132);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(35463);
  if (kvc::Truth(Field(self, member::flushed))) return result;
  frame.Line(35465);
  me(fn::ds_map_delete, GetGlobal(global::__inkstand_ecache_dict), Field(self, member::cache_name));
  const RValue list = GetGlobal(global::__inkstand_ecache_list);
  const RValue index = me(fn::ds_list_find_index, list, kvc::Self(self));
  if (!Less(index, 0)) me(fn::ds_list_delete, list, index);
  frame.Line(35470);
  me[member::flushed] = 1;
  return result;
}

// build([freeze]): the model made now, its vertex buffers frozen when asked.
KVL_ELEMENT_METHOD(36051133) {
  KVL_ELEMENT_FRAME(36051133);
  kvc::Self me(self, other);
  frame.Line(36052);
  me[member::freeze] = kvc::Arg(argc, args, 0);
  frame.Line(36054);
  CallMember(self, other, kvc::Self(self), element_names::__get_model, 1);
  return result;
}
