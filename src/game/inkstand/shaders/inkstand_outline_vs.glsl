#version 330 core
// Vertex stage of the outline shader: the renderer's textured quads (POSITION 0, COLOR 0,
// TEXCOORD 0, as draw_surface submits them) through kv_Matrices[4] (world x view x
// projection). The outline itself is worked out per pixel (inkstand_outline_ps.glsl).

layout(std140, row_major) uniform InkstandOutlineVertexUniforms {
  mat4 kv_Matrices[5];
};

layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;

out vec4 v_colour;
out vec2 v_texcoord;

void main() {
  gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4];
  v_colour = in_Colour;
  v_texcoord = in_TextureCoord;
}
