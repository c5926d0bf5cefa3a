// A page of a laid-out model: its lines, its character and event range, its extent and
// its vertex buffers, one a texture, which it submits with their shaders when the model
// draws it.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

RValue& kvl_GlobalScript___inkstand_class_page(CInstance* self, CInstance*, RValue& result, int,
                                               RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_page", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_page, kvl_Script___inkstand_class_page);
  return result;
}

// function __inkstand_class_page() constructor
// {
//     lines = 0; start_char = 0; last_char = 0; lines_array = []; vertex_buffer_array = [];
//     start_event = 0; max_x = 0; min_x = 0; width = 0; height = 0;
//     texture_to_buffer_dict = {};
//     static __new_line = function() { ... } ... (the methods below)
// }
RValue& kvl_Script___inkstand_class_page(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_class_page", self, result);
  kvc::Self me(self, other);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_page",
                               kvl_Script___inkstand_class_page_CodeId.id);
#define KVL_BIND_PAGE_METHOD(X, name, number) \
  constructor.StaticMethod(member::name, KVL_METHOD(__inkstand_class_page, number));
  INKSTAND_PAGE_METHODS(KVL_BIND_PAGE_METHOD, )
#undef KVL_BIND_PAGE_METHOD
  kvc::Holder hold(self);
  frame.Line(3);
  me[member::lines] = 0;
  me[member::start_char] = 0;
  me[member::last_char] = 0;
  frame.Line(7);
  me[member::lines_array] = me(fn::NewKVLArray);
  me[member::vertex_buffer_array] = me(fn::NewKVLArray);
  frame.Line(10);
  me[member::start_event] = 0;
  me[member::max_x] = 0;
  me[member::min_x] = 0;
  me[member::width] = 0;
  me[member::height] = 0;
  frame.Line(16);
  static constexpr char kLiteral[] =
      "kvl_Script____struct___3___inkstand_class_page_kvl_GlobalScript___inkstand_class_page";
  StoreLiteral(
      kvl_Script___inkstand_class_page_CodeId.id, member::___struct___3,
      kvl_Script____struct___3___inkstand_class_page_kvl_GlobalScript___inkstand_class_page);
  me[member::texture_to_buffer_dict] = NewLiteral(
      kvl_Script____struct___3___inkstand_class_page_kvl_GlobalScript___inkstand_class_page_CodeId
          .id,
      kLiteral);
  return result;
}

// The dictionary literal: a struct with no members.
RValue& kvl_Script____struct___3___inkstand_class_page_kvl_GlobalScript___inkstand_class_page(
    CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame(
      "kvl_Script____struct___3___inkstand_class_page_kvl_GlobalScript___inkstand_class_page", self,
      result);
  return result;
}

namespace {

RValue Count(const kvc::Self& me, const RValue& array) {
  return me(fn::array_length, array);
}

// Calls `name` on each vertex buffer of the page, in order, the count taken once.
template <typename... A>
void EachBuffer(CInstance* self, CInstance* other, const kvc::Var& name, const A&... args) {
  kvc::Self me(self, other);
  RValue buffers = me[member::vertex_buffer_array];
  const RValue n = Count(me, buffers);
  for (int32_t i = 0; i < RValue_ToInt32(&n); ++i)
    CallMember(self, other, *buffers[i], name, args...);
}

}  // namespace

#define KVL_PAGE_METHOD(number)                                                          \
  RValue& KVL_METHOD(__inkstand_class_page, number)(CInstance * self, CInstance * other, \
                                                    RValue & result, int argc, RValue** args)
#define KVL_PAGE_FRAME(number) \
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_page, number), self, result)

// __new_line(): a new line at index `lines` of lines_array.
KVL_PAGE_METHOD(78371) {
  KVL_PAGE_FRAME(78371);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(784);
  const RValue line =
      Construct(self, other, global::__inkstand_class_line, kvl_Script___inkstand_class_line);
  const RValue lines = me[member::lines];
  me(fn::array_set, me[member::lines_array], double(RValue_ToInt64(&lines)), line);
  me[member::lines] = lines + 1;
  result = line;
  return result;
}

// __new_vertex_buffer(texture, big): a new vertex buffer at the end of the page's list.
KVL_PAGE_METHOD(101372) {
  KVL_PAGE_FRAME(101372);
  kvc::Self me(self, other);
  frame.Line(1014);
  const RValue vbuff = Construct(self, other, global::__inkstand_class_vertex_buffer,
                                 kvl_Script___inkstand_class_vertex_buffer, kvc::Arg(argc, args, 0),
                                 kvc::Arg(argc, args, 1));
  const RValue buffers = me[member::vertex_buffer_array];
  me(fn::array_set, buffers, Count(me, buffers), vbuff);
  result = vbuff;
  return result;
}

// __find_vertex_buffer(texture, big): the page's buffer for the texture, made on the first
// request; the size flag counts only then.
KVL_PAGE_METHOD(133573) {
  KVL_PAGE_FRAME(133573);
  kvc::Self me(self, other);
  const RValue& texture = kvc::Arg(argc, args, 0);
  frame.Line(1336);
  const RValue key = me(fn::string, texture);
  const RValue dictionary = me[member::texture_to_buffer_dict];
  RValue vbuff = me(fn::variable_struct_get, dictionary, key);
  if (kvc::Equal(vbuff, kvc::Undefined())) {
    frame.Line(1340);
    vbuff = me.Script(KVL_METHOD(__inkstand_class_page, 101372), texture, kvc::Arg(argc, args, 1));
    me(fn::variable_struct_set, dictionary, key, vbuff);
  }
  result = vbuff;
  return result;
}

// __reset_word_start(): every buffer marks where the current word's vertices begin.
KVL_PAGE_METHOD(179074) {
  KVL_PAGE_FRAME(179074);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(1791);
  RValue buffers = me[member::vertex_buffer_array];
  const RValue n = Count(me, buffers);
  for (int32_t i = 0; i < RValue_ToInt32(&n); ++i) {
    const kvc::Value vbuff = *buffers[i];
    vbuff[member::word_start_tell] = me(fn::buffer_tell, vbuff[member::buffer]);
  }
  return result;
}

// __clean_up(delete): the page can no longer find buffers by texture; each buffer cleans
// up with the flag as given.
KVL_PAGE_METHOD(208875) {
  KVL_PAGE_FRAME(208875);
  kvc::Self me(self, other);
  frame.Line(2089);
  me[member::texture_to_buffer_dict] = kvc::Undefined();
  EachBuffer(self, other, member::__clean_up, kvc::Arg(argc, args, 0));
  return result;
}

// __flush(): cleaned up, and every buffer's vertex buffer deleted.
KVL_PAGE_METHOD(239076) {
  KVL_PAGE_FRAME(239076);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(2391);
  me.Script(KVL_METHOD(__inkstand_class_page, 208875), 1);
  EachBuffer(self, other, member::__flush);
  return result;
}

// __submit(element): each buffer in order under its shader, set only when it differs from
// the previous buffer's; an MSDF buffer gets its two uniforms under linear filtering,
// which is put back after it. No shader is set afterwards.
KVL_PAGE_METHOD(264277) {
  KVL_PAGE_FRAME(264277);
  kvc::Self me(self, other);
  const RValue& element = kvc::Arg(argc, args, 0);
  constexpr double kMsdfTextShader = 2;
  frame.Line(2643);
  RValue current;
  RValue buffers = me[member::vertex_buffer_array];
  const RValue n = Count(me, buffers);
  for (int32_t i = 0; i < RValue_ToInt32(&n); ++i) {
    const kvc::Value vbuff = *buffers[i];
    const RValue shader = vbuff[member::shader];
    if (!kvc::Equal(shader, current)) {
      frame.Line(2648);
      current = shader;
      me(fn::shader_set, double(RValue_ToInt64(&current)));
    }
    if (kvc::Equal(current, kMsdfTextShader)) {
      frame.Line(2652);
      const RValue filter = me(fn::gpu_get_tex_filter);
      me(fn::gpu_set_tex_filter, 1);
      me(fn::shader_set_uniform_f, me.Global(global::__inkstand_msdf_u_vTexel),
         vbuff[member::texel_width], vbuff[member::texel_height]);
      me(fn::shader_set_uniform_f, me.Global(global::__inkstand_msdf_u_fMSDFRange),
         kvc::Value(element)[member::msdf_feather_thickness] * vbuff[member::msdf_range]);
      CallMember(self, other, vbuff, member::__submit);
      me(fn::gpu_set_tex_filter, filter);
    } else {
      CallMember(self, other, vbuff, member::__submit);
    }
  }
  frame.Line(2664);
  me(fn::shader_reset);
  return result;
}
