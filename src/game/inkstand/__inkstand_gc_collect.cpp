// The library's own incremental collector over its caches: at most once in 95 % of a
// frame it examines a few entries of each registry, walking down from a cursor kept
// between passes, drops elements not drawn for 120 ms from the strong element list,
// forgets names whose element or model is gone, and deletes the vertex buffers whose
// owners were reclaimed without a flush.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

RValue& kvl_GlobalScript___inkstand_gc_collect(CInstance* self, CInstance*, RValue& result, int,
                                               RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_gc_collect", self, result);
  frame.Line(1);
  kvc::BindFunction(self, global::__inkstand_gc_collect, kvl_Script___inkstand_gc_collect);
  frame.Line(150);
  kvc::BindFunction(self, global::__inkstand_gc_add_vbuff, kvl_Script___inkstand_gc_add_vbuff);
  frame.Line(156);
  kvc::BindFunction(self, global::__inkstand_gc_remove_vbuff,
                    kvl_Script___inkstand_gc_remove_vbuff);
  return result;
}

namespace {

// One pass over a registry: max(3, ceil(sqrt(n))) steps down from the stored cursor,
// wrapping below 0 to the registry's current size and ending at once when it is empty.
// `examine` looks at the entry at a position and removes it there when it expires.
template <typename Size, typename Examine>
void Walk(const kvc::Self& me, const kvc::Var& cursorGlobal, RValue cursor, const Size& size,
          const Examine& examine) {
  const RValue n = size();
  // max(3, ceil(sqrt(n))) in plain arithmetic, exactly as the built-ins give it: n is a
  // registry's size, a count.
  const int64_t budget = std::max<int64_t>(3, int64_t(std::ceil(std::sqrt(RValue_ToReal(&n)))));
  for (int64_t step = 0; step < budget; ++step) {
    cursor = cursor - 1;
    if (Less(cursor, 0)) cursor = cursor + size();
    if (Less(cursor, 0)) {
      cursor = RValue(0);
      break;
    }
    examine(cursor);
  }
  me.Global(cursorGlobal) = cursor;
}

// The element and model name passes: a name whose dictionary entry is missing or dead
// leaves the dictionary and the list.
void WalkNames(CInstance* self, CInstance* other, const kvc::Var& list, const kvc::Var& cursor,
               const kvc::Var& dictionary) {
  kvc::Self me(self, other);
  const RValue names = me.Global(list);
  const RValue map = me.Global(dictionary);
  Walk(
      me, cursor, me.Global(cursor), [&] { return me(fn::ds_list_size, names); },
      [&](const RValue& at) {
        const RValue name = me(fn::ds_list_find_value, names, at);
        const RValue weak = me(fn::ds_map_find_value, map, name);
        if (!kvc::Equal(weak, kvc::Undefined()) && me(fn::weak_ref_alive, weak)) return;
        me(fn::ds_map_delete, map, name);
        me(fn::ds_list_delete, names, at);
      });
}

}  // namespace

// function __inkstand_gc_collect()
// {
//     if (current_time - global.__inkstand_cache_check_time < 0.95*game_get_speed(1)/1000)
//         return;
//     global.__inkstand_cache_check_time = current_time;
//     (the element, element-name, model-name and vertex-buffer passes)
// }
RValue& kvl_Script___inkstand_gc_collect(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_gc_collect", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_gc_collect_CodeId.id);
  frame.Line(4);
  const RValue now = me.Global(builtin::current_time);
  const RValue elapsed = now - me.Global(global::__inkstand_cache_check_time);
  const RValue threshold = RValue(0.95) * me(fn::game_get_speed, 1) / 1000.0;
  if (Less(elapsed, threshold)) return result;
  frame.Line(6);
  me.Global(global::__inkstand_cache_check_time) = now;

  // Elements: one not drawn for more than 120 ms leaves the strong list, nothing else.
  frame.Line(10);
  const RValue elements = me.Global(global::__inkstand_ecache_list);
  const auto elementCount = [&] { return me(fn::ds_list_size, elements); };
  Walk(me, global::__inkstand_ecache_list_index,
       me(fn::min, me.Global(global::__inkstand_ecache_list_index), elementCount()), elementCount,
       [&](const RValue& at) {
         const kvc::Value element = me(fn::ds_list_find_value, elements, at);
         if (element[member::last_drawn] + 120 < now) me(fn::ds_list_delete, elements, at);
       });

  frame.Line(40);
  WalkNames(self, other, global::__inkstand_ecache_name_list, global::__inkstand_ecache_name_index,
            global::__inkstand_ecache_dict);
  frame.Line(70);
  WalkNames(self, other, global::__inkstand_mcache_name_list, global::__inkstand_mcache_name_index,
            global::__inkstand_mcache_dict);

  // Vertex buffers whose owner was reclaimed: deleted, and both registry entries go.
  frame.Line(100);
  const auto refCount = [&] {
    return me(fn::array_length, me.Global(global::__inkstand_gc_vbuff_refs));
  };
  Walk(me, global::__inkstand_gc_vbuff_index,
       me(fn::min, me.Global(global::__inkstand_gc_vbuff_index), refCount()), refCount,
       [&](const RValue& at) {
         RValue refs = me.Global(global::__inkstand_gc_vbuff_refs);
         RValue ids = me.Global(global::__inkstand_gc_vbuff_ids);
         const int32_t i = RValue_ToInt32(&at);
         if (me(fn::weak_ref_alive, *refs[i])) return;
         me(fn::vertex_delete_buffer, *ids[i]);
         me(fn::array_delete, refs, at, 1);
         me(fn::array_delete, ids, at, 1);
       });
  return result;
}

// function __inkstand_gc_add_vbuff(_owner, _vbuff)
// {
//     array_push(global.__inkstand_gc_vbuff_refs, weak_ref_create(_owner));
//     array_push(global.__inkstand_gc_vbuff_ids, _vbuff);
// }
RValue& kvl_Script___inkstand_gc_add_vbuff(CInstance* self, CInstance* other, RValue& result,
                                           int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_gc_add_vbuff", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_gc_add_vbuff_CodeId.id);
  frame.Line(152);
  const RValue weak = me(fn::weak_ref_create, kvc::Arg(argc, args, 0));
  me(fn::array_push, me.Global(global::__inkstand_gc_vbuff_refs), weak);
  frame.Line(153);
  me(fn::array_push, me.Global(global::__inkstand_gc_vbuff_ids), kvc::Arg(argc, args, 1));
  return result;
}

// function __inkstand_gc_remove_vbuff(_vbuff)
// {
//     var _index = __inkstand_array_find_index(global.__inkstand_gc_vbuff_ids, _vbuff);
//     if (_index >= 0)
//     {
//         array_delete(global.__inkstand_gc_vbuff_refs, _index, 1);
//         array_delete(global.__inkstand_gc_vbuff_ids, _index, 1);
//     }
// }
RValue& kvl_Script___inkstand_gc_remove_vbuff(CInstance* self, CInstance* other, RValue& result,
                                              int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_gc_remove_vbuff", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script___inkstand_gc_remove_vbuff_CodeId.id);
  frame.Line(158);
  const RValue index =
      me.Script(kvl_Script___inkstand_array_find_index, me.Global(global::__inkstand_gc_vbuff_ids),
                kvc::Arg(argc, args, 0));
  if (Less(index, 0)) return result;
  frame.Line(161);
  me(fn::array_delete, me.Global(global::__inkstand_gc_vbuff_refs), index, 1);
  me(fn::array_delete, me.Global(global::__inkstand_gc_vbuff_ids), index, 1);
  return result;
}
