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
  const kvc::Self& me;
  bool typewriter;
  RValue method;
  RValue charMax;
};

// A colour's red, green and blue, each divided by 255.
void Channels(const kvc::Self& me, const RValue& colour, RValue out[3]) {
  out[0] = me(colour_get_red, colour) / 255.0;
  out[1] = me(colour_get_green, colour) / 255.0;
  out[2] = me(colour_get_blue, colour) / 255.0;
}

template <typename... A>
void Real(const kvc::Self& me, const kvc::Var& handle, const A&... values) {
  me(fn::shader_set_uniform_f, me.Global(handle), values...);
}

void ColourUniform(const kvc::Self& me, const kvc::Var& handle, const kvc::Var& colour,
                   const kvc::Var* alpha) {
  RValue c[3];
  Channels(me, me[colour], c);
  if (alpha)
    Real(me, handle, c[0], c[1], c[2], me[*alpha]);
  else
    Real(me, handle, c[0], c[1], c[2]);
}

// The uniforms both text shaders take, in the order they are set.
void SharedUniforms(const DrawState& f, const Handles& h) {
  const kvc::Self& me = f.me;
  Real(me, h.time, me[member::animation_time]);
  ColourUniform(me, h.colourBlend, member::blend_colour, &member::blend_alpha);
  ColourUniform(me, h.fog, member::fog_colour, &member::fog_alpha);
  me(shader_set_uniform_f_array, me.Global(h.dataFields), me[member::animation_array]);
  me(shader_set_uniform_f_array, me.Global(h.bezier), me[member::bezier_array]);
  Real(me, h.blinkState, me[member::animation_blink_state]);
  me(shader_set_uniform_i, me.Global(h.typewriterMethod), f.method);
  if (!f.typewriter) return;
  me(shader_set_uniform_i, me.Global(h.typewriterCharMax), f.charMax);
  Real(me, h.typewriterSmoothness, me[member::tw_anim_smoothness]);
  Real(me, h.typewriterStartPos, me[member::tw_anim_dx], me[member::tw_anim_dy]);
  Real(me, h.typewriterStartScale, me[member::tw_anim_xscale], me[member::tw_anim_yscale]);
  Real(me, h.typewriterStartRotation, me[member::tw_anim_rotation]);
  Real(me, h.typewriterAlphaDuration, me[member::tw_anim_alpha_duration]);
  me(shader_set_uniform_f_array, me.Global(h.typewriterWindowArray), me[member::tw_window_array]);
}

// The size of what is drawn to: the surface that is the target, else the window.
void OutputSize(const kvc::Self& me, RValue* width, RValue* height) {
  const kvc::Value target = me(surface_get_target);
  if (!(target < 0)) {
    *width = me(surface_get_width, target);
    *height = me(surface_get_height, target);
  } else {
    *width = me(window_get_width);
    *height = me(window_get_height);
  }
}

void MsdfUniforms(const kvc::Self& me) {
  Real(me, global::__inkstand_msdf_u_vShadowOffset, me[member::msdf_shadow_xoffset],
       me[member::msdf_shadow_yoffset]);
  ColourUniform(me, global::__inkstand_msdf_u_vShadowColour, member::msdf_shadow_colour,
                &member::msdf_shadow_alpha);
  ColourUniform(me, global::__inkstand_msdf_u_vBorderColour, member::msdf_border_colour, nullptr);
  Real(me, global::__inkstand_msdf_u_fBorderThickness, me[member::msdf_border_thickness]);
  RValue width, height;
  OutputSize(me, &width, &height);
  Real(me, global::__inkstand_msdf_u_vOutputSize, width, height);
}

// The page record the element shows, by its page number truncated toward zero.
kvc::Value CurrentPage(const kvc::Self& me, const RValue& model) {
  RValue pages = CallMember(me.Instance(), me.OtherInstance(), model, member::get_page_array);
  const kvc::Value page = me[member::__page];
  return *pages[int32_t(RValue_ToInt64(&page.Raw()))];
}

// Advances the clock by one frame's ticks, wrapped with the dividend's sign.
void AdvanceClock(const kvc::Self& me) {
  const RValue ticks = FrameTime() / kMicrosecondsPerTick;
  const kvc::Value advanced =
      me[member::animation_time] + me[member::animation_tick_speed__] * ticks;
  const double time = RValue_ToReal(&advanced.Raw());
  me[member::animation_time] = std::fmod(time, kClockWrap);
}

// 1 while the clock is in the on part of the blink cycle. A cycle of no length (or less)
// has no off part: the text stays shown instead of raising on every draw.
double BlinkState(const kvc::Self& me) {
  const kvc::Value on = me[member::animation_blink_on_duration];
  const kvc::Value period = on + me[member::animation_blink_off_duration];
  if (!(0 < period)) return 1;
  RValue phase = me[member::animation_time] + me[member::animation_blink_time_offset];
  phase %= period;
  return phase < on ? 1 : 0;
}

}  // namespace

// draw(x, y)
KVL_ELEMENT_METHOD(27331131) {
  KVL_ELEMENT_FRAME(27331131);
  kvc::Self me(self, other);
  const RValue& x = kvc::Arg(argc, args, 0);
  const RValue& y = kvc::Arg(argc, args, 1);
  {
    const RValue text = me[member::text];
    InkstandProbe_Drawn(text.Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&text) : "",
                        x.Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(&x),
                        y.Kind() == KIND_UNDEFINED ? NAN : RValue_ToReal(&y));
  }
  kvc::Holder hold(self);
  frame.Line(27333);
  const kvc::Value model = CallMember(self, other, kvc::Self(self), element_names::__get_model, 1);

  frame.Line(27336);
  const kvc::Value now = me.Global(builtin::current_time);
  const kvc::Value limit = 0.95 * me(fn::game_get_speed, 1) / 1000.0;
  if (limit < now - me[member::last_drawn]) {
    frame.Line(27338);
    AdvanceClock(me);
    if (me[member::tw_do])
      CallMember(self, other, kvc::Self(self), element_names::__update_typewriter);
  }
  frame.Line(27343);
  me[member::last_drawn] = now;
  frame.Line(27345);
  me[member::animation_blink_state] = BlinkState(me);

  DrawState f{me, bool(me[member::tw_do]), Value_Int64(0), Value_Int64(0)};
  f.method.kind = KIND_INT32;
  f.method.v64 = 0;
  f.charMax = f.method;
  if (f.typewriter) {
    frame.Line(27348);
    f.method = me[member::tw_anim_ease_method];
    if (!me[member::tw_in]) f.method = f.method + 15;
    if (me[member::tw_backwards]) {
      const kvc::Value page = CurrentPage(me, model);
      const kvc::Value count = page[member::last_char] + 1 - page[member::start_char];
      f.charMax.kind = KIND_INT32;
      f.charMax.v64 = 0;
      f.charMax.v32 = RValue_ToInt32(&count.Raw());
    }
  }

  if (model[member::uses_standard_font]) {
    frame.Line(27356);
    me(fn::shader_set, kStandardTextShader);
    SharedUniforms(f, KVL_HANDLES(__inkstand_));
    me(fn::shader_reset);
  }
  if (model[member::uses_msdf_font]) {
    frame.Line(27380);
    me(fn::shader_set, kMsdfTextShader);
    SharedUniforms(f, KVL_HANDLES(__inkstand_msdf_));
    MsdfUniforms(me);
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
  if (me[member::flushed]) return result;
  frame.Line(35465);
  me(fn::ds_map_delete, me.Global(global::__inkstand_ecache_dict), me[member::cache_name]);
  const kvc::Value list = me.Global(global::__inkstand_ecache_list);
  const kvc::Value index = me(fn::ds_list_find_index, list, kvc::Self(self));
  if (!(index < 0)) me(fn::ds_list_delete, list, index);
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
