#version 330 core
// Pixel stage of the outline shader, which bakes an outline round every glyph of a font.
//
// The outline's alpha is the largest texel alpha at u_iOutlineSamples points, evenly
// spaced in angle, on each of the circles of radius 1, 2, ... u_iOutlineSize texels round
// the pixel (one texel is u_vTexel in texture coordinates); taking every radius up to the
// size fills the ring right up to the glyph. The result is the glyph texel over the
// outline in u_vOutlineColor, composed with their alphas, times the vertex colour.
// A size or a sample count below 1 leaves the glyph without outline.

layout(std140) uniform InkstandOutlinePixelUniforms {
  int u_iOutlineSize;
  int u_iOutlineSamples;
  vec3 u_vOutlineColor;
  vec2 u_vTexel;
};

uniform sampler2D kv_BaseTexture;

in vec4 v_colour;
in vec2 v_texcoord;

layout(location = 0) out vec4 out_colour;

const float kPi = 3.14159265358979;
// Bounds of the loops, whatever the uniforms say.
const int kMaxSize = 64;
const int kMaxSamples = 256;

void main() {
  vec4 glyph = texture(kv_BaseTexture, v_texcoord);
  int size = clamp(u_iOutlineSize, 0, kMaxSize);
  int samples = clamp(u_iOutlineSamples, 0, kMaxSamples);
  float outline = 0.0;
  for (int k = 0; k < samples; ++k) {
    float angle = 2.0 * kPi * float(k) / float(samples);
    vec2 direction = vec2(cos(angle), sin(angle)) * u_vTexel;
    for (int r = 1; r <= size; ++r)
      outline = max(outline, texture(kv_BaseTexture, v_texcoord + direction * float(r)).a);
  }
  float a = glyph.a + outline * (1.0 - glyph.a);
  vec3 rgb = glyph.rgb * glyph.a + u_vOutlineColor * outline * (1.0 - glyph.a);
  out_colour = vec4(a > 0.0 ? rgb / a : vec3(0.0), a) * v_colour;
}
