// The library's own incremental collector over its caches: at most once in 95 % of a
// frame it examines a few entries of each registry, walking down from a cursor kept
// between passes, drops elements not drawn for 120 ms from the strong element list,
// forgets names whose element or model is gone, and deletes the vertex buffers whose
// owners were reclaimed without a flush.
#include <functional>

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
void Walk(CInstance* self, CInstance* other, const kvc::Var& cursorGlobal, RValue cursor,
          const std::function<RValue()>& size, const std::function<void(const RValue&)>& examine) {
  const RValue n = size();
  const RValue budget =
      kvc::Call(fn::max, self, other, 3,
                kvc::Call(fn::ceil, self, other, kvc::Call(fn::sqrt, self, other, n)));
  for (int64_t step = 0; step < RValue_ToInt64(&budget); ++step) {
    cursor = cursor - 1;
    if (Less(cursor, 0)) cursor = cursor + size();
    if (Less(cursor, 0)) {
      cursor = RValue(0);
      break;
    }
    examine(cursor);
  }
  kvc::Set(kvc::Global(), cursorGlobal, cursor);
}

// The element and model name passes: a name whose dictionary entry is missing or dead
// leaves the dictionary and the list.
void WalkNames(CInstance* self, CInstance* other, const kvc::Var& list, const kvc::Var& cursor,
               const kvc::Var& dictionary) {
  const RValue names = GetGlobal(list);
  const RValue map = GetGlobal(dictionary);
  Walk(
      self, other, cursor, GetGlobal(cursor),
      [&] { return kvc::Call(fn::ds_list_size, self, other, names); },
      [&](const RValue& at) {
        const RValue name = kvc::Call(fn::ds_list_find_value, self, other, names, at);
        const RValue weak = kvc::Call(fn::ds_map_find_value, self, other, map, name);
        if (!kvc::Equal(weak, kvc::Undefined()) &&
            kvc::Truth(kvc::Call(fn::weak_ref_alive, self, other, weak)))
          return;
        kvc::Call(fn::ds_map_delete, self, other, map, name);
        kvc::Call(fn::ds_list_delete, self, other, names, at);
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
  kvc::Statics(kvl_Script___inkstand_gc_collect_CodeId.id);
  frame.Line(4);
  const RValue now = GetGlobal(builtin::current_time);
  const RValue elapsed = now - GetGlobal(global::__inkstand_cache_check_time);
  const RValue threshold = RValue(0.95) * kvc::Call(fn::game_get_speed, self, other, 1) / 1000.0;
  if (Less(elapsed, threshold)) return result;
  frame.Line(6);
  kvc::Set(kvc::Global(), global::__inkstand_cache_check_time, now);

  // Elements: one not drawn for more than 120 ms leaves the strong list, nothing else.
  frame.Line(10);
  const RValue elements = GetGlobal(global::__inkstand_ecache_list);
  const auto elementCount = [&] { return kvc::Call(fn::ds_list_size, self, other, elements); };
  Walk(self, other, global::__inkstand_ecache_list_index,
       kvc::Call(fn::min, self, other, GetGlobal(global::__inkstand_ecache_list_index),
                 elementCount()),
       elementCount, [&](const RValue& at) {
         const RValue element = kvc::Call(fn::ds_list_find_value, self, other, elements, at);
         if (Less(kvc::Get(element, member::last_drawn) + 120, now))
           kvc::Call(fn::ds_list_delete, self, other, elements, at);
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
    return kvc::Call(fn::array_length, self, other, GetGlobal(global::__inkstand_gc_vbuff_refs));
  };
  Walk(self, other, global::__inkstand_gc_vbuff_index,
       kvc::Call(fn::min, self, other, GetGlobal(global::__inkstand_gc_vbuff_index), refCount()),
       refCount, [&](const RValue& at) {
         RValue refs = GetGlobal(global::__inkstand_gc_vbuff_refs);
         RValue ids = GetGlobal(global::__inkstand_gc_vbuff_ids);
         const int32_t i = RValue_ToInt32(&at);
         if (kvc::Truth(kvc::Call(fn::weak_ref_alive, self, other, *refs[i]))) return;
         kvc::Call(fn::vertex_delete_buffer, self, other, *ids[i]);
         kvc::Call(fn::array_delete, self, other, refs, at, 1);
         kvc::Call(fn::array_delete, self, other, ids, at, 1);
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
  kvc::Statics(kvl_Script___inkstand_gc_add_vbuff_CodeId.id);
  frame.Line(152);
  const RValue weak = kvc::Call(fn::weak_ref_create, self, other, kvc::Arg(argc, args, 0));
  kvc::Call(fn::array_push, self, other, GetGlobal(global::__inkstand_gc_vbuff_refs), weak);
  frame.Line(153);
  kvc::Call(fn::array_push, self, other, GetGlobal(global::__inkstand_gc_vbuff_ids),
            kvc::Arg(argc, args, 1));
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
  kvc::Statics(kvl_Script___inkstand_gc_remove_vbuff_CodeId.id);
  frame.Line(158);
  const RValue index =
      kvc::CallDirect(kvl_Script___inkstand_array_find_index, self, other,
                      GetGlobal(global::__inkstand_gc_vbuff_ids), kvc::Arg(argc, args, 0));
  if (Less(index, 0)) return result;
  frame.Line(161);
  kvc::Call(fn::array_delete, self, other, GetGlobal(global::__inkstand_gc_vbuff_refs), index, 1);
  kvc::Call(fn::array_delete, self, other, GetGlobal(global::__inkstand_gc_vbuff_ids), index, 1);
  return result;
}
