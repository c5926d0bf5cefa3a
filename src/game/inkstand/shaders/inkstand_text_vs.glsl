#version 330 core
// Vertex stage of both text programs (the standard text shader and the MSDF text shader):
// it places, animates and reveals every glyph quad of a laid-out text.
//
// Input, the 44-byte text vertex in the order of its format: POSITION 0 (x, y, packed
// index), NORMAL 0 (centre_dx, sprite_data, effect_flags), COLOR 0, TEXCOORD 0, COLOR 1
// (quad_scale, centre_dy). The centre offsets point from the corner to the centre of the
// glyph's rectangle, so the corner is the centre minus them; all six vertices of a quad
// share the packed index, sprite data, flags, colour and scale.
//
// Placement: (x, y) goes through kv_Matrices[4] (world x view x projection); the packed
// index never reaches depth (z is 0). With no effect bit, typewriter method 0 and no
// curve the corner is used as given, so a quad at whole pixels copies its texels.
//
// Character index i = floor(packed / 1000). Effects by bit of effect_flags, their
// parameters in u_aDataFields, T = u_fTime, s = quad_scale; every effect is the identity
// while its bit is clear, and a displacement never exceeds its amplitude x s:
//   bit 1 wave [0 amplitude, 1 phase step in degrees per character, 2 speed]:
//         y += a s sin(speed T + radians(step) i)
//   bit 2 shake [3 amplitude, 4 changes per tick]: an offset of length at most a s in a
//         direction, both drawn from a hash of (i, floor(rate T))
//   bit 3 rainbow [5 weight, 6 hue cycles per tick]: rgb mixed by the weight towards the
//         fully saturated hue fract(rate T + i / 16)
//   bit 4 wobble [7 angle in degrees, 8 speed]: the quad turns about its centre by
//         radians(angle) sin(speed T + i)
//   bit 5 pulse [9 amount, 10 speed]: the quad scales about its centre by
//         1 + amount (0.5 + 0.5 sin(speed T + i))
//   bit 6 wheel [11 radius, 12 phase step per character in radians, 13 speed]: the
//         centre circles: += r s (cos q, sin q), q = speed T + step i
//   bit 7 cycle [14 speed, 15 saturation 0-255, 16 value 0-255]: the four bytes of the
//         vertex colour are four hues (0-255); the hue walks through them, position
//         mod(speed T / 16 + i / 4, 4), interpolating between neighbours; the colour is
//         that hue at the given saturation and value, opaque
//   bit 8 jitter [17 smallest scale, 18 largest scale, 19 changes per tick]: the quad
//         scales about its centre by a scale between the two drawn from a hash of
//         (i, floor(rate T))
//   bit 9 blink: the quad is not drawn while u_fBlinkState < 0.5
// The hash is integer arithmetic, so every effect is a fixed function of T, i and s.
//
// Animated in-line sprites (bit 0): speed = floor(sprite_data / 4096) / 1024, count =
// floor(sprite_data / 64) mod 64, quad k = sprite_data mod 64; the quad is drawn only when
// k = floor(T speed) mod count, so one frame of each sprite shows at a time. A static
// sprite (bit 0 clear) always shows.
//
// Typewriter, u_iTypewriterMethod: 0 shows everything; 1 to 14 type in with easing curve
// m; 15 and above type out with curve m - 15. The curves, of progress p in 0..1:
//   1 linear, 2 quadratic in, 3 quadratic out, 4 quadratic in-out, 5 cubic in,
//   6 cubic out, 7 cubic in-out, 8 sine in, 9 sine out, 10 sine in-out, 11 back out
//   (overshoots), 12 elastic out, 13 bounce out, 14 exponential out; any other value linear.
// p = the largest over the four windows (head 2k, tail 2k + 1 of
// u_fTypewriterWindowArray) of clamp((head - i) / max(head - tail, 1), 0, 1), then 1 - p
// when typing out. With u_iTypewriterCharMax > 0 (typing out backwards) the character
// index is mirrored to charMax - 1 - i, so the page hides from its last character back;
// the mirror is about the page's character count, which matches the model's numbering on
// its first page. Alpha is multiplied by clamp(p / u_fTypewriterAlphaDuration, 0, 1) (a
// duration of 0 or less shows any p > 0 at once) and a quad whose alpha is 0 is not drawn.
// With e = ease(p): the quad is offset by (1 - e) u_vTypewriterStartPos, scaled about its
// centre by mix(u_vTypewriterStartScale, 1, e) and turned by (1 - e)
// u_fTypewriterStartRotation degrees. u_fTypewriterSmoothness is already in the windows'
// tails (a new window's tail starts that far behind its head) and is not read here.
//
// Curve: u_aBezier holds P1, P2, P3 of a cubic from P0 = (0, 0); it is in use when entry
// 0 differs from 4 or 1 from 5. Then x holds the curve parameter t and y the centre's
// height: the centre goes to B(t) + n(t) y, n the unit normal (the tangent turned towards
// +y), and each corner to that centre + R(theta(t)) (-centre_dx, -centre_dy), theta the
// tangent's angle; the effects' offsets turn with the curve. A straight curve along +x
// gives the pixels of no curve.
//
// Colour: vertex colour x u_vColourBlend (alpha included), then the typewriter's alpha.
// The fog (u_vFog, its alpha the amount) is handed to the pixel stage, which applies it
// after the texel: rgb = mix(rgb, fog.rgb, fog.a). The position on the target in
// normalised device coordinates goes along for the MSDF shadow.

layout(std140, row_major) uniform InkstandTextVertexUniforms {
  mat4 kv_Matrices[5];
  float u_fTime;
  vec4 u_vColourBlend;
  vec4 u_vFog;
  float u_aDataFields[20];
  float u_aBezier[6];
  float u_fBlinkState;
  int u_iTypewriterMethod;
  int u_iTypewriterCharMax;
  float u_fTypewriterWindowArray[8];
  float u_fTypewriterSmoothness;
  vec2 u_vTypewriterStartPos;
  vec2 u_vTypewriterStartScale;
  float u_fTypewriterStartRotation;
  float u_fTypewriterAlphaDuration;
};

layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
layout(location = 2) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
layout(location = 4) in vec2 in_Colour1;

out vec4 v_colour;
out vec2 v_texcoord;
flat out vec4 v_fog;
// Where the pixel lies on the target, before any driver epilogue (for the MSDF shadow).
out vec2 v_ndc;

const float kPi = 3.14159265358979;

bool Bit(int flags, int bit) {
  return ((flags >> bit) & 1) != 0;
}

// A well-mixed 32-bit hash of two integers, in [0, 1).
float Hash(int a, int b) {
  uint h = uint(a) * 0x9E3779B1u ^ uint(b) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return float(h >> 8) / 16777216.0;
}

vec2 Turn(vec2 v, float angle) {
  float c = cos(angle), s = sin(angle);
  return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// Fully saturated colour of a hue in [0, 1) at the given saturation and value.
vec3 Hsv(float h, float s, float v) {
  vec3 k = clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
  return v * mix(vec3(1.0), k, s);
}

float BounceOut(float p) {
  const float n = 7.5625, d = 2.75;
  if (p < 1.0 / d) return n * p * p;
  if (p < 2.0 / d) { p -= 1.5 / d; return n * p * p + 0.75; }
  if (p < 2.5 / d) { p -= 2.25 / d; return n * p * p + 0.9375; }
  p -= 2.625 / d;
  return n * p * p + 0.984375;
}

float Ease(int m, float p) {
  float q = 1.0 - p;
  switch (m) {
    case 2: return p * p;
    case 3: return 1.0 - q * q;
    case 4: return p < 0.5 ? 2.0 * p * p : 1.0 - 2.0 * q * q;
    case 5: return p * p * p;
    case 6: return 1.0 - q * q * q;
    case 7: return p < 0.5 ? 4.0 * p * p * p : 1.0 - 4.0 * q * q * q;
    case 8: return 1.0 - cos(p * kPi * 0.5);
    case 9: return sin(p * kPi * 0.5);
    case 10: return 0.5 - 0.5 * cos(p * kPi);
    case 11: {
      const float c = 1.70158;
      return 1.0 + (c + 1.0) * pow(p - 1.0, 3.0) + c * (p - 1.0) * (p - 1.0);
    }
    case 12:
      if (p <= 0.0 || p >= 1.0) return p;
      return pow(2.0, -10.0 * p) * sin((p * 10.0 - 0.75) * (2.0 * kPi / 3.0)) + 1.0;
    case 13: return BounceOut(p);
    case 14: return p >= 1.0 ? 1.0 : 1.0 - pow(2.0, -10.0 * p);
    default: return p;
  }
}

bool CurveInUse() {
  return abs(u_aBezier[0] - u_aBezier[4]) > 0.00001 || abs(u_aBezier[1] - u_aBezier[5]) > 0.00001;
}

void Hide() {
  // Outside the clip volume: the whole quad is dropped.
  gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  v_colour = vec4(0.0);
  v_texcoord = vec2(0.0);
  v_fog = vec4(0.0);
  v_ndc = vec2(0.0);
}

void main() {
  int flags = int(in_Normal.z + 0.5);
  int packedIndex = int(in_Position.z + 0.5);
  float i = float(packedIndex / 1000);
  float T = u_fTime;
  float s = in_Colour1.x;
  float P[20] = u_aDataFields;

  if (Bit(flags, 9) && u_fBlinkState < 0.5) { Hide(); return; }
  if (Bit(flags, 0)) {
    int data = int(in_Normal.y + 0.5);
    float speed = float(data / 4096) / 1024.0;
    int count = max((data / 64) % 64, 1);
    int k = data % 64;
    if (k != int(mod(floor(T * speed), float(count)))) { Hide(); return; }
  }

  vec4 colour = in_Colour;
  if (Bit(flags, 7)) {
    vec4 hues = in_Colour * 255.0;
    float at = mod(P[14] * T / 16.0 + i * 0.25, 4.0);
    int a = int(at) % 4;
    float h = mix(hues[a], hues[(a + 1) % 4], fract(at));
    colour = vec4(Hsv(h / 255.0, P[15] / 255.0, P[16] / 255.0), 1.0);
  }
  if (Bit(flags, 3)) colour.rgb = mix(colour.rgb, Hsv(fract(P[6] * T + i / 16.0), 1.0, 1.0), P[5]);

  // Corner relative to the centre, and what moves the centre.
  vec2 corner = -vec2(in_Normal.x, in_Colour1.y);
  vec2 shift = vec2(0.0);
  bool moved = false;
  if (Bit(flags, 5)) {
    corner *= 1.0 + P[9] * (0.5 + 0.5 * sin(P[10] * T + i));
    moved = true;
  }
  if (Bit(flags, 8)) {
    corner *= mix(P[17], P[18], Hash(int(i), int(floor(T * P[19]))));
    moved = true;
  }
  if (Bit(flags, 4)) {
    corner = Turn(corner, radians(P[7]) * sin(P[8] * T + i));
    moved = true;
  }
  if (Bit(flags, 1)) {
    shift.y += P[0] * s * sin(P[2] * T + radians(P[1]) * i);
    moved = true;
  }
  if (Bit(flags, 2)) {
    int step = int(floor(T * P[4]));
    float angle = 2.0 * kPi * Hash(int(i), step);
    shift += P[3] * s * Hash(int(i) + 7919, step) * vec2(cos(angle), sin(angle));
    moved = true;
  }
  if (Bit(flags, 6)) {
    float q = P[13] * T + P[12] * i;
    shift += P[11] * s * vec2(cos(q), sin(q));
    moved = true;
  }

  float alpha = 1.0;
  int method = u_iTypewriterMethod;
  if (method > 0) {
    bool typingOut = method >= 15;
    int m = typingOut ? method - 15 : method;
    float index = u_iTypewriterCharMax > 0 ? float(u_iTypewriterCharMax - 1) - i : i;
    float p = 0.0;
    for (int w = 0; w < 4; ++w) {
      float head = u_fTypewriterWindowArray[2 * w];
      float tail = u_fTypewriterWindowArray[2 * w + 1];
      p = max(p, clamp((head - index) / max(head - tail, 1.0), 0.0, 1.0));
    }
    if (typingOut) p = 1.0 - p;
    alpha = u_fTypewriterAlphaDuration > 0.0 ? clamp(p / u_fTypewriterAlphaDuration, 0.0, 1.0)
                                              : (p > 0.0 ? 1.0 : 0.0);
    if (alpha <= 0.0) { Hide(); return; }
    float e = Ease(m, p);
    if (e != 1.0) {
      shift += (1.0 - e) * u_vTypewriterStartPos;
      corner *= mix(u_vTypewriterStartScale, vec2(1.0), e);
      corner = Turn(corner, radians((1.0 - e) * u_fTypewriterStartRotation));
      moved = true;
    }
  }

  vec2 position = in_Position.xy;
  if (CurveInUse()) {
    float t = in_Position.x;
    float u = 1.0 - t;
    vec2 p1 = vec2(u_aBezier[0], u_aBezier[1]);
    vec2 p2 = vec2(u_aBezier[2], u_aBezier[3]);
    vec2 p3 = vec2(u_aBezier[4], u_aBezier[5]);
    vec2 b = 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
    vec2 d = 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (p3 - p2);
    vec2 tangent = dot(d, d) > 0.0 ? normalize(d) : vec2(1.0, 0.0);
    vec2 normal = vec2(-tangent.y, tangent.x);
    float theta = atan(tangent.y, tangent.x);
    position = b + normal * in_Position.y + Turn(shift + corner, theta);
  } else if (moved) {
    vec2 centre = in_Position.xy + vec2(in_Normal.x, in_Colour1.y);
    position = centre + shift + corner;
  }

  gl_Position = vec4(position, 0.0, 1.0) * kv_Matrices[4];
  v_ndc = gl_Position.xy / gl_Position.w;
  v_colour = colour * u_vColourBlend * vec4(1.0, 1.0, 1.0, alpha);
  v_texcoord = in_TextureCoord;
  v_fog = u_vFog;
}
