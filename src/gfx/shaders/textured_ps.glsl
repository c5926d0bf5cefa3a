#version 330 core
// Pixel shader of textured drawing: the texture sample times the vertex colour, with the
// alpha test and per-vertex fog. The fog colour is three scalars so that the block keeps
// the byte layout the renderer fills (a vec3 cannot sit at offset 4).

// Built as one shader that tests both at run time, and as variants that drop the alpha
// test or the fog where the render state has it off, or the vertex colour where every
// vertex of the draw is opaque white (the sample times one is the sample); the renderer
// defines KV_VARIANT and the switches after the version line.
#ifndef KV_VARIANT
#define KV_ALPHA_TEST 1
#define KV_FOG 1
#define KV_VERTEX_COLOUR 1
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

uniform sampler2D simpleTexture;

in vec4 v_colour;
in vec2 v_texcoord;
in float v_fog;

layout(location = 0) out vec4 out_colour;

void main() {
#if KV_VERTEX_COLOUR
  vec4 c = texture(simpleTexture, v_texcoord) * v_colour;
#else
  vec4 c = texture(simpleTexture, v_texcoord);
#endif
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
