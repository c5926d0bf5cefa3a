#version 330 core
// Pixel shader of untextured drawing: the vertex colour, with the alpha test and
// per-vertex fog (see textured_ps.glsl for the block's layout).

// Built as one shader that tests both at run time, and as variants that drop the alpha
// test or the fog where the render state has it off (the renderer defines KV_VARIANT and
// both switches after the version line).
#ifndef KV_VARIANT
#define KV_ALPHA_TEST 1
#define KV_FOG 1
#endif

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
#if KV_ALPHA_TEST
  if (material.alphatestenable != 0 && c.a <= material.alpharef) discard;
#endif
#if KV_FOG
  if (material.fogenable != 0) {
    vec3 fog = vec3(material.fogcol_r, material.fogcol_g, material.fogcol_b);
    c.rgb = c.rgb + clamp(v_fog, 0.0, 1.0) * (fog - c.rgb);
  }
#endif
  out_colour = c;
}
