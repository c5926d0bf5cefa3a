// The typewriter's controls, its state queries and its restart for the current page: the
// element methods through which game code switches the reveal on, off or round, pauses
// it, gives it sounds, a per-step function and an entrance easing, and asks how far it
// has come. They only read and write the element's typewriter fields; the element's draw
// advances the reveal (see __inkstand_class_element_typewriter_update.cpp).
#include <initializer_list>
#include <utility>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"
#include "game/inkstand/inkstand_typewriter_names.h"

using namespace inkstand;
namespace twfn = inkstand::tw::fn;
namespace twm = inkstand::tw::member;

#define KVL_REFRESH_LITERAL KVL_LITERAL(6, __inkstand_class_element, 36292134)

namespace {

void Refresh(CInstance* self, CInstance* other) {
  CallMember(self, other, kvc::Self(self), member::__refresh_typewriter_for_page);
}

// The page records of the element's model (built now when none is cached); none for a
// flushed element or an empty text.
RValue PageArray(CInstance* self, CInstance* other) {
  const RValue model = CallMember(self, other, kvc::Self(self), twm::__get_model, 1);
  return CallMember(self, other, model, member::get_page_array);
}

bool Empty(const kvc::Self& me, const RValue& array) {
  return me(fn::array_length, array) == 0;
}

// The record of the page the element shows; an index outside the array raises the
// runtime's index error before anything is written.
kvc::Value CurrentPage(const kvc::Self& me, RValue& pages) {
  const kvc::Value index = me[member::__page];
  return *pages[RValue_ToInt32(&index.Raw())];
}

// typewriter_in and typewriter_out: the direction, speed and smoothness stored, then a
// refresh when the typewriter was off or ran the other way, then the skip of a speed
// above 99, in that order, so that the refresh lays the windows out with the new
// smoothness and does not clear the new skip.
void Start(CInstance* self, CInstance* other, bool in, const RValue& speed,
           const RValue& smoothness, const RValue& backwards) {
  kvc::Self me(self, other);
  const bool wasOn = bool(me[member::tw_do]);
  const bool wasIn = bool(me[member::tw_in]);
  {
    kvc::Holder hold(self);
    me[member::tw_do] = 1;
    me[member::tw_in] = in ? 1 : 0;
    me[member::tw_backwards] = backwards;
    me[member::tw_anim_speed] = speed;
    me[member::tw_anim_smoothness] = smoothness;
  }
  if (!wasOn || wasIn != in) Refresh(self, other);
  if (Less(99, speed)) CallMember(self, other, kvc::Self(self), member::typewriter_skip);
}

// The sounds argument as an array: one sound becomes an array holding it.
RValue Sounds(const kvc::Self& me, const RValue& sounds) {
  if (me(fn::is_array, sounds)) return sounds;
  return me(fn::NewKVLArray, sounds);
}

void Store(const kvc::Self& me, std::initializer_list<std::pair<const kvc::Var*, RValue>> fields) {
  kvc::Holder hold(me.Instance());
  for (const auto& [field, value] : fields) me[*field] = value;
}

}  // namespace

// typewriter_reset(): the reveal starts over on the current page.
KVL_ELEMENT_METHOD(1308893) {
  KVL_ELEMENT_FRAME(1308893);
  (void)argc;
  (void)args;
  result = kvc::Self(self);
  frame.Line(13090);
  Refresh(self, other);
  return result;
}

// typewriter_in(speed, smoothness): the page types in at `speed` characters a frame,
// each character fading in over `smoothness` characters.
KVL_ELEMENT_METHOD(1326094) {
  KVL_ELEMENT_FRAME(1326094);
  result = kvc::Self(self);
  frame.Line(13262);
  Start(self, other, true, kvc::Arg(argc, args, 0), kvc::Arg(argc, args, 1), RValue(0));
  return result;
}

// typewriter_out(speed, smoothness, [backwards]): the page types out, from its last
// character back when `backwards` is set.
KVL_ELEMENT_METHOD(1378495) {
  KVL_ELEMENT_FRAME(1378495);
  result = kvc::Self(self);
  frame.Line(13786);
  const RValue& third = kvc::Arg(argc, args, 2);
  const RValue backwards = argc >= 3 && !kvc::Equal(third, kvc::Undefined()) ? third : RValue(0);
  Start(self, other, false, kvc::Arg(argc, args, 0), kvc::Arg(argc, args, 1), backwards);
  return result;
}

// typewriter_skip(): the rest of the page at once, pauses and delays passed over.
KVL_ELEMENT_METHOD(1441096) {
  KVL_ELEMENT_FRAME(1441096);
  kvc::Self me(self, other);
  (void)other;
  (void)argc;
  (void)args;
  result = kvc::Self(self);
  frame.Line(14411);
  me[member::tw_skip] = 1;
  return result;
}

// typewriter_sound(sounds, overlap, pitch_min, pitch_max): a sound from `sounds` each time
// the one before has played out, less `overlap` milliseconds.
KVL_ELEMENT_METHOD(1462097) {
  KVL_ELEMENT_FRAME(1462097);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  frame.Line(14622);
  const RValue sounds = Sounds(me, kvc::Arg(argc, args, 0));
  Store(me, {{&member::tw_sound_array, sounds},
             {&member::tw_sound_overlap, kvc::Arg(argc, args, 1)},
             {&member::tw_sound_pitch_min, kvc::Arg(argc, args, 2)},
             {&member::tw_sound_pitch_max, kvc::Arg(argc, args, 3)},
             {&member::tw_sound_per_char, RValue(0)}});
  return result;
}

// typewriter_sound_per_char(sounds, pitch_min, pitch_max): a sound with every step that
// reaches a new character; the overlap stays as it was.
KVL_ELEMENT_METHOD(1512098) {
  KVL_ELEMENT_FRAME(1512098);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  frame.Line(15122);
  const RValue sounds = Sounds(me, kvc::Arg(argc, args, 0));
  Store(me, {{&member::tw_sound_array, sounds},
             {&member::tw_sound_pitch_min, kvc::Arg(argc, args, 1)},
             {&member::tw_sound_pitch_max, kvc::Arg(argc, args, 2)},
             {&member::tw_sound_per_char, RValue(1)}});
  return result;
}

// typewriter_function(function): called as the reveal reaches new characters; none
// without an argument.
KVL_ELEMENT_METHOD(1548699) {
  KVL_ELEMENT_FRAME(1548699);
  kvc::Self me(self, other);
  (void)other;
  result = kvc::Self(self);
  frame.Line(15487);
  me[member::tw_function] = kvc::Arg(argc, args, 0);
  return result;
}

// typewriter_pause()
KVL_ELEMENT_METHOD(15613100) {
  KVL_ELEMENT_FRAME(15613100);
  kvc::Self me(self, other);
  (void)other;
  (void)argc;
  (void)args;
  result = kvc::Self(self);
  frame.Line(15614);
  me[member::tw_paused] = 1;
  return result;
}

// typewriter_unpause(): a paused reveal goes on in a new window from where its head
// stands, so that the characters already fading finish on their own.
KVL_ELEMENT_METHOD(15726101) {
  KVL_ELEMENT_FRAME(15726101);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  result = kvc::Self(self);
  frame.Line(15727);
  if (me[member::tw_paused]) {
    frame.Line(15729);
    const RValue head = tw::WindowEntry(me, me[member::tw_window]);
    tw::BeginWindow(me, head);
  }
  frame.Line(15735);
  me[member::tw_paused] = 0;
  return result;
}

// typewriter_ease(method, dx, dy, xscale, yscale, rotation, alpha_duration): how each
// character enters, as the text shader eases it.
KVL_ELEMENT_METHOD(16409102) {
  KVL_ELEMENT_FRAME(16409102);
  kvc::Self me(self, other);
  (void)other;
  result = kvc::Self(self);
  frame.Line(16410);
  const kvc::Var* const fields[7] = {
      &member::tw_anim_ease_method,   &member::tw_anim_dx,     &member::tw_anim_dy,
      &member::tw_anim_xscale,        &member::tw_anim_yscale, &member::tw_anim_rotation,
      &member::tw_anim_alpha_duration};
  kvc::Holder hold(self);
  for (int i = 0; i < 7; ++i) me[*fields[i]] = kvc::Arg(argc, args, i);
  return result;
}

// ---- Queries ------------------------------------------------------------------------------

// get_typewriter_state(): 0 to 1 while typing in, the share of the page shown; 1 to 2
// while typing out, 1 and the share hidden; 1 when off or when there is nothing to type.
KVL_ELEMENT_METHOD(25880125) {
  KVL_ELEMENT_FRAME(25880125);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  result = RValue(1);
  frame.Line(25881);
  if (!me[member::tw_do]) return result;
  frame.Line(25883);
  RValue pages = PageArray(self, other);
  if (Empty(me, pages)) return result;
  frame.Line(25886);
  const kvc::Value page = CurrentPage(me, pages);
  const RValue first = page[member::start_char];
  RValue last = page[member::last_char];
  if (!Less(first, last)) return result;
  frame.Line(25890);
  last += RValue(2);
  const RValue head = tw::WindowEntry(me, me[member::tw_window]);
  const RValue share = me(twfn::clamp, (head - first) / (last - first), 0, 1);
  result = bool(me[member::tw_in]) ? share : share + 1;
  return result;
}

// get_typewriter_paused()
KVL_ELEMENT_METHOD(26536126) {
  KVL_ELEMENT_FRAME(26536126);
  kvc::Self me(self, other);
  (void)other;
  (void)argc;
  (void)args;
  frame.Line(26537);
  result = me[member::tw_paused];
  return result;
}

// get_typewriter_pos(): where the head of the reveal stands while typing in, else 0.
KVL_ELEMENT_METHOD(26627127) {
  KVL_ELEMENT_FRAME(26627127);
  kvc::Self me(self, other);
  (void)other;
  (void)argc;
  (void)args;
  frame.Line(26628);
  if (!me[member::tw_do] || !me[member::tw_in]) {
    result = RValue(0);
    return result;
  }
  result = tw::WindowEntry(me, me[member::tw_window]);
  return result;
}

// ---- Restart for the page ---------------------------------------------------------------

// __refresh_typewriter_for_page(): the reveal back at the first character of the current
// page: window 0 opens there, the others one smoothness before it, a pending skip is
// dropped and, while typing in, the page's events are armed again from its first one. The
// window index, pauses, delays and the in-line speed stay as they are.
KVL_ELEMENT_METHOD(36292134) {
  KVL_ELEMENT_FRAME(36292134);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  StoreLiteral(KVL_CODE_ID(KVL_METHOD(__inkstand_class_element, 36292134)).id, twm::___struct___6,
               KVL_REFRESH_LITERAL);
  frame.Line(36293);
  RValue pages = PageArray(self, other);
  if (Empty(me, pages)) return result;
  frame.Line(36296);
  const kvc::Value page = CurrentPage(me, pages);
  const RValue first = page[member::start_char];
  const RValue smoothness = me[member::tw_anim_smoothness];
  frame.Line(36298);
  const RValue windows = me(fn::array_create, 8, first - smoothness);
  kvc::Holder hold(self);
  me[member::tw_window_array] = windows;
  tw::SetWindowEntry(me, 0, tw::WindowEntry(me, 0) + smoothness);
  frame.Line(36301);
  me[member::tw_skip] = 0;
  if (me[member::tw_in]) {
    frame.Line(36304);
    me[member::tw_event_previous] = page[member::start_event] - 1;
    me[member::tw_event_char_previous] = first - 1;
    me[member::tw_event_visited_struct] =
        NewLiteral(KVL_CODE_ID(KVL_REFRESH_LITERAL).id, KVL_STRINGIFY(KVL_REFRESH_LITERAL));
  }
  return result;
}

// The visited-event literal of the restart: a struct with no members.
RValue& KVL_REFRESH_LITERAL(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame(KVL_STRINGIFY(KVL_REFRESH_LITERAL), self, result);
  return result;
}
