#version 330 core
// Lit vertex shader for 36-byte vertices: eight directional and eight point lights plus an
// ambient term, computed per vertex in world space.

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

// posdir: the direction of a directional light, the position of a point light.
struct Light {
  vec3 posdir;
  float range;
  vec4 diffusecol;
};

layout(std140) uniform LightingConstantBuffer {
  vec4 ambientcol;
  Light m_dirlights[8];
  Light m_pointlights[8];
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
  v_texcoord = in_texcoord;
  v_fog = fogenable != 0 ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;
  if (lightingenable == 0) {
    v_colour = in_colour;
    return;
  }
  vec3 n = normalize(in_normal * mat3(worldmat));
  vec3 world = (p * worldmat).xyz;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 8; ++i)
    sum += max(0.0, dot(-n, m_dirlights[i].posdir)) * m_dirlights[i].diffusecol;
  for (int i = 0; i < 8; ++i) {
    vec3 d = world - m_pointlights[i].posdir;
    float dist = length(d);
    if (dist < m_pointlights[i].range && dist > 0.0)
      sum += max(0.0, dot(-n, d / dist)) * m_pointlights[i].diffusecol;
  }
  v_colour = vec4(min(sum.rgb * in_colour.rgb + ambientcol.rgb, vec3(1.0)), in_colour.a);
}
