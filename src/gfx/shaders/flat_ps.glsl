#version 330 core
// Pixel shader of untextured drawing: the vertex colour, with the alpha test and
// per-vertex fog (see textured_ps.glsl for the block's layout).

layout(std140) uniform PixelMaterialConstantBuffer {
  int fogenable;
  float fogcol_r;
  float fogcol_g;
  float fogcol_b;
  int alphatestenable;
  float alpharef;
  vec2 pad;
} material;

in vec4 v_colour;
in float v_fog;

layout(location = 0) out vec4 out_colour;

void main() {
  vec4 c = v_colour;
  if (material.alphatestenable != 0 && c.a <= material.alpharef) discard;
  if (material.fogenable != 0) {
    vec3 fog = vec3(material.fogcol_r, material.fogcol_g, material.fogcol_b);
    c.rgb = c.rgb + clamp(v_fog, 0.0, 1.0) * (fog - c.rgb);
  }
  out_colour = c;
}
