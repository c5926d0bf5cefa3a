// The library's entry point: the text element for a text and a unique id, the cached one
// while it lives and is not flushed, else a new one.
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand", self, result);
  frame.Line(12);
  kvc::BindFunction(self, global::inkstand, kvl_Script_inkstand);
  return result;
}

namespace {

RValue NewElement(CInstance* self, CInstance* other, const RValue& text, const RValue& id) {
  return Construct(self, other, global::__inkstand_class_element,
                   kvl_Script___inkstand_class_element, text, id);
}

bool KeyTaken(const kvc::Self& me, const RValue& id) {
  return bool(me(fn::ds_map_exists, me.Global(global::__inkstand_ecache_dict), ElementKey("", id)));
}

constexpr int kAnonymousIds = 999999;
// Random draws before the free ids are searched in order.
constexpr int kAnonymousDraws = 1000;

// An anonymous id whose key no entry of the element cache holds, live or dead: drawn at
// random, and after as many draws as the cache can plausibly refuse, the lowest free one.
// Undefined when every id is taken (after the error, should the error report return).
RValue AnonymousId(const kvc::Self& me) {
  for (int draw = 0; draw < kAnonymousDraws; ++draw) {
    const RValue r = me.Script(kvl_Script___inkstand_random);
    const RValue n = me(fn::floor, RValue(double(kAnonymousIds)) * r);
    const RValue id = RValue("anonymous ") + me(fn::string, n);
    if (!KeyTaken(me, id)) return id;
  }
  for (int n = 0; n < kAnonymousIds; ++n) {
    const RValue id = RValue("anonymous ") + me(fn::string, n);
    if (!KeyTaken(me, id)) return id;
  }
  me.Script(kvl_Script___inkstand_error, "Too many anonymous text elements");
  return RValue();
}

}  // namespace

// function inkstand(_string, _unique_id = "default")
// {
//     var _element = global.__inkstand_null_element;
//     if (argument_count == 0) { (a new element under a free anonymous id) }
//     var _weak = global.__inkstand_ecache_dict[? _string + ":" + _unique_id];
//     if ((_weak == undefined) || !weak_ref_alive(_weak) || _weak.ref.flushed)
//         return new __inkstand_class_element(_string, _unique_id);
//     return _weak.ref;
// }
RValue& kvl_Script_inkstand(CInstance* self, CInstance* other, RValue& result, int argc,
                            RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_CodeId.id);
  frame.Line(14);
  result = me.Global(global::__inkstand_null_element);
  RValue text = "";
  if (argc >= 1) text = me(fn::string, *args[0]);
  frame.Line(15);
  const RValue id = argc >= 2 ? RValue(me(fn::string, *args[1])) : RValue("default");

  if (argc == 0) {
    frame.Line(19);
    const RValue anonymous = AnonymousId(me);
    if (kvc::Equal(anonymous, kvc::Undefined())) return result;
    frame.Line(25);
    result = NewElement(self, other, "", anonymous);
    return result;
  }

  frame.Line(29);
  const kvc::Value weak =
      me(fn::ds_map_find_value, me.Global(global::__inkstand_ecache_dict), ElementKey(text, id));
  frame.Line(30);
  if (weak == kvc::Undefined() || !me(fn::weak_ref_alive, weak) ||
      weak[member::ref][member::flushed]) {
    frame.Line(32);
    result = NewElement(self, other, text, id);
    return result;
  }
  frame.Line(35);
  result = weak[member::ref];
  // An element that the expiry took off the cache's list is held by nothing but whoever
  // asks for it: it goes back on the list, so that the collector leaves it alone while it
  // is in use.
  const RValue age = me.Global(builtin::current_time) - kvc::Value(result)[member::last_drawn];
  const RValue list = me.Global(global::__inkstand_ecache_list);
  if (age > 120 && me(fn::ds_list_find_index, list, result) < 0) me(fn::ds_list_add, list, result);
  return result;
}
