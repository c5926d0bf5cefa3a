// Registers the function that the typewriter calls when the reveal reaches a command tag
// of a given name in a text, which from then on lays such tags out as events.
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"
#include "game/inkstand/inkstand_typewriter_names.h"

using namespace inkstand;
namespace twfn = inkstand::tw::fn;

RValue& kvl_GlobalScript_inkstand_typewriter_add_event(CInstance* self, CInstance*, RValue& result,
                                                       int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_typewriter_add_event", self, result);
  frame.Line(1);
  kvc::BindFunction(self, global::inkstand_typewriter_add_event,
                    kvl_Script_inkstand_typewriter_add_event);
  return result;
}

// function inkstand_typewriter_add_event(_name, _function)
// {
//     if (!variable_global_exists("__inkstand_typewriter_events"))
//         global.__inkstand_typewriter_events = ds_map_create();
//     (the name must be a string, the function a method or an existing script's index)
//     (a colour name or an effect tag is refused with a warning)
//     (replacing a registered function is reported with the old function's label)
//     ds_map_set(global.__inkstand_typewriter_events, _name, _function);
// }
RValue& kvl_Script_inkstand_typewriter_add_event(CInstance* self, CInstance* other, RValue& result,
                                                 int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_typewriter_add_event", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_typewriter_add_event_CodeId.id);
  const RValue& name = kvc::Arg(argc, args, 0);
  const RValue& function = kvc::Arg(argc, args, 1);
  frame.Line(3);
  if (!me(fn::variable_global_exists, "__inkstand_typewriter_events"))
    me.Global(global::__inkstand_typewriter_events) = me(fn::ds_map_create);

  frame.Line(6);
  if (!me(fn::is_string, name)) {
    me.Script(kvl_Script___inkstand_error,
              "Event names should be strings.\n(Input to script was \"", name, "\")");
    return result;
  }
  frame.Line(11);
  if (!me(twfn::is_method, function)) {
    const bool real = bool(me(twfn::is_real, function));
    if (real && !me(twfn::script_exists, function)) {
      frame.Line(15);
      me.Script(kvl_Script___inkstand_error, "Script with asset index ", function,
                " doesn't exist\n ", 0);
      return result;
    }
    if (!real) {
      frame.Line(20);
      me.Script(kvl_Script___inkstand_error, "Invalid function provided\n(Input datatype was \"",
                me(twfn::type_of, function), "\")");
      return result;
    }
  }

  frame.Line(26);
  if (me(fn::ds_map_exists, me.Global(global::__inkstand_colours), name)) {
    me.Script(kvl_Script___inkstand_trace, "WARNING! Event name \"", name,
              "\" has already been defined as a colour");
    return result;
  }
  frame.Line(32);
  if (me(fn::ds_map_exists, me.Global(global::__inkstand_effects), name)) {
    me.Script(kvl_Script___inkstand_trace, "WARNING! Event name \"", name,
              "\" has already been defined as an effect");
    return result;
  }

  frame.Line(38);
  const RValue events = me.Global(global::__inkstand_typewriter_events);
  const RValue old = me(fn::ds_map_find_value, events, name);
  if (!me(twfn::is_undefined, old)) {
    const RValue label =
        bool(me(twfn::is_method, old)) ? me(fn::string, old) : me(twfn::script_get_name, old);
    me.Script(kvl_Script___inkstand_trace, "WARNING! Overwriting event [", name, "] tied to \"",
              label, "\"");
  }
  frame.Line(44);
  me(fn::ds_map_set, events, name, function);
  return result;
}
