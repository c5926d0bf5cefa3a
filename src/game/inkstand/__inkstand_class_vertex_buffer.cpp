// The vertices of one page that are drawn with one texture: a growable byte buffer while
// the model generator writes them, then a renderer vertex buffer registered for
// collection, drawn as a triangle list with the record's texture.
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

namespace {

// 44 bytes a vertex, six vertices a quad.
constexpr double kVertexBytes = 44;
constexpr double kQuadBytes = 6 * kVertexBytes;
constexpr double kTriangleList = 4;

}  // namespace

RValue& kvl_GlobalScript___inkstand_class_vertex_buffer(CInstance* self, CInstance*, RValue& result,
                                                        int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_vertex_buffer", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_vertex_buffer,
                       kvl_Script___inkstand_class_vertex_buffer);
  return result;
}

// function __inkstand_class_vertex_buffer(_texture, _big) constructor
// {
//     texture = _texture;
//     texel_width = texture_get_texel_width(texture);
//     texel_height = texture_get_texel_height(texture);
//     shader = 1;
//     buffer = buffer_create(264 * (_big ? 100 : 1), buffer_grow, 1);
//     line_start_array = []; vertex_buffer = undefined;
//     char_start_tell = 0; word_start_tell = 0; msdf_range = undefined;
// }
RValue& kvl_Script___inkstand_class_vertex_buffer(CInstance* self, CInstance* other, RValue& result,
                                                  int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_class_vertex_buffer", self, result);
  kvc::Self me(self, other);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_vertex_buffer",
                               kvl_Script___inkstand_class_vertex_buffer_CodeId.id);
#define KVL_BIND_VERTEX_BUFFER_METHOD(X, name, number) \
  constructor.StaticMethod(member::name, KVL_METHOD(__inkstand_class_vertex_buffer, number));
  INKSTAND_VERTEX_BUFFER_METHODS(KVL_BIND_VERTEX_BUFFER_METHOD, )
#undef KVL_BIND_VERTEX_BUFFER_METHOD
  kvc::Holder hold(self);
  const RValue& texture = kvc::Arg(argc, args, 0);
  const bool big = kvc::Truth(kvc::Arg(argc, args, 1));
  frame.Line(5);
  me[member::texture] = texture;
  frame.Line(6);
  me[member::texel_width] = me(fn::texture_get_texel_width, texture);
  me[member::texel_height] = me(fn::texture_get_texel_height, texture);
  frame.Line(8);
  me[member::shader] = 1;
  frame.Line(9);
  me[member::buffer] = me(fn::buffer_create, kQuadBytes * (big ? 100 : 1), 1, 1);
  frame.Line(10);
  me[member::line_start_array] = me(fn::NewKVLArray);
  me[member::vertex_buffer] = kvc::Undefined();
  me[member::char_start_tell] = 0;
  me[member::word_start_tell] = 0;
  me[member::msdf_range] = kvc::Undefined();
  return result;
}

#define KVL_VERTEX_BUFFER_METHOD(number)                      \
  RValue& KVL_METHOD(__inkstand_class_vertex_buffer, number)( \
      CInstance * self, CInstance * other, RValue & result, int argc, RValue** args)
#define KVL_VERTEX_BUFFER_FRAME(number) \
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_vertex_buffer, number), self, result)

// __clean_up(delete): the layout bookkeeping goes; with the flag, the byte buffer too.
KVL_VERTEX_BUFFER_METHOD(566137) {
  KVL_VERTEX_BUFFER_FRAME(566137);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  frame.Line(5662);
  me[member::char_start_tell] = kvc::Undefined();
  me[member::word_start_tell] = kvc::Undefined();
  me[member::line_start_array] = kvc::Undefined();
  frame.Line(5666);
  const RValue buffer = me[member::buffer];
  if (kvc::Truth(kvc::Arg(argc, args, 0)) && !kvc::Equal(buffer, kvc::Undefined())) {
    me(fn::buffer_delete, buffer);
    me[member::buffer] = kvc::Undefined();
  }
  return result;
}

// __build_vertex_buffer(freeze): the written vertices become a vertex buffer, registered
// so that it is deleted once this record is reclaimed without a flush. A record that
// holds no vertex (its only line moved to the next page) makes none.
KVL_VERTEX_BUFFER_METHOD(921138) {
  KVL_VERTEX_BUFFER_FRAME(921138);
  kvc::Self me(self, other);
  frame.Line(9213);
  const RValue buffer = me[member::buffer];
  const RValue count = me(fn::buffer_tell, buffer) / kVertexBytes;
  if (!(count > 0)) return result;
  frame.Line(9215);
  const RValue vertices = me(fn::vertex_create_buffer_from_buffer_ext, buffer,
                             me.Global(global::__inkstand_vertex_format), 0, count);
  frame.Line(9217);
  if (kvc::Truth(kvc::Arg(argc, args, 0))) me(fn::vertex_freeze, vertices);
  {
    kvc::Holder hold(self);
    me[member::vertex_buffer] = vertices;
  }
  frame.Line(9220);
  me.Script(kvl_Script___inkstand_gc_add_vbuff, kvc::Self(self), vertices);
  return result;
}

// __flush(): cleaned up, and the vertex buffer unregistered before it is deleted, so that
// the collection never deletes it again.
KVL_VERTEX_BUFFER_METHOD(1301139) {
  KVL_VERTEX_BUFFER_FRAME(1301139);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(13012);
  me.Script(KVL_METHOD(__inkstand_class_vertex_buffer, 566137), 1);
  const RValue vertices = me[member::vertex_buffer];
  if (kvc::Equal(vertices, kvc::Undefined())) return result;
  frame.Line(13015);
  me.Script(kvl_Script___inkstand_gc_remove_vbuff, vertices);
  me(fn::vertex_delete_buffer, vertices);
  me[member::vertex_buffer] = kvc::Undefined();
  return result;
}

// __submit(): the vertices as a triangle list with the record's texture; nothing for a
// record that made no vertex buffer.
KVL_VERTEX_BUFFER_METHOD(1601140) {
  KVL_VERTEX_BUFFER_FRAME(1601140);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  frame.Line(16012);
  const RValue vertices = me[member::vertex_buffer];
  if (kvc::Equal(vertices, kvc::Undefined())) return result;
  me(fn::vertex_submit, vertices, kTriangleList, me[member::texture]);
  return result;
}
