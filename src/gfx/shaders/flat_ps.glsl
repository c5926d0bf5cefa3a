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
};

in vec4 v_colour;
in float v_fog;

layout(location = 0) out vec4 out_colour;

void main() {
  vec4 c = v_colour;
  if (alphatestenable != 0 && c.a <= alpharef) discard;
  if (fogenable != 0)
    c.rgb = c.rgb + clamp(v_fog, 0.0, 1.0) * (vec3(fogcol_r, fogcol_g, fogcol_b) - c.rgb);
  out_colour = c;
}
