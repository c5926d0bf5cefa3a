#version 330 core
// Pixel stage of the MSDF text shader, for fonts stored as multi-channel signed distance
// fields. Its vertex stage is the standard text shader's (inkstand_text_vs.glsl).
//
// Distance: median(r, g, b) - 0.5 of the texel is the signed distance in units of the
// field's range (positive inside). Times u_fMSDFRange (the range in atlas texels, already
// scaled by the element's feather) and the screen pixels per atlas texel, it is the
// distance d in pixels. The pixels per texel come from u_vTexel (the size of one texel in
// texture coordinates) and the screen derivatives of the texture coordinate, averaged
// over the two axes.
//
// Fill: coverage clamp(d + 0.5, 0, 1) in the colour of the vertex stage (vertex colour x
// u_vColourBlend x typewriter alpha).
// Border: u_fBorderThickness pixels outside the edge, coverage clamp(d + thickness + 0.5,
// 0, 1), in u_vBorderColour (opaque, times the glyph's alpha), under the fill.
// Shadow: the outer coverage (fill and border) of the point u_vShadowOffset pixels up and
// left, so the shadow falls that far right and down, in u_vShadowColour (its alpha
// included, times the glyph's alpha), under the glyph. The pixel offset is in pixels of
// the target, whose size is u_vOutputSize: the pixel's place on the target (from its
// device coordinates and that size) and its texture coordinate, differentiated over the
// screen, turn it into a texture offset whatever way the rows are stored. There is no
// shadow while the output size is not positive.
// The layers are composed with their alphas (glyph over border over shadow), then the
// fog: rgb = mix(rgb, u_vFog.rgb, u_vFog.a).

layout(std140) uniform InkstandMsdfPixelUniforms {
  vec2 u_vTexel;
  float u_fMSDFRange;
  vec4 u_vShadowColour;
  vec2 u_vShadowOffset;
  vec3 u_vBorderColour;
  float u_fBorderThickness;
  vec2 u_vOutputSize;
};

uniform sampler2D kv_BaseTexture;

in vec4 v_colour;
in vec2 v_texcoord;
flat in vec4 v_fog;
in vec2 v_ndc;

layout(location = 0) out vec4 out_colour;

float Median(vec3 s) {
  return max(min(s.r, s.g), min(max(s.r, s.g), s.b));
}

// The signed distance in screen pixels at a texture coordinate.
float Distance(vec2 uv, float pixelsPerTexel) {
  float sd = Median(texture(kv_BaseTexture, uv).rgb) - 0.5;
  return sd * u_fMSDFRange * pixelsPerTexel;
}

void main() {
  vec2 dx = dFdx(v_texcoord), dy = dFdy(v_texcoord);
  vec2 texelsPerPixel = (abs(dx) + abs(dy)) / max(u_vTexel, vec2(1e-12));
  float pixelsPerTexel = 0.5 * (1.0 / max(texelsPerPixel.x, 1e-6) + 1.0 / max(texelsPerPixel.y, 1e-6));
  float thickness = max(u_fBorderThickness, 0.0);

  float d = Distance(v_texcoord, pixelsPerTexel);
  float fill = clamp(d + 0.5, 0.0, 1.0) * v_colour.a;
  float border = clamp(d + thickness + 0.5, 0.0, 1.0) * v_colour.a;

  // Premultiplied layers, top first.
  float a = fill + border * (1.0 - fill);
  vec3 rgb = v_colour.rgb * fill + u_vBorderColour * border * (1.0 - fill);

  if (u_vShadowColour.a > 0.0 && u_vOutputSize.x > 0.0 && u_vOutputSize.y > 0.0) {
    // Target pixels (x right, y down) and texture coordinates per screen step.
    vec2 onTarget = vec2(v_ndc.x + 1.0, 1.0 - v_ndc.y) * 0.5 * u_vOutputSize;
    mat2 pixelsPerStep = mat2(dFdx(onTarget), dFdy(onTarget));
    mat2 uvPerStep = mat2(dx, dy);
    if (abs(determinant(pixelsPerStep)) > 1e-12) {
      vec2 at = v_texcoord - uvPerStep * (inverse(pixelsPerStep) * u_vShadowOffset);
      float ds = Distance(at, pixelsPerTexel);
      float shadow = clamp(ds + thickness + 0.5, 0.0, 1.0) * u_vShadowColour.a * v_colour.a;
      rgb += u_vShadowColour.rgb * shadow * (1.0 - a);
      a += shadow * (1.0 - a);
    }
  }

  vec3 straight = a > 0.0 ? rgb / a : vec3(0.0);
  straight = mix(straight, v_fog.rgb, v_fog.a);
  out_colour = vec4(straight, a);
}
