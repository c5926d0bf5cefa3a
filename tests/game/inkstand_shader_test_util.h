// Text vertices for the shader tests: the 44-byte vertex, quads in the model generator's
// vertex order, the library's text vertex format, and vertex buffers holding them.
#pragma once
#include <cstdint>
#include <vector>

#include "core/rvalue.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "support/builtin_call.h"

namespace inkstand_shader_test {

// The text vertex as the model generator writes it.
struct TextVertex {
  float x, y, packed;
  float centreDx, spriteData, effectFlags;
  uint32_t colour;
  float u, v;
  float quadScale, centreDy;
};
static_assert(sizeof(TextVertex) == 44, "the 44-byte text vertex");

struct QuadSpec {
  float left = 2, top = 3, right = 12, bottom = 13;
  uint32_t colour = 0xFF0000FFu;  // red, opaque
  float packed = 0, spriteData = 0, flags = 0, scale = 1;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Six vertices in the generator's order: top-left, bottom-right, bottom-left, bottom-right,
// top-left, top-right.
inline void AppendQuad(std::vector<TextVertex>* out, const QuadSpec& q) {
  const float cx = 0.5f * (q.left + q.right), cy = 0.5f * (q.top + q.bottom);
  const struct {
    float x, y, u, v;
  } corners[6] = {{q.left, q.top, q.u0, q.v0},    {q.right, q.bottom, q.u1, q.v1},
                  {q.left, q.bottom, q.u0, q.v1}, {q.right, q.bottom, q.u1, q.v1},
                  {q.left, q.top, q.u0, q.v0},    {q.right, q.top, q.u1, q.v0}};
  for (const auto& c : corners)
    out->push_back({c.x, c.y, q.packed, cx - c.x, q.spriteData, q.flags, q.colour, c.u, c.v,
                    q.scale, cy - c.y});
}

// The library's text vertex format, built as start-up builds it (the vertex format
// built-ins must be registered).
inline uint32_t TextFormat() {
  using kvtest::CallBuiltin;
  CallBuiltin("vertex_format_begin", {});
  CallBuiltin("vertex_format_add_position_3d", {});
  CallBuiltin("vertex_format_add_normal", {});
  CallBuiltin("vertex_format_add_colour", {});
  CallBuiltin("vertex_format_add_texcoord", {});
  CallBuiltin("vertex_format_add_custom", {RValue(2), RValue(2)});
  return uint32_t(kvtest::Num(CallBuiltin("vertex_format_end", {})));
}

// A vertex buffer in the format holding the vertices, element by element.
inline int32_t TextBuffer(uint32_t format, const std::vector<TextVertex>& vertices) {
  const int32_t vb = VertexBuffer_Create(uint32_t(vertices.size() * sizeof(TextVertex)));
  VertexBufferRecord* r = VertexBuffer_Get(vb);
  VertexBuffer_Begin(vb, int32_t(format));
  for (const TextVertex& v : vertices) {
    VertexBuffer_AppendElement(r, &v.x, 12);
    VertexBuffer_AppendElement(r, &v.centreDx, 12);
    VertexBuffer_AppendElement(r, &v.colour, 4);
    VertexBuffer_AppendElement(r, &v.u, 8);
    VertexBuffer_AppendElement(r, &v.quadScale, 8);
  }
  VertexBuffer_End(vb);
  return vb;
}

}  // namespace inkstand_shader_test
