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
  CInstance* self;
  CInstance* other;
  bool skip;
  RValue head;       // the current window's head as the update found it
  RValue headSpeed;  // how far the head moves in this update
  RValue model;
};

RValue Now() {
  return GetGlobal(builtin::current_time);
}

RValue Length(const Step& s, const RValue& array) {
  return kvc::Call(fn::array_length, s.self, s.other, array);
}

// An event's first parameter, or undefined when it has none.
bool FirstParameter(const Step& s, RValue& data, RValue* first) {
  if (Less(Length(s, data), 1)) return false;
  *first = *data[0];
  return true;
}

// Calls a function registered for an event, or the per-step function: a method value
// directly, a number naming an existing script through script_execute; anything else is
// not called.
template <typename... A>
void CallFunction(CInstance* self, CInstance* other, const RValue& function, const A&... args) {
  kvc::Self me(self, other);
  if (me(twfn::is_method, function)) {
    kvc::Invoke(self, other, function, args...);
  } else if (me(twfn::is_real, function) && me(twfn::script_exists, function)) {
    me(twfn::script_execute, function, args...);
  }
}

// Fires one event of the text by its name.
void Dispatch(const Step& s, const RValue& name, RValue& data, const RValue& position) {
  CInstance* self = s.self;
  CInstance* other = s.other;
  RValue first;
  if (kvc::Equal(name, "pause")) {
    if (!s.skip) kvc::Set(self, member::tw_paused, 1);
  } else if (kvc::Equal(name, "delay")) {
    if (s.skip) return;
    const RValue duration = FirstParameter(s, data, &first)
                                ? kvc::Call(twfn::real, self, other, first)
                                : RValue(kDefaultDelay);
    kvc::Set(self, member::tw_delay_paused, 1);
    kvc::Set(self, member::tw_delay_end, Now() + duration);
  } else if (kvc::Equal(name, "speed")) {
    if (FirstParameter(s, data, &first))
      kvc::Set(self, member::tw_inline_speed, kvc::Call(twfn::real, self, other, first));
  } else if (kvc::Equal(name, "/speed")) {
    kvc::Set(self, member::tw_inline_speed, 1);
  } else if (kvc::Equal(name, "__inkstand_audio_playback__")) {
    kvc::Call(twfn::audio_play_sound, self, other, *data[0], 1, 0);
  } else {
    const RValue function = kvc::Call(fn::ds_map_find_value, self, other,
                                      GetGlobal(global::__inkstand_typewriter_events), name);
    // The function runs for the object the element was drawn for, the element as other.
    CInstance* withSelf = self;
    CInstance* withOther = other;
    for (kvc::With block(withSelf, withOther, RValue(kWithOther)); block.Next();)
      CallFunction(withSelf, withOther, function, kvc::Self(withSelf), data, position);
  }
}

// Fires the events from the one after the last fired, at the positions from `previous`
// up to `target`, each at most once per page; a pause or delay that an event starts
// stops the head on that event's position. Returns the position scanned up to.
RValue WalkEvents(Step& s, const RValue& previous, const RValue& target) {
  CInstance* self = s.self;
  CInstance* other = s.other;
  RValue positions = kvc::Get(s.model, gen::member::events_char_array);
  RValue names = kvc::Get(s.model, gen::member::events_name_array);
  RValue data = kvc::Get(s.model, gen::member::events_data_array);
  const RValue count = Length(s, positions);
  RValue event = kvc::Get(self, member::tw_event_previous) + 1;
  if (!Less(event, count)) return target;

  RValue scan = previous;
  RValue at = *positions[RValue_ToInt32(&event)];
  const RValue span = target - previous;
  const int64_t steps = RValue_ToInt64(&span);
  for (int64_t step = 0; step < steps; ++step) {
    while (Less(event, count) && kvc::Equal(at, scan)) {
      const RValue key = kvc::Call(fn::string, self, other, event);
      const RValue visited = kvc::Get(self, member::tw_event_visited_struct);
      if (!kvc::Truth(kvc::Call(twfn::variable_struct_exists, self, other, visited, key))) {
        kvc::Call(fn::variable_struct_set, self, other, visited, key, 1);
        kvc::Set(self, member::tw_event_previous, event);
        // Copies: a function run by the event may let the model go.
        const int32_t index = RValue_ToInt32(&event);
        const RValue name = *names[index];
        RValue parameters = *data[index];
        Dispatch(s, name, parameters, scan);
        if (kvc::Truth(kvc::Get(self, member::tw_paused)) ||
            kvc::Truth(kvc::Get(self, member::tw_delay_paused))) {
          s.headSpeed = scan - s.head;
          return scan;
        }
      }
      event += RValue(1);
      if (Less(event, count)) at = *positions[RValue_ToInt32(&event)];
    }
    scan += RValue(1);
  }
  return scan;
}

// A typing sound, unless the last one is still playing (less the overlap) while sounds
// are not per character: the first random number picks the sound, the second its pitch.
void TypingSound(const Step& s) {
  CInstance* self = s.self;
  CInstance* other = s.other;
  RValue sounds = kvc::Get(self, member::tw_sound_array);
  if (!kvc::Truth(kvc::Call(fn::is_array, self, other, sounds))) return;
  const RValue count = Length(s, sounds);
  if (!Less(0, count)) return;
  if (!kvc::Truth(kvc::Get(self, member::tw_sound_per_char)) &&
      Less(Now(), kvc::Get(self, member::tw_sound_finish_time)))
    return;
  const RValue pick = kvc::Call(fn::floor, self, other,
                                kvc::CallDirect(kvl_Script___inkstand_random, self, other) * count);
  const RValue sound =
      kvc::Call(twfn::audio_play_sound, self, other, *sounds[RValue_ToInt32(&pick)], 0, 0);
  const RValue pitch =
      kvc::Call(twfn::lerp, self, other, kvc::Get(self, member::tw_sound_pitch_min),
                kvc::Get(self, member::tw_sound_pitch_max),
                kvc::CallDirect(kvl_Script___inkstand_random, self, other));
  kvc::Call(twfn::audio_sound_pitch, self, other, sound, pitch);
  const RValue length = kvc::Call(twfn::audio_sound_length, self, other, sound);
  kvc::Set(self, member::tw_sound_finish_time,
           Now() + RValue(1000) * length - kvc::Get(self, member::tw_sound_overlap));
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
  Step s{self, other, bool(me[member::tw_skip]), RValue(), RValue(), RValue()};
  const RValue baseSpeed = s.skip ? RValue(kSkipSpeed)
                                  : RValue(me[member::tw_anim_speed] * me[member::tw_inline_speed] *
                                           (FrameTime() / kMicrosecondsPerFrame));
  s.headSpeed = baseSpeed;
  s.head = tw::WindowEntry(self, me[member::tw_window]);

  frame.Line(38881);
  s.model = CallMember(self, other, kvc::Self(self), twm::__get_model, 1);
  if (!me(fn::is_struct, s.model)) return result;
  RValue pages = CallMember(self, other, s.model, member::get_page_array);
  if (!Less(0, Length(s, pages))) return result;
  const RValue pageIndex = me[member::__page];
  const RValue page = *pages[RValue_ToInt32(&pageIndex)];
  const RValue pageEnd = kvc::Get(page, member::last_char) + 2;

  kvc::Holder hold(self);
  frame.Line(38890);
  if (me[member::tw_paused]) {
    s.headSpeed = RValue(0);
  } else if (me[member::tw_delay_paused]) {
    if (me[member::tw_delay_end] < Now()) {
      // The delay is over: the reveal goes on in a new window, in this same update.
      me[member::tw_delay_paused] = 0;
      tw::BeginWindow(self, other, s.head);
    } else {
      s.headSpeed = RValue(0);
    }
  }

  frame.Line(38900);
  bool typedIn = false;
  RValue target, previous;
  if (Less(0, s.headSpeed)) {
    if (me[member::tw_in]) {
      typedIn = true;
      target = me(fn::min, me(fn::ceil, s.head + s.headSpeed), pageEnd);
      previous = me[member::tw_event_char_previous];
      if (Less(previous, target)) {
        frame.Line(38906);
        me[member::tw_event_char_previous] = WalkEvents(s, previous, target);
      }
    }
    frame.Line(38910);
    tw::SetWindowEntry(self, other, me[member::tw_window],
                       me(twfn::clamp, s.head + s.headSpeed, 0, pageEnd));
  }

  // Every tail catches up by the base speed, also while the head stands.
  frame.Line(38915);
  for (int k = 0; k < 4; ++k) {
    const RValue head = tw::WindowEntry(self, RValue(2 * k));
    const RValue tail = tw::WindowEntry(self, RValue(2 * k + 1));
    tw::SetWindowEntry(self, other, RValue(2 * k + 1), me(fn::min, tail + baseSpeed, head));
  }

  frame.Line(38920);
  if (!typedIn || !me[member::tw_in] || !Less(0, s.headSpeed)) return result;
  const RValue reached = me(fn::floor, target);
  if (!(me(fn::floor, previous) < reached)) return result;
  if (Less(reached, pageEnd)) TypingSound(s);
  frame.Line(38930);
  const RValue stepped = tw::WindowEntry(self, me[member::tw_window]) - 1;
  CallFunction(self, other, me[member::tw_function], kvc::Self(self), stepped);
  return result;
}
