#version 330 core
// Pixel stage of the standard text shader (standard and sprite fonts, in-line sprites and
// surfaces): the texel times the colour the vertex stage worked out (vertex colour x
// u_vColourBlend x the typewriter's alpha), then the fog: rgb = mix(rgb, u_vFog.rgb,
// u_vFog.a). The vertex stage and every uniform it reads are described in
// inkstand_text_vs.glsl.

uniform sampler2D kv_BaseTexture;

in vec4 v_colour;
in vec2 v_texcoord;
flat in vec4 v_fog;

layout(location = 0) out vec4 out_colour;

void main() {
  vec4 c = texture(kv_BaseTexture, v_texcoord) * v_colour;
  c.rgb = mix(c.rgb, v_fog.rgb, v_fog.a);
  out_colour = c;
}
