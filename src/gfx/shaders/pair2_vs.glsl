#version 330 core
// Vertex shader for 16-byte vertices (position, colour): untextured drawing.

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
layout(location = 1) in vec4 in_colour;

out vec4 v_colour;
out float v_fog;

void main() {
  vec4 p = vec4(in_position, 1.0);
  gl_Position = p * worldviewprojmat;
  v_colour = in_colour;
  v_fog = fogenable != 0 ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;
}
