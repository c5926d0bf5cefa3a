// One step of the typewriter, once per frame from the element's draw: the current reveal
// window's head moves on by the frame's share of the speed, the events of the text that
// it passes fire (pauses, delays, speed changes, sounds and the functions registered for
// the other names), every window's tail catches up with its head, and a typing sound and
// the per-step function mark the new characters.
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"
#include "game/inkstand/inkstand_typewriter_names.h"

using namespace inkstand;
namespace twfn = inkstand::tw::fn;
namespace twm = inkstand::tw::member;

namespace {

// The head's speed when skipping: past any page's end in one step.
constexpr double kSkipSpeed = 999999;
constexpr double kMicrosecondsPerFrame = 16666;
// How long a "delay" event without a duration holds the reveal, in milliseconds.
constexpr double kDefaultDelay = 450;
// `with (other)`: the block runs once, with the caller's other as self.
constexpr double kWithOther = -2;

// What one update works with.
struct Step {
  const kvc::Self& me;
  bool skip;
  kvc::Value head;       // the current window's head as the update found it
  kvc::Value headSpeed;  // how far the head moves in this update
  kvc::Value model;
};

kvc::Value Now(const kvc::Self& me) {
  return me.Global(builtin::current_time);
}

kvc::Value Length(const kvc::Self& me, const RValue& array) {
  return me(fn::array_length, array);
}

// An event's first parameter, or undefined when it has none.
bool FirstParameter(const kvc::Self& me, RValue& data, RValue* first) {
  if (Length(me, data) < 1) return false;
  *first = *data[0];
  return true;
}

// Calls a function registered for an event, or the per-step function: a method value
// directly, a number naming an existing script through script_execute; anything else is
// not called.
template <typename... A>
void CallFunction(const kvc::Self& me, const RValue& function, const A&... args) {
  if (me(twfn::is_method, function)) {
    kvc::Invoke(me.Instance(), me.OtherInstance(), function, args...);
  } else if (me(twfn::is_real, function) && me(twfn::script_exists, function)) {
    me(twfn::script_execute, function, args...);
  }
}

// Fires one event of the text by its name.
void Dispatch(const Step& s, const kvc::Value& name, RValue& data, const kvc::Value& position) {
  const kvc::Self& me = s.me;
  RValue first;
  if (name == "pause") {
    if (!s.skip) me[member::tw_paused] = 1;
  } else if (name == "delay") {
    if (s.skip) return;
    const kvc::Value duration =
        FirstParameter(me, data, &first) ? me(twfn::real, first) : kvc::Value(kDefaultDelay);
    me[member::tw_delay_paused] = 1;
    me[member::tw_delay_end] = Now(me) + duration;
  } else if (name == "speed") {
    if (FirstParameter(me, data, &first)) me[member::tw_inline_speed] = me(twfn::real, first);
  } else if (name == "/speed") {
    me[member::tw_inline_speed] = 1;
  } else if (name == "__inkstand_audio_playback__") {
    me(twfn::audio_play_sound, *data[0], 1, 0);
  } else {
    const kvc::Value function =
        me(fn::ds_map_find_value, me.Global(global::__inkstand_typewriter_events), name);
    // The function runs for the object the element was drawn for, the element as other.
    CInstance* withSelf = me.Instance();
    CInstance* withOther = me.OtherInstance();
    for (kvc::With block(withSelf, withOther, RValue(kWithOther)); block.Next();)
      CallFunction(kvc::Self(withSelf, withOther), function, kvc::Self(withSelf), data, position);
  }
}

// Fires the events from the one after the last fired, at the positions from `previous`
// up to `target`, each at most once per page; a pause or delay that an event starts
// stops the head on that event's position. Returns the position scanned up to.
kvc::Value WalkEvents(Step& s, const kvc::Value& previous, const kvc::Value& target) {
  const kvc::Self& me = s.me;
  RValue positions = s.model[gen::member::events_char_array];
  RValue names = s.model[gen::member::events_name_array];
  RValue data = s.model[gen::member::events_data_array];
  const kvc::Value count = Length(me, positions);
  kvc::Value event = me[member::tw_event_previous] + 1;
  if (!(event < count)) return target;

  kvc::Value scan = previous;
  kvc::Value at = *positions[RValue_ToInt32(&event.Raw())];
  const kvc::Value span = target - previous;
  const int64_t steps = RValue_ToInt64(&span.Raw());
  for (int64_t step = 0; step < steps; ++step) {
    while (event < count && at == scan) {
      const kvc::Value key = me(fn::string, event);
      const kvc::Value visited = me[member::tw_event_visited_struct];
      if (!me(twfn::variable_struct_exists, visited, key)) {
        me(fn::variable_struct_set, visited, key, 1);
        me[member::tw_event_previous] = event;
        // Copies: a function run by the event may let the model go.
        const int32_t index = RValue_ToInt32(&event.Raw());
        const kvc::Value name = *names[index];
        RValue parameters = *data[index];
        Dispatch(s, name, parameters, scan);
        if (me[member::tw_paused] || me[member::tw_delay_paused]) {
          s.headSpeed = scan - s.head;
          return scan;
        }
      }
      event += RValue(1);
      if (event < count) at = *positions[RValue_ToInt32(&event.Raw())];
    }
    scan += RValue(1);
  }
  return scan;
}

// A typing sound, unless the last one is still playing (less the overlap) while sounds
// are not per character: the first random number picks the sound, the second its pitch.
void TypingSound(const kvc::Self& me) {
  RValue sounds = me[member::tw_sound_array];
  if (!me(fn::is_array, sounds)) return;
  const kvc::Value count = Length(me, sounds);
  if (!(0 < count)) return;
  if (!me[member::tw_sound_per_char] && Now(me) < me[member::tw_sound_finish_time]) return;
  const kvc::Value pick = me(fn::floor, me.Script(kvl_Script___inkstand_random) * count);
  const kvc::Value sound = me(twfn::audio_play_sound, *sounds[RValue_ToInt32(&pick.Raw())], 0, 0);
  const kvc::Value pitch =
      me(twfn::lerp, me[member::tw_sound_pitch_min], me[member::tw_sound_pitch_max],
         me.Script(kvl_Script___inkstand_random));
  me(twfn::audio_sound_pitch, sound, pitch);
  const kvc::Value length = me(twfn::audio_sound_length, sound);
  me[member::tw_sound_finish_time] = Now(me) + RValue(1000) * length - me[member::tw_sound_overlap];
}

}  // namespace

// __update_typewriter()
KVL_ELEMENT_METHOD(38874136) {
  KVL_ELEMENT_FRAME(38874136);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(38875);
  if (!me[member::tw_do]) return result;
  Step s{me, bool(me[member::tw_skip]), kvc::Value(), kvc::Value(), kvc::Value()};
  const kvc::Value baseSpeed = s.skip ? kvc::Value(kSkipSpeed)
                                      : me[member::tw_anim_speed] * me[member::tw_inline_speed] *
                                            (FrameTime() / kMicrosecondsPerFrame);
  s.headSpeed = baseSpeed;
  s.head = tw::WindowEntry(me, me[member::tw_window]);

  frame.Line(38881);
  s.model = CallMember(self, other, kvc::Self(self), twm::__get_model, 1);
  if (!me(fn::is_struct, s.model)) return result;
  RValue pages = CallMember(self, other, s.model, member::get_page_array);
  if (!(0 < Length(me, pages))) return result;
  const kvc::Value pageIndex = me[member::__page];
  const kvc::Value page = *pages[RValue_ToInt32(&pageIndex.Raw())];
  const kvc::Value pageEnd = page[member::last_char] + 2;

  kvc::Holder hold(self);
  frame.Line(38890);
  if (me[member::tw_paused]) {
    s.headSpeed = 0;
  } else if (me[member::tw_delay_paused]) {
    if (me[member::tw_delay_end] < Now(me)) {
      // The delay is over: the reveal goes on in a new window, in this same update.
      me[member::tw_delay_paused] = 0;
      tw::BeginWindow(me, s.head);
    } else {
      s.headSpeed = 0;
    }
  }

  frame.Line(38900);
  bool typedIn = false;
  kvc::Value target, previous;
  if (0 < s.headSpeed) {
    if (me[member::tw_in]) {
      typedIn = true;
      target = me(fn::min, me(fn::ceil, s.head + s.headSpeed), pageEnd);
      previous = me[member::tw_event_char_previous];
      if (previous < target) {
        frame.Line(38906);
        me[member::tw_event_char_previous] = WalkEvents(s, previous, target);
      }
    }
    frame.Line(38910);
    tw::SetWindowEntry(me, me[member::tw_window],
                       me(twfn::clamp, s.head + s.headSpeed, 0, pageEnd));
  }

  // Every tail catches up by the base speed, also while the head stands.
  frame.Line(38915);
  for (int k = 0; k < 4; ++k) {
    const kvc::Value head = tw::WindowEntry(me, RValue(2 * k));
    const kvc::Value tail = tw::WindowEntry(me, RValue(2 * k + 1));
    tw::SetWindowEntry(me, RValue(2 * k + 1), me(fn::min, tail + baseSpeed, head));
  }

  frame.Line(38920);
  if (!typedIn || !me[member::tw_in] || !(0 < s.headSpeed)) return result;
  const kvc::Value reached = me(fn::floor, target);
  if (!(me(fn::floor, previous) < reached)) return result;
  if (reached < pageEnd) TypingSound(me);
  frame.Line(38930);
  const kvc::Value stepped = tw::WindowEntry(me, me[member::tw_window]) - 1;
  CallFunction(me, me[member::tw_function], kvc::Self(self), stepped);
  return result;
}
