// Drops all cached text at once: every cached element flushed, every registered vertex
// buffer deleted, the caches and the registry emptied and their cursors set back.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

// Empties the text caches and the vertex buffer registry in one call. The first function binds the
// script to its global name; the second does the work. Elements are flagged and buffers deleted
// before the containers that name them are emptied, because afterwards nothing here could still
// reach them. The containers themselves survive under the same handles, with their cursors back at
// 0.
RValue& kvl_GlobalScript_inkstand_flush_everything(CInstance* self, CInstance*, RValue& result, int,
                                                   RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_flush_everything", self, result);
  frame.Line(1);
  kvc::BindFunction(self, global::inkstand_flush_everything, kvl_Script_inkstand_flush_everything);
  return result;
}

// function inkstand_flush_everything()
// {
//     (every element of the list flagged flushed; every registered vertex buffer deleted)
//     ds_map_clear(global.__inkstand_ecache_dict);
//     ds_list_clear(global.__inkstand_ecache_name_list); global.__inkstand_ecache_name_index = 0;
//     ds_list_clear(global.__inkstand_ecache_list); global.__inkstand_ecache_list_index = 0;
//     ds_map_clear(global.__inkstand_mcache_dict);
//     ds_list_clear(global.__inkstand_mcache_name_list); global.__inkstand_mcache_name_index = 0;
//     global.__inkstand_gc_vbuff_index = 0;
//     global.__inkstand_gc_vbuff_refs = []; global.__inkstand_gc_vbuff_ids = [];
// }
RValue& kvl_Script_inkstand_flush_everything(CInstance* self, CInstance* other, RValue& result, int,
                                             RValue**) {
  kvc::Frame frame("kvl_Script_inkstand_flush_everything", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_flush_everything_CodeId.id);
  const auto global = [&](const kvc::Var& var) -> RValue { return me.Global(var); };
  const auto set = [&](const kvc::Var& var, const RValue& value) { me.Global(var) = value; };

  frame.Line(5);
  const RValue elements = global(global::__inkstand_ecache_list);
  const RValue count = me(fn::ds_list_size, elements);
  // The elements are flagged, not destroyed: code that still holds one can see from the flag that
  // it has left the cache.
  for (int32_t i = 0; i < RValue_ToInt32(&count); ++i)
    me(fn::ds_list_find_value, elements, i)[member::flushed] = 1;

  frame.Line(13);
  RValue ids = global(global::__inkstand_gc_vbuff_ids);
  const RValue buffers = me(fn::array_length, ids);
  // Vertex buffers are not garbage collected, so dropping the array of ids without this loop would
  // leak their memory.
  for (int32_t i = 0; i < RValue_ToInt32(&buffers); ++i) me(fn::vertex_delete_buffer, *ids[i]);

  frame.Line(20);
  me(fn::ds_map_clear, global(global::__inkstand_ecache_dict));
  me(fn::ds_list_clear, global(global::__inkstand_ecache_name_list));
  set(global::__inkstand_ecache_name_index, 0);
  // Clearing keeps the handle valid, so the global needs no new list.
  me(fn::ds_list_clear, elements);
  set(global::__inkstand_ecache_list_index, 0);
  me(fn::ds_map_clear, global(global::__inkstand_mcache_dict));
  me(fn::ds_list_clear, global(global::__inkstand_mcache_name_list));
  set(global::__inkstand_mcache_name_index, 0);
  set(global::__inkstand_gc_vbuff_index, 0);
  frame.Line(30);
  // Both arrays are replaced together, so they start again at the same length, and a later flush
  // finds none of the ids deleted above.
  kvc::Holder hold(kvc::Global());
  set(global::__inkstand_gc_vbuff_refs, me(fn::NewKVLArray));
  set(global::__inkstand_gc_vbuff_ids, me(fn::NewKVLArray));
  return result;
}
