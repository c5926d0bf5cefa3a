#version 330 core
// Unlit vertex shader for 36-byte vertices (position, normal, colour, texture coordinates).
// Positions are row vectors multiplied on the left of row-major matrices.

layout(std140, row_major) uniform ModelViewProjectionConstantBuffer {
  mat4 worldmat;
  mat4 worldviewmat;
  mat4 worldviewprojmat;
};

layout(std140) uniform MaterialConstantBuffer {
  int lightingenable;
  int fogenable;
  float fogstart;
  float rcpfogrange;
};

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_texcoord;

out vec4 v_colour;
out vec2 v_texcoord;
out float v_fog;

void main() {
  vec4 p = vec4(in_position, 1.0);
  gl_Position = p * worldviewprojmat;
  v_colour = in_colour;
  v_texcoord = in_texcoord;
  v_fog = fogenable != 0 ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;
}
