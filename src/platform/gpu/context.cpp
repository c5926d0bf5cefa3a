// The immediate context: bindings, state application, draws, clears, copies and maps.
#include "platform/gpu/context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/core.h"

namespace {

// Without a default label, compilers that check enum switches can report an enumerator left out
// here. A value outside the enum falls through to GL_ZERO.
GLenum BlendFactor(GpuBlend b) {
  switch (b) {
    case GpuBlend::kZero:
      return GL_ZERO;
    case GpuBlend::kOne:
      return GL_ONE;
    case GpuBlend::kSrcColor:
      return GL_SRC_COLOR;
    case GpuBlend::kInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case GpuBlend::kSrcAlpha:
      return GL_SRC_ALPHA;
    case GpuBlend::kInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case GpuBlend::kDestAlpha:
      return GL_DST_ALPHA;
    case GpuBlend::kInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case GpuBlend::kDestColor:
      return GL_DST_COLOR;
    case GpuBlend::kInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case GpuBlend::kSrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    // The constant colour is the factor that ApplyBlend hands to glBlendColor.
    case GpuBlend::kBlendFactor:
      return GL_CONSTANT_COLOR;
    case GpuBlend::kInvBlendFactor:
      return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ZERO;
}

GLenum BlendOp(GpuBlendOp op) {
  switch (op) {
    case GpuBlendOp::kAdd:
      return GL_FUNC_ADD;
    // GL computes source minus destination here and destination minus source for the reverse form,
    // so swapping the two would change the picture.
    case GpuBlendOp::kSubtract:
      return GL_FUNC_SUBTRACT;
    case GpuBlendOp::kRevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case GpuBlendOp::kMin:
      return GL_MIN;
    case GpuBlendOp::kMax:
      return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum Compare(GpuCompare c) {
  switch (c) {
    case GpuCompare::kNever:
      return GL_NEVER;
    case GpuCompare::kLess:
      return GL_LESS;
    case GpuCompare::kEqual:
      return GL_EQUAL;
    case GpuCompare::kLessEqual:
      return GL_LEQUAL;
    case GpuCompare::kGreater:
      return GL_GREATER;
    case GpuCompare::kNotEqual:
      return GL_NOTEQUAL;
    case GpuCompare::kGreaterEqual:
      return GL_GEQUAL;
    case GpuCompare::kAlways:
      return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum StencilOp(GpuStencilOp op) {
  switch (op) {
    case GpuStencilOp::kKeep:
      return GL_KEEP;
    case GpuStencilOp::kZero:
      return GL_ZERO;
    case GpuStencilOp::kReplace:
      return GL_REPLACE;
    // The saturating forms stop at the ends of the stencil range and the plain ones wrap: with 8
    // bits, 255 stays 255 under GL_INCR but becomes 0 under GL_INCR_WRAP.
    case GpuStencilOp::kIncrSat:
      return GL_INCR;
    case GpuStencilOp::kDecrSat:
      return GL_DECR;
    case GpuStencilOp::kInvert:
      return GL_INVERT;
    case GpuStencilOp::kIncr:
      return GL_INCR_WRAP;
    case GpuStencilOp::kDecr:
      return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLenum Topology(GpuTopology t) {
  switch (t) {
    case GpuTopology::kPointList:
      return GL_POINTS;
    case GpuTopology::kLineList:
      return GL_LINES;
    case GpuTopology::kLineStrip:
      return GL_LINE_STRIP;
    case GpuTopology::kTriangleList:
      return GL_TRIANGLES;
    case GpuTopology::kTriangleStrip:
      return GL_TRIANGLE_STRIP;
  }
  return GL_POINTS;
}

// How one attribute is described to GL. With normalized set, an integer component is scaled to
// 0..1, so a byte of 255 reads as 1.0.
struct VertexFormatGl {
  GLint components;
  GLenum type;
  GLboolean normalized;
};

VertexFormatGl VertexFormat(GpuFormat f) {
  switch (f) {
    case GpuFormat::kR32Float:
      return {1, GL_FLOAT, GL_FALSE};
    case GpuFormat::kRG32Float:
      return {2, GL_FLOAT, GL_FALSE};
    case GpuFormat::kRGB32Float:
      return {3, GL_FLOAT, GL_FALSE};
    case GpuFormat::kRGBA8Unorm:
      return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case GpuFormat::kRGBA8Uint:
      // The same four bytes as the unorm format but unscaled: 255 stays 255. PrepareDraw sends
      // attributes marked integer through the integer call, which takes no normalized flag.
      return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    default:
      return {4, GL_FLOAT, GL_FALSE};
  }
}

// These descriptions stand in wherever the bound state object is null, so the Apply methods and
// the clears can read a description without a check for null.
const GpuBlendDesc kDefaultBlend;
const GpuDepthStencilDesc kDefaultDepth;
const GpuRasterizerDesc kDefaultRaster;
// Uploads and copies bind their texture here. It has to stay above the units that TextureUnit
// hands out, or an upload would displace a texture that srv_bound says is in place.
constexpr int kScratchUnit = 31;

// Pixel-stage texture stage i is unit i; vertex-stage stage i is unit 8 + i.
int TextureUnit(GpuShaderStage stage, int slot) {
  return (stage == GpuShaderStage::kPixel ? 0 : kGpuMaxTextureStages) + slot;
}

}  // namespace

// What the caller has bound, kept beside GL's own state. Setters compare against it to leave out
// repeated calls, and the Apply methods send it to GL. The shared pointers keep bound objects
// alive.
struct GpuContext::State {
  std::shared_ptr<GpuRenderTargetView> rtv[kGpuMaxRenderTargets];
  std::shared_ptr<GpuDepthStencilView> dsv;
  GLuint fbo = 0;
  // The result of the last ApplyFramebuffer. Draws are refused while it is false, and clears then
  // go through the scratch framebuffer.
  bool fbo_complete = false;

  std::shared_ptr<GpuBlendState> blend;
  float blend_factor[4] = {1, 1, 1, 1};
  uint32_t sample_mask = 0xFFFFFFFFu;
  std::shared_ptr<GpuDepthStencilState> depth;
  uint32_t stencil_ref = 0;
  std::shared_ptr<GpuRasterizerState> raster;
  GpuViewport viewport{0, 0, 0, 0, 0, 1};
  GpuRect scissor;

  std::shared_ptr<GpuInputLayout> layout;
  GpuTopology topology = GpuTopology::kTriangleList;
  std::shared_ptr<GpuBuffer> vb[kGpuMaxVertexBuffers];
  uint32_t stride[kGpuMaxVertexBuffers] = {};
  uint32_t offset[kGpuMaxVertexBuffers] = {};
  std::shared_ptr<GpuBuffer> ib;
  GpuIndexFormat ib_format = GpuIndexFormat::kUint16;
  uint32_t ib_offset = 0;

  std::shared_ptr<GpuVertexShader> vs;
  std::shared_ptr<GpuPixelShader> ps;
  // The first index is the shader stage, 0 for vertex and 1 for pixel, here and in the resource
  // and sampler tables.
  std::shared_ptr<GpuBuffer> cb[2][kGpuMaxConstantSlots];
  std::shared_ptr<GpuShaderResourceView> srv[2][kGpuMaxTextureStages];
  // Starts false so that the first null set on a stage still reaches GL instead of matching the
  // empty entry in srv.
  bool srv_bound[2][kGpuMaxTextureStages] = {};  // GL's units hold what srv says
  std::shared_ptr<GpuSamplerState> sampler[2][kGpuMaxTextureStages];

  // Set when the layout, the vertex shader, or a vertex buffer with its stride or offset changes.
  // PrepareDraw then describes the attributes to GL again.
  bool attribs_dirty = true;
  // Attributes 0 up to this count are enabled; the next set-up uses it to find those left over.
  int enabled_attribs = 0;

  // The copy CopyWholeWhenNeeded owes: `owed_dst` holds what `owed_src` holds.
  std::shared_ptr<GpuTexture2D> owed_dst, owed_src;
};

GpuContext::GpuContext(std::shared_ptr<GpuCore> core) : core_(std::move(core)), s_(new State()) {
  // The setters skip values equal to the stored ones, so GL has to hold the stored defaults from
  // the start. Without these calls, setting a value equal to a default could leave GL with
  // something else.
  gl.glGenFramebuffers(1, &s_->fbo);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_->fbo);
  for (int u = 0; u < 2 * kGpuMaxTextureStages; ++u) gl.glBindSampler(u, core_->default_sampler);
  ApplyFramebuffer();
  ApplyBlend();
  ApplyDepthStencil();
  ApplyRasterizer();
  ApplyViewport();
  ApplyScissor();
}

GpuContext::~GpuContext() {
  // The name is deleted only while the core is alive; after that no GL call is made for it.
  if (core_->alive && s_->fbo) gl.glDeleteFramebuffers(1, &s_->fbo);
}

// ---------------------------------------------------------------------------------------
// Output merger and rasteriser.

void GpuContext::SetRenderTargets(int count, const std::shared_ptr<GpuRenderTargetView>* views,
                                  const std::shared_ptr<GpuDepthStencilView>& depth) {
  // Slots at or past count compare against null, so going from two targets to one counts as a
  // change even though slot 0 is the same.
  bool same = s_->dsv == depth;
  for (int i = 0; i < kGpuMaxRenderTargets && same; ++i)
    same = s_->rtv[i] == ((views && i < count) ? views[i] : nullptr);
  // Attaching the same targets again would still have the driver revalidate them.
  if (same && s_->fbo_complete) return;
  for (int i = 0; i < kGpuMaxRenderTargets; ++i)
    s_->rtv[i] = (views && i < count) ? views[i] : nullptr;
  s_->dsv = depth;
  ++g_GpuCounters.target_switches;
  if (core_->usable()) ApplyFramebuffer();
}

void GpuContext::ApplyFramebuffer() {
  // Attaches every slot anew, empty ones included, and then works out whether the result can be
  // drawn to. The framebuffer stays bound, which FramebufferComplete relies on.
  State& s = *s_;
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
  GLenum buffers[kGpuMaxRenderTargets];
  bool any = false;
  for (int i = 0; i < kGpuMaxRenderTargets; ++i) {
    const GpuRenderTargetView* v = s.rtv[i].get();
    if (v) {
      const GpuTexture2D& t = *v->texture_;
      // Only plain 2D textures have mip levels; a multisampled one has to be attached at level 0.
      gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, t.gl_target_,
                                t.name_, t.gl_target_ == GL_TEXTURE_2D ? v->level_ : 0);
      // Slot i always maps to attachment i, so pixel shader output i and the clear of draw buffer
      // i reach the target in slot i, even with gaps between targets.
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
      any = true;
    } else {
      // An attachment left from the previous set would still count towards completeness, so an
      // empty slot is detached explicitly.
      gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
      buffers[i] = GL_NONE;
    }
  }
  if (s.dsv) {
    const GpuTexture2D& t = *s.dsv->texture_;
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, t.gl_target_,
                              t.name_, 0);
    any = true;
  } else {
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0,
                              0);
  }
  gl.glDrawBuffers(kGpuMaxRenderTargets, buffers);
  // With nothing attached the answer is false without asking FramebufferComplete.
  s.fbo_complete = any && FramebufferComplete();
}

bool GpuContext::FramebufferComplete() {
  // Completeness follows from what is attached where (format, size, samples, level), so
  // the driver is asked once per arrangement: asking waits for every queued command.
  const State& s = *s_;
  // The key lists the colour slots in order and then depth. One target in slot 0 without depth
  // gives its six numbers, then a -1 for each other colour slot and one for depth.
  std::vector<int32_t> key;
  key.reserve(6 * (kGpuMaxRenderTargets + 1));
  auto add = [&key](const GpuTexture2D* t, int level) {
    if (!t) {
      key.push_back(-1);
      return;
    }
    const GpuTextureDesc& d = t->desc_;
    key.insert(key.end(), {static_cast<int32_t>(d.format), d.width, d.height, d.sample_count,
                           d.mip_levels, level});
  };
  for (int i = 0; i < kGpuMaxRenderTargets; ++i) {
    const GpuRenderTargetView* v = s.rtv[i].get();
    add(v ? v->texture_.get() : nullptr, v ? v->level_ : 0);
  }
  add(s.dsv ? s.dsv->texture_.get() : nullptr, 0);
  // The answers are kept on the core and not in this object's state, so they outlast a change of
  // targets: returning to an earlier arrangement finds its answer here.
  auto known = core_->framebuffer_complete.find(key);
  if (known != core_->framebuffer_complete.end()) return known->second;
  ++g_GpuCounters.blocking_calls;
  const bool complete = gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  core_->framebuffer_complete.emplace(std::move(key), complete);
  return complete;
}

void GpuContext::SetBlendState(const std::shared_ptr<GpuBlendState>& state, const float factor[4],
                               uint32_t sample_mask) {
  float f[4];
  // A missing factor means 1 in all four channels. It is filled in before the comparison, so
  // passing null and passing four ones are the same request.
  for (int i = 0; i < 4; ++i) f[i] = factor ? factor[i] : 1.0f;
  // State objects are made once per description, so the same object is the same state.
  if (state && s_->blend == state && s_->sample_mask == sample_mask &&
      std::memcmp(f, s_->blend_factor, sizeof f) == 0)
    return;
  s_->blend = state;
  std::memcpy(s_->blend_factor, f, sizeof f);
  s_->sample_mask = sample_mask;
  if (core_->usable()) ApplyBlend();
}

void GpuContext::ApplyBlend() {
  const State& s = *s_;
  // Enabling and write masks are set per target in both branches below; only functions and
  // equations depend on the per-target entry points.
  const GpuBlendDesc& d = s.blend ? s.blend->desc() : kDefaultBlend;
  bool per_target_func =
      d.independent_blend && gl.glBlendFuncSeparatei && gl.glBlendEquationSeparatei;
  for (int i = 0; i < kGpuMaxRenderTargets; ++i) {
    // Without independent blending, the first target's description is repeated for every slot, so
    // a mask left from earlier state cannot remain on the others.
    const GpuTargetBlendDesc& t = d.independent_blend ? d.target[i] : d.target[0];
    if (t.blend_enable)
      gl.glEnablei(GL_BLEND, i);
    else
      gl.glDisablei(GL_BLEND, i);
    gl.glColorMaski(i, (t.write_mask & kGpuWriteRed) != 0, (t.write_mask & kGpuWriteGreen) != 0,
                    (t.write_mask & kGpuWriteBlue) != 0, (t.write_mask & kGpuWriteAlpha) != 0);
    if (per_target_func) {
      gl.glBlendFuncSeparatei(i, BlendFactor(t.src_blend), BlendFactor(t.dest_blend),
                              BlendFactor(t.src_blend_alpha), BlendFactor(t.dest_blend_alpha));
      gl.glBlendEquationSeparatei(i, BlendOp(t.blend_op), BlendOp(t.blend_op_alpha));
    }
  }
  // Reached when blending is shared, or when the driver lacks either per-target function. In the
  // latter case all targets blend with target 0's factors, though each keeps its own enable and
  // mask.
  if (!per_target_func) {
    const GpuTargetBlendDesc& t = d.target[0];
    gl.glBlendFuncSeparate(BlendFactor(t.src_blend), BlendFactor(t.dest_blend),
                           BlendFactor(t.src_blend_alpha), BlendFactor(t.dest_blend_alpha));
    gl.glBlendEquationSeparate(BlendOp(t.blend_op), BlendOp(t.blend_op_alpha));
  }
  gl.glBlendColor(s.blend_factor[0], s.blend_factor[1], s.blend_factor[2], s.blend_factor[3]);
  if (d.alpha_to_coverage)
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  else
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  // A mask of all ones keeps every sample, which is the same as having the test off. Any other
  // value goes into mask word 0, which covers samples 0 to 31.
  if (s.sample_mask != 0xFFFFFFFFu) {
    glEnable(GL_SAMPLE_MASK);
    gl.glSampleMaski(0, s.sample_mask);
  } else {
    glDisable(GL_SAMPLE_MASK);
  }
}

void GpuContext::SetDepthStencilState(const std::shared_ptr<GpuDepthStencilState>& state,
                                      uint32_t stencil_ref) {
  // A null state is applied every time, and ApplyDepthStencil then reads the default description.
  if (state && s_->depth == state && s_->stencil_ref == stencil_ref) return;
  s_->depth = state;
  s_->stencil_ref = stencil_ref;
  if (core_->usable()) ApplyDepthStencil();
}

void GpuContext::ApplyDepthStencil() {
  const State& s = *s_;
  const GpuDepthStencilDesc& d = s.depth ? s.depth->desc() : kDefaultDepth;
  if (d.depth_enable)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glDepthFunc(Compare(d.depth_func));
  // Clears are held back by this mask as well, which is why ClearDepthStencilView opens it first
  // and calls this method afterwards.
  glDepthMask(d.depth_write ? GL_TRUE : GL_FALSE);
  if (d.stencil_enable)
    glEnable(GL_STENCIL_TEST);
  else
    glDisable(GL_STENCIL_TEST);
  // Only the low eight bits are used, as the stencil plane has eight: a reference of 0x1FF
  // compares as 0xFF. Both faces share the reference and the masks.
  GLint ref = static_cast<GLint>(s.stencil_ref & 0xFF);
  gl.glStencilFuncSeparate(GL_FRONT, Compare(d.front.func), ref, d.stencil_read_mask);
  gl.glStencilFuncSeparate(GL_BACK, Compare(d.back.func), ref, d.stencil_read_mask);
  gl.glStencilOpSeparate(GL_FRONT, StencilOp(d.front.fail), StencilOp(d.front.depth_fail),
                         StencilOp(d.front.pass));
  gl.glStencilOpSeparate(GL_BACK, StencilOp(d.back.fail), StencilOp(d.back.depth_fail),
                         StencilOp(d.back.pass));
  gl.glStencilMaskSeparate(GL_FRONT_AND_BACK, d.stencil_write_mask);
}

void GpuContext::SetRasterizerState(const std::shared_ptr<GpuRasterizerState>& state) {
  if (state && s_->raster == state) return;
  s_->raster = state;
  if (core_->usable()) ApplyRasterizer();
}

void GpuContext::ApplyRasterizer() {
  // The scissor switch is part of this description, so calling this method also brings back a
  // scissor test that a clear or a resolve has turned off.
  const GpuRasterizerDesc& d = s_->raster ? s_->raster->desc() : kDefaultRaster;
  glPolygonMode(GL_FRONT_AND_BACK, d.fill == GpuFill::kWireframe ? GL_LINE : GL_FILL);
  if (d.cull == GpuCull::kNone) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(d.cull == GpuCull::kFront ? GL_FRONT : GL_BACK);
  }
  // Both paths leave row 0 of the target at the top, so a triangle that turns clockwise
  // on the target turns counter-clockwise in GL's y-up window coordinates; clip control's
  // upper-left origin flips GL's own facing rule back.
  bool ccw_in_gl = core_->clip_control ? d.front_counter_clockwise : !d.front_counter_clockwise;
  // For example, without clip control and with clockwise front faces, the flag is true and GL is
  // told GL_CCW; with clip control the same description gives GL_CW.
  glFrontFace(ccw_in_gl ? GL_CCW : GL_CW);
  // GL's switch is the opposite one: enabling depth clamp stops clipping at the near and far
  // planes and clamps the depth instead.
  if (d.depth_clip)
    glDisable(GL_DEPTH_CLAMP);
  else
    glEnable(GL_DEPTH_CLAMP);
  if (d.scissor_enable)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  // Wireframe fill is drawn with GL_LINE, which has an offset switch of its own, so both are set.
  // glPolygonOffset takes the slope factor first and the constant units second.
  if (d.depth_bias != 0 || d.slope_scaled_depth_bias != 0) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(d.slope_scaled_depth_bias, static_cast<float>(d.depth_bias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }
}

void GpuContext::SetViewports(int count, const GpuViewport* viewports) {
  // Only the first viewport is used; further ones are ignored, and an empty list leaves the
  // current one in place.
  if (count < 1 || !viewports) return;
  // The same rectangle again is left alone: the driver takes any new viewport as a change
  // of the rasteriser's set-up, to be made again at the next draw.
  if (std::memcmp(&s_->viewport, &viewports[0], sizeof(GpuViewport)) == 0) return;
  s_->viewport = viewports[0];
  if (core_->usable()) ApplyViewport();
}

void GpuContext::ApplyViewport() {
  // Edges are rounded to whole pixels, halves away from zero: an x of 10.5 becomes 11. A negative
  // width or height becomes 0, because GL rejects negative sizes.
  const GpuViewport& v = s_->viewport;
  // Window y counts rows from row 0, which both paths keep as the top row.
  glViewport(static_cast<GLint>(std::lround(v.x)), static_cast<GLint>(std::lround(v.y)),
             static_cast<GLsizei>(std::max(0L, std::lround(v.width))),
             static_cast<GLsizei>(std::max(0L, std::lround(v.height))));
  glDepthRange(v.min_depth, v.max_depth);
}

void GpuContext::SetScissorRects(int count, const GpuRect* rects) {
  if (count < 1 || !rects) return;
  // As with viewports, only the first rectangle counts. It is stored even while the scissor test
  // is off, ready for a rasteriser state that turns the test on.
  const GpuRect& r = rects[0];
  if (r.left == s_->scissor.left && r.top == s_->scissor.top && r.right == s_->scissor.right &&
      r.bottom == s_->scissor.bottom)
    return;
  s_->scissor = r;
  if (core_->usable()) ApplyScissor();
}

void GpuContext::ApplyScissor() {
  const GpuRect& r = s_->scissor;
  // An inverted rectangle becomes an empty one: left 50 and right 20 give width 0, where -30 would
  // be a GL error that left the old scissor in force.
  glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

void GpuContext::RestoreAfterScratch() {
  // Undoes what the scratch paths change: the framebuffer binding, colour masks, depth and stencil
  // masks, and scissor test. The draw buffer choice belongs to each framebuffer object, so binding
  // ours brings it back; the viewport is not touched by those paths.
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_->fbo);
  ApplyBlend();
  ApplyDepthStencil();
  ApplyRasterizer();
}

// ---------------------------------------------------------------------------------------
// Input assembler and shader stages.

void GpuContext::SetInputLayout(const std::shared_ptr<GpuInputLayout>& layout) {
  // Nothing goes to GL here. The attributes depend on layout, shader and buffers together, so
  // PrepareDraw sets them up once all are known, however many of them changed.
  if (s_->layout != layout) s_->attribs_dirty = true;
  s_->layout = layout;
}

void GpuContext::SetPrimitiveTopology(GpuTopology topology) {
  // GL takes the topology as an argument of each draw call, so there is no state to apply.
  s_->topology = topology;
}

void GpuContext::SetVertexBuffers(int start_slot, int count,
                                  const std::shared_ptr<GpuBuffer>* buffers,
                                  const uint32_t* strides, const uint32_t* offsets) {
  for (int i = 0; i < count; ++i) {
    int slot = start_slot + i;
    // Slots outside the range are passed over while the rest of the list is still handled.
    if (slot < 0 || slot >= kGpuMaxVertexBuffers) continue;
    // A null list gives a null buffer for each slot. The conditional makes a temporary pointer,
    // which this reference keeps alive to the end of the pass.
    const std::shared_ptr<GpuBuffer>& b = buffers ? buffers[i] : nullptr;
    const uint32_t stride = strides ? strides[i] : 0, offset = offsets ? offsets[i] : 0;
    if (s_->vb[slot] == b && s_->stride[slot] == stride && s_->offset[slot] == offset) continue;
    s_->vb[slot] = b;
    s_->stride[slot] = stride;
    s_->offset[slot] = offset;
    // GL records buffer, stride and offset together when an attribute is described, so a change in
    // any one needs the description made again.
    s_->attribs_dirty = true;
  }
}

void GpuContext::SetIndexBuffer(const std::shared_ptr<GpuBuffer>& buffer, GpuIndexFormat format,
                                uint32_t offset) {
  if (buffer && s_->ib == buffer && s_->ib_format == format && s_->ib_offset == offset) return;
  s_->ib = buffer;
  s_->ib_format = format;
  s_->ib_offset = offset;
  // Format and offset have no GL state of their own; DrawIndexed turns them into the index type
  // and the byte position of the first index.
  if (core_->usable()) gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->name_ : 0);
}

void GpuContext::SetVertexShader(const std::shared_ptr<GpuVertexShader>& shader) {
  // Attribute locations follow the order of the vertex shader's inputs, so another shader may need
  // another set-up even with the same layout and buffers.
  if (s_->vs != shader) s_->attribs_dirty = true;
  s_->vs = shader;
}

void GpuContext::SetPixelShader(const std::shared_ptr<GpuPixelShader>& shader) {
  // The pixel shader has no part in the attributes, so nothing becomes dirty; PrepareDraw looks up
  // the program for the pair.
  s_->ps = shader;
}

void GpuContext::SetConstantBuffers(GpuShaderStage stage, int start_slot, int count,
                                    const std::shared_ptr<GpuBuffer>* buffers) {
  int st = static_cast<int>(stage);
  for (int i = 0; i < count; ++i) {
    int slot = start_slot + i;
    if (slot < 0 || slot >= kGpuMaxConstantSlots) continue;
    const std::shared_ptr<GpuBuffer>& next = buffers ? buffers[i] : nullptr;
    // A slot that already holds the buffer keeps its binding (a draw binds zeros itself
    // where a slot is empty).
    if (next && s_->cb[st][slot] == next) continue;
    s_->cb[st][slot] = next;
    if (core_->usable()) {
      const GpuBuffer* b = s_->cb[st][slot].get();
      // Both stages share GL's one row of uniform bindings: vertex slots come first and pixel slot
      // 2 is kGpuMaxConstantSlots + 2. PrepareDraw has to use the same formula.
      gl.glBindBufferBase(GL_UNIFORM_BUFFER, st * kGpuMaxConstantSlots + slot, b ? b->name_ : 0);
    }
  }
}

void GpuContext::SetShaderResources(GpuShaderStage stage, int start_stage, int count,
                                    const std::shared_ptr<GpuShaderResourceView>* views) {
  int st = static_cast<int>(stage);
  for (int i = 0; i < count; ++i) {
    int slot = start_stage + i;
    if (slot < 0 || slot >= kGpuMaxTextureStages) continue;
    const std::shared_ptr<GpuShaderResourceView>& next = views ? views[i] : nullptr;
    // Binding the texture a stage holds again would still have the driver look its
    // sampling set-up up anew at the next draw.
    if (s_->srv_bound[st][slot] && s_->srv[st][slot] == next) continue;
    s_->srv[st][slot] = next;
    if (!core_->usable()) continue;
    BindTextureUnit(st, slot);
  }
}

void GpuContext::BindTextureUnit(int st, int slot) {
  // Marks the unit as known, so SetShaderResources may leave out the same view next time.
  s_->srv_bound[st][slot] = true;
  gl.glActiveTexture(GL_TEXTURE0 + TextureUnit(static_cast<GpuShaderStage>(st), slot));
  const GpuShaderResourceView* v = s_->srv[st][slot].get();
  const GpuTexture2D* t = v ? v->texture_.get() : nullptr;
  // A unit has a separate binding for each texture target. Both are set, one of them to 0, so that
  // a texture of the other kind does not stay behind on the unit.
  bool ms = t && t->gl_target_ == GL_TEXTURE_2D_MULTISAMPLE;
  glBindTexture(GL_TEXTURE_2D, t && !ms ? t->name_ : 0);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t && ms ? t->name_ : 0);
}

void GpuContext::SetSamplers(GpuShaderStage stage, int start_stage, int count,
                             const std::shared_ptr<GpuSamplerState>* samplers) {
  int st = static_cast<int>(stage);
  for (int i = 0; i < count; ++i) {
    int slot = start_stage + i;
    if (slot < 0 || slot >= kGpuMaxTextureStages) continue;
    const std::shared_ptr<GpuSamplerState>& next = samplers ? samplers[i] : nullptr;
    if (next && s_->sampler[st][slot] == next) continue;
    s_->sampler[st][slot] = next;
    if (!core_->usable()) continue;
    const GpuSamplerState* sm = s_->sampler[st][slot].get();
    // An empty slot gets the default sampler instead of 0, because with 0 GL would fall back on
    // the parameters stored in each texture.
    gl.glBindSampler(TextureUnit(stage, slot), sm ? sm->name_ : core_->default_sampler);
  }
}

// ---------------------------------------------------------------------------------------
// Draws.

bool GpuContext::PrepareDraw() {
  State& s = *s_;
  GpuCore& c = *core_;
  // The checks run from the cheapest on, and each failure stops before the draw is issued.
  // Bindings made on the way remain, which does no harm as they match the stored state.
  if (!s.vs || !s.ps) {
    c.Fail(GpuResult::kFail, "draw without a vertex and a pixel shader");
    return false;
  }
  if (!s.fbo_complete) {
    c.Fail(GpuResult::kFail, "draw without a complete set of render targets");
    return false;
  }
  // The pair's program also carries the list of constant blocks its shaders read, which the loop
  // below checks against the bound buffers.
  const GpuCore::Program* p = c.GetProgram(*s.vs, *s.ps);
  if (!p) return false;
  // The name is kept on the core. The shortcut holds only as long as whatever changes GL's program
  // also updates bound_program.
  if (c.bound_program != p->name) {
    gl.glUseProgram(p->name);
    c.bound_program = p->name;
  }
  // Every block the pair reads needs a buffer that holds it; an empty slot reads zeros.
  for (const GpuConstantBufferInfo& cb : p->reflection.constant_buffers) {
    int st = static_cast<int>(cb.stage);
    const GpuBuffer* b = s.cb[st][cb.slot].get();
    GLuint binding = static_cast<GLuint>(st * kGpuMaxConstantSlots + cb.slot);
    if (!b) {
      // The zero buffer can stand in only for blocks it is large enough to cover; a larger block
      // with nothing bound fails the draw.
      if (static_cast<GLint>(cb.size) > c.zero_buffer_size) {
        c.Fail(GpuResult::kFail, "draw: nothing bound for the %s-stage constant buffer %s",
               st ? "pixel" : "vertex", cb.name.c_str());
        return false;
      }
      // The slot itself stays null, so a real buffer set later differs from the stored one and
      // replaces this binding.
      gl.glBindBufferBase(GL_UNIFORM_BUFFER, binding, c.zero_buffer);
    } else if (b->desc_.byte_width < cb.size) {
      // A block of 64 bytes over a buffer of 48 would have the shader read past its end, so the
      // draw is refused. A buffer larger than the block is accepted.
      c.Fail(GpuResult::kFail,
             "draw: the buffer in %s-stage constant slot %u holds %u bytes; block %s needs %u",
             st ? "pixel" : "vertex", cb.slot, b->desc_.byte_width, cb.name.c_str(), cb.size);
      return false;
    }
  }
  if (s.attribs_dirty) {
    // A shader without inputs needs no layout; otherwise the layout must have exactly one
    // attribute per input, since the two lists are matched by index.
    size_t n = s.vs->inputs_.size();
    if (n > 0 && (!s.layout || s.layout->attributes_.size() != n)) {
      c.Fail(GpuResult::kFail, "draw without an input layout made for the vertex shader");
      return false;
    }
    for (size_t i = 0; i < n; ++i) {
      const GpuInputLayout::Attribute& a = s.layout->attributes_[i];
      const GpuBuffer* b = s.vb[a.slot].get();
      if (!b) {
        c.Fail(GpuResult::kFail, "draw without a vertex buffer in slot %u", a.slot);
        return false;
      }
      // The attribute call takes whichever buffer is bound to this target at that moment, so the
      // binding has to come first.
      gl.glBindBuffer(GL_ARRAY_BUFFER, b->name_);
      VertexFormatGl f = VertexFormat(a.format);
      // With a buffer bound, GL reads this pointer as a byte offset: a buffer offset of 256 and an
      // attribute at 12 give 268.
      const void* at =
          reinterpret_cast<const void*>(static_cast<uintptr_t>(s.offset[a.slot] + a.offset));
      GLuint loc = static_cast<GLuint>(i);
      if (a.integer)
        gl.glVertexAttribIPointer(loc, f.components, f.type, s.stride[a.slot], at);
      else
        gl.glVertexAttribPointer(loc, f.components, f.type, f.normalized, s.stride[a.slot], at);
      gl.glEnableVertexAttribArray(loc);
    }
    // Attributes beyond the new count are switched off: going from five inputs to three disables 3
    // and 4, which would otherwise still fetch from their old buffers.
    for (int i = static_cast<int>(n); i < s.enabled_attribs; ++i)
      gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
    s.enabled_attribs = static_cast<int>(n);
    // Cleared only at the end, so a set-up that failed halfway is done in full at the next draw.
    s.attribs_dirty = false;
  }
  return true;
}

void GpuContext::NoteDepthWrites() {
  const State& s = *s_;
  // Withdraws the note that the depth texture still holds its last clear, which
  // ClearDepthStencilView uses to skip a repeated clear. Each draw has to pass here, or a needed
  // clear could be left out.
  if (!s.dsv) return;
  const GpuDepthStencilDesc& d = s.depth ? s.depth->desc() : kDefaultDepth;
  // GL writes depth only where the depth test is on.
  if ((d.depth_enable && d.depth_write) || (d.stencil_enable && d.stencil_write_mask != 0))
    s.dsv->texture_->ds_cleared_ = false;
}

GpuResult GpuContext::Draw(uint32_t vertex_count, uint32_t start_vertex) {
  if (!core_->usable()) return core_->unusable_reason();
  // An owed copy has to run before the draw reads its destination or paints over its source.
  SettleCopyForDraw();
  if (!PrepareDraw()) return GpuResult::kFail;
  ++g_GpuCounters.draws;
  NoteDepthWrites();
  glDrawArrays(Topology(s_->topology), static_cast<GLint>(start_vertex),
               static_cast<GLsizei>(vertex_count));
  return GpuResult::kOk;
}

GpuResult GpuContext::DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) {
  if (!core_->usable()) return core_->unusable_reason();
  // Checked before anything else is done, so a refused draw neither settles a copy nor changes
  // bindings.
  if (!s_->ib) return core_->Fail(GpuResult::kFail, "indexed draw without an index buffer");
  SettleCopyForDraw();
  if (!PrepareDraw()) return GpuResult::kFail;
  ++g_GpuCounters.draws;
  ++g_GpuCounters.indexed_draws;
  NoteDepthWrites();
  bool wide = s_->ib_format == GpuIndexFormat::kUint32;
  // The byte position of the first index: an offset of 100 and start index 6 give 124 with 32-bit
  // indices and 112 with 16-bit ones.
  uintptr_t at = s_->ib_offset + start_index * (wide ? 4u : 2u);
  gl.glDrawElementsBaseVertex(Topology(s_->topology), static_cast<GLsizei>(index_count),
                              wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(at), base_vertex);
  return GpuResult::kOk;
}

// ---------------------------------------------------------------------------------------
// Clears.

void GpuContext::ClearRenderTargetView(const GpuRenderTargetView& view, const float rgba[4]) {
  if (!core_->usable()) return;
  const GpuTexture2D& t = *view.texture_;
  State& st = *s_;
  // An owed pair is accepted only with a single level, so this clear covers the whole texture and
  // the copy can be dropped without running.
  if (st.owed_dst && &t == st.owed_dst.get()) {
    // All of the copy's destination is about to be overwritten.
    st.owed_dst.reset();
    st.owed_src.reset();
  } else if (st.owed_src && &t == st.owed_src.get()) {
    // The source's storage becomes the destination's, and the clear goes to the storage the
    // destination had, which nothing reads any more. Attachments and stages of either
    // texture are made again over the exchanged storage.
    std::swap(st.owed_dst->name_, st.owed_src->name_);
    // If the destination had name 7 and the source 9, the destination now has 9 with the pixels it
    // was owed, and the clear below goes to 7. These two pointers are only compared after the
    // resets, not followed.
    const GpuTexture2D* a = st.owed_dst.get();
    const GpuTexture2D* b = st.owed_src.get();
    st.owed_dst.reset();
    st.owed_src.reset();
    bool attached = false;
    for (const auto& v : st.rtv)
      attached |= v && (v->texture_.get() == a || v->texture_.get() == b);
    // GL's attachments refer to texture names and not to our objects, so after the exchange they
    // would still point at the other texture's storage.
    if (attached) ApplyFramebuffer();
    for (int k = 0; k < 2; ++k)
      for (int slot = 0; slot < kGpuMaxTextureStages; ++slot) {
        const GpuShaderResourceView* v = st.srv[k][slot].get();
        // Only stages whose binding was really sent need it repeated; the others get the new name
        // when they are first bound.
        if (st.srv_bound[k][slot] && v && (v->texture_.get() == a || v->texture_.get() == b))
          BindTextureUnit(k, slot);
      }
  }
  // A bound target is cleared where it is: switching framebuffers makes the driver finish
  // what was queued for the old one.
  for (int i = 0; i < kGpuMaxRenderTargets && s_->fbo_complete; ++i) {
    const GpuRenderTargetView* v = s_->rtv[i].get();
    // The level has to match too: another level of the same texture is not what is attached here,
    // and clearing slot i would wipe the wrong one.
    if (!v || v->texture_.get() != &t || v->level_ != view.level_) continue;
    const GpuRasterizerDesc& r = s_->raster ? s_->raster->desc() : kDefaultRaster;
    const GpuBlendDesc& b = s_->blend ? s_->blend->desc() : kDefaultBlend;
    // A clear obeys the scissor test and the slot's colour mask, yet has to fill the whole target,
    // so both are lifted where they would restrict it.
    const uint8_t mask = (b.independent_blend ? b.target[i] : b.target[0]).write_mask;
    if (r.scissor_enable) glDisable(GL_SCISSOR_TEST);
    if (mask != kGpuWriteAll) gl.glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearBufferfv(GL_COLOR, i, rgba);
    // Only what the clear changed goes back: every state set again would be taken as new
    // by the driver and set up anew at the next draw.
    if (mask != kGpuWriteAll)
      gl.glColorMaski(i, (mask & kGpuWriteRed) != 0, (mask & kGpuWriteGreen) != 0,
                      (mask & kGpuWriteBlue) != 0, (mask & kGpuWriteAlpha) != 0);
    if (r.scissor_enable) glEnable(GL_SCISSOR_TEST);
    return;
  }
  // The view is not among the usable bound targets, so it is attached to a framebuffer kept for
  // such work.
  GLuint fbo = core_->scratch_draw_fbo;
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.gl_target_, t.name_,
                            t.gl_target_ == GL_TEXTURE_2D ? view.level_ : 0);
  GLenum buf = GL_COLOR_ATTACHMENT0;
  // Set on every use, because a depth clear leaves this same framebuffer with no draw buffer at
  // all.
  gl.glDrawBuffers(1, &buf);
  glDisable(GL_SCISSOR_TEST);
  gl.glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glClearBufferfv(GL_COLOR, 0, rgba);
  // Left attached, the texture would count towards completeness when the next depth clear uses
  // this framebuffer.
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  RestoreAfterScratch();
}

void GpuContext::ClearDepthStencilView(const GpuDepthStencilView& view, uint32_t flags, float depth,
                                       uint8_t stencil) {
  if (!core_->usable() || !(flags & (kGpuClearDepth | kGpuClearStencil))) return;
  GpuTexture2D& t = *view.texture_;
  const bool both = (flags & kGpuClearDepth) && (flags & kGpuClearStencil);
  // Nothing has written it since the same clear: it holds these values already.
  if (both && t.ds_cleared_ && t.ds_depth_ == depth && t.ds_stencil_ == stencil) return;
  // Only a clear of both planes makes the note valid. After a depth-only clear it is false, so the
  // next full clear is carried out even with the same values.
  t.ds_cleared_ = both;
  t.ds_depth_ = depth;
  t.ds_stencil_ = stencil;
  if (s_->dsv && s_->dsv->texture_.get() == &t && s_->fbo_complete) {
    // The scissor test and both write masks would limit the clear, so they are opened first; the
    // two Apply calls below put back what the bound states ask for.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    gl.glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
    if (both) {
      // Depth and stencil share one attachment, and this call clears both at once.
      gl.glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    } else if (flags & kGpuClearDepth) {
      gl.glClearBufferfv(GL_DEPTH, 0, &depth);
    } else {
      GLint s = stencil;
      gl.glClearBufferiv(GL_STENCIL, 0, &s);
    }
    ApplyDepthStencil();
    ApplyRasterizer();
    return;
  }
  GLuint fbo = core_->scratch_draw_fbo;
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, t.gl_target_, t.name_,
                            0);
  // No colour is attached for this clear, so the draw buffer is none; the colour paths set theirs
  // again before they use this framebuffer.
  GLenum none = GL_NONE;
  gl.glDrawBuffers(1, &none);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  gl.glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  if ((flags & kGpuClearDepth) && (flags & kGpuClearStencil)) {
    gl.glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
  } else if (flags & kGpuClearDepth) {
    gl.glClearBufferfv(GL_DEPTH, 0, &depth);
  } else {
    GLint s = stencil;
    gl.glClearBufferiv(GL_STENCIL, 0, &s);
  }
  // Taken off again so that a later colour clear or resolve, with a target of another size or
  // sample count, does not meet this attachment.
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  RestoreAfterScratch();
}

// ---------------------------------------------------------------------------------------
// Maps and updates.

GpuResult GpuContext::Map(GpuTexture2D& t, int level, GpuMapMode mode, GpuMapped* out) {
  GpuCore& c = *core_;
  *out = GpuMapped();
  if (!c.usable()) return c.unusable_reason();
  // A copy owed to or from this texture is carried out first, so later writes through the mapping
  // come after it.
  SettleCopyFor(&t);
  if (t.mapped_) return c.Fail(GpuResult::kInvalidArg, "Map: the texture is mapped already");
  if (level < 0 || level >= t.desc_.mip_levels)
    return c.Fail(GpuResult::kInvalidArg, "Map: no level %d", level);
  int bpp = GpuFormatBytesPerPixel(t.desc_.format);
  // Rows are packed without padding: a level 64 pixels wide at 4 bytes each has a pitch of 256.
  uint32_t pitch = static_cast<uint32_t>(t.level_width(level) * bpp);
  if (t.desc_.usage == GpuUsage::kStaging) {
    // A staging texture keeps all its levels in one block of memory, so the caller gets a pointer
    // straight into it and nothing is uploaded at Unmap.
    out->data = t.memory_.data() + t.level_offset_[level];
  } else if (t.desc_.usage == GpuUsage::kDynamic && mode == GpuMapMode::kWriteDiscard) {
    // A dynamic texture only borrows memory for the one level being written. It starts as zeros,
    // not as the old pixels, and Unmap uploads it whole.
    t.memory_.assign(static_cast<size_t>(pitch) * t.level_height(level), 0);
    out->data = t.memory_.data();
  } else {
    return c.Fail(GpuResult::kInvalidArg,
                  "Map: only staging textures, and dynamic ones with discard, can be mapped");
  }
  out->row_pitch = pitch;
  out->depth_pitch = pitch * static_cast<uint32_t>(t.level_height(level));
  t.mapped_ = true;
  t.mapped_level_ = level;
  t.map_mode_ = mode;
  return GpuResult::kOk;
}

void GpuContext::Unmap(GpuTexture2D& t, int level) {
  if (!t.mapped_) return;
  t.mapped_ = false;
  if (t.desc_.usage == GpuUsage::kDynamic) {
    // The level remembered by Map is used, not the argument, as the memory was sized for that one.
    // A pitch of 0 stands for the packed rows that Map handed out.
    if (core_->usable()) UpdateSubresource(t, t.mapped_level_, nullptr, t.memory_.data(), 0);
    t.memory_.clear();
  }
}

GpuResult GpuContext::Map(GpuBuffer& b, GpuMapMode mode, GpuMapped* out) {
  return MapRange(b, mode, 0, b.desc_.byte_width, out);
}

GpuResult GpuContext::MapRange(GpuBuffer& b, GpuMapMode mode, uint32_t offset, uint32_t size,
                               GpuMapped* out) {
  GpuCore& c = *core_;
  *out = GpuMapped();
  if (!c.usable()) return c.unusable_reason();
  if (b.mapped_) return c.Fail(GpuResult::kInvalidArg, "Map: the buffer is mapped already");
  // Writes through a mapping bypass contents_, the copy of the bytes that UpdateSubresource
  // compares with. Kept, it could make a later refill look unnecessary.
  b.contents_.clear();
  // Comparing against what is left after the offset avoids a sum that could wrap: with 100 bytes,
  // offset 90 and size 20 fail because 20 exceeds 10.
  if (offset > b.desc_.byte_width || size > b.desc_.byte_width - offset)
    return c.Fail(GpuResult::kInvalidArg, "Map: bytes %u..%u lie outside the buffer of %u", offset,
                  offset + size, b.desc_.byte_width);
  if (b.desc_.usage == GpuUsage::kStaging) {
    out->data = b.memory_.data() + offset;
  } else if (b.persistent_ &&
             (mode == GpuMapMode::kWriteDiscard || mode == GpuMapMode::kWriteNoOverwrite)) {
    // No-overwrite writes where queued draws do not read; discarding takes other storage.
    if (mode == GpuMapMode::kWriteDiscard) {
      if (!c.RenewPersistentStorage(b))
        return c.Fail(GpuResult::kOutOfMemory, "Map: the driver refused new storage");
      // The vertex array named the old storage.
      for (const std::shared_ptr<GpuBuffer>& bound : s_->vb)
        if (bound.get() == &b) s_->attribs_dirty = true;
    }
    // Read after any renewal, so it points into the storage the buffer has now. gl_mapped_ stays
    // false, and Unmap therefore leaves this lasting mapping alone.
    out->data = b.persistent_ + offset;
    out->row_pitch = out->depth_pitch = size;
    b.mapped_ = true;
    return GpuResult::kOk;
  } else if (b.desc_.usage == GpuUsage::kDynamic &&
             (mode == GpuMapMode::kWriteDiscard || mode == GpuMapMode::kWriteNoOverwrite)) {
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, b.name_);
    // Discarding orphans the storage: the driver keeps the old one for queued draws and
    // hands out a new one, so neither mode has to wait for the GPU.
    if (mode == GpuMapMode::kWriteDiscard)
      gl.glBufferData(GL_COPY_WRITE_BUFFER, b.desc_.byte_width, nullptr, GL_DYNAMIC_DRAW);
    // Unsynchronised mapping does not wait for the GPU, so with no-overwrite the caller must keep
    // off bytes that queued draws read. The range's old bytes are given up, so all of it has to be
    // written.
    out->data = size == 0 ? nullptr
                          : gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size,
                                                GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                                    GL_MAP_INVALIDATE_RANGE_BIT);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // GL refuses to map zero bytes. The caller gets a non-null pointer to a placeholder byte
    // instead, and the buffer is not marked as mapped, so Unmap does nothing.
    if (size == 0) {
      static uint8_t nothing;
      out->data = &nothing;
      out->row_pitch = out->depth_pitch = 0;
      return GpuResult::kOk;
    }
    if (!out->data) return c.Fail(GpuResult::kFail, "Map: the driver refused to map the buffer");
    b.mapped_ = true;
    b.gl_mapped_ = true;
    out->row_pitch = out->depth_pitch = size;
    return GpuResult::kOk;
  } else {
    return c.Fail(GpuResult::kInvalidArg,
                  "Map: only staging buffers, and dynamic ones with discard or no-overwrite, "
                  "can be mapped");
  }
  // Reached by staging buffers alone; the other branches have returned.
  out->row_pitch = out->depth_pitch = b.desc_.byte_width;
  b.mapped_ = true;
  return GpuResult::kOk;
}

void GpuContext::Unmap(GpuBuffer& b) {
  if (!b.mapped_) return;
  b.mapped_ = false;
  // Both flags are reset even when the core is gone. Only a mapping made by glMapBufferRange is
  // handed back to GL; staging memory and persistent storage need no call.
  const bool gl_mapped = b.gl_mapped_;
  b.gl_mapped_ = false;
  if (gl_mapped && core_->alive) {
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, b.name_);
    gl.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
}

void GpuContext::UpdateSubresource(GpuTexture2D& t, int level, const GpuBox* box, const void* data,
                                   uint32_t row_pitch) {
  if (!core_->usable() || !data || level < 0 || level >= t.desc_.mip_levels ||
      t.desc_.sample_count > 1 || t.desc_.format == GpuFormat::kD24UnormS8Uint)
    return;
  // Owed pixels have to land first, or the copy would later overwrite this update.
  SettleCopyFor(&t);
  int lw = t.level_width(level), lh = t.level_height(level);
  GpuBox b = box ? *box : GpuBox{0, 0, 0, static_cast<uint32_t>(lw), static_cast<uint32_t>(lh), 1};
  // The box is cut to the level at its right and bottom: 48..80 on a level 64 wide leaves 16
  // columns. A box with nothing left is ignored without an error.
  b.right = std::min<uint32_t>(b.right, lw);
  b.bottom = std::min<uint32_t>(b.bottom, lh);
  if (b.left >= b.right || b.top >= b.bottom) return;
  GpuGlFormat f;
  GpuGl_TextureFormat(t.desc_.format, &f);
  uint32_t w = b.right - b.left, h = b.bottom - b.top;
  // A pitch of 0 means rows packed to the width that remains after the cut.
  uint32_t pitch = row_pitch ? row_pitch : w * f.bytes_per_pixel;
  if (t.desc_.usage == GpuUsage::kStaging) {
    uint32_t lpitch = static_cast<uint32_t>(lw * f.bytes_per_pixel);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(t.memory_.data() + t.level_offset_[level] + (b.top + y) * lpitch +
                      b.left * f.bytes_per_pixel,
                  static_cast<const uint8_t*>(data) + y * pitch, w * f.bytes_per_pixel);
    return;
  }
  ++g_GpuCounters.blocking_calls;
  // The scratch unit leaves the textures of the shader stages bound, so the srv_bound notes stay
  // true.
  gl.glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, t.name_);
  // GL counts the row length in pixels: a pitch of 256 at 4 bytes is 64. It goes back to 0
  // afterwards, since it would distort every later upload.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / f.bytes_per_pixel));
  glTexSubImage2D(GL_TEXTURE_2D, level, b.left, b.top, w, h, f.format, f.type, data);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void GpuContext::UpdateSubresource(GpuBuffer& b, const GpuBox* box, const void* data) {
  if (!core_->usable() || !data) return;
  uint32_t left = box ? box->left : 0;
  // For buffers the box is a byte range from left to right; the end is cut to the buffer's size.
  uint32_t right = std::min(box ? box->right : b.desc_.byte_width, b.desc_.byte_width);
  if (left >= right) return;
  if (b.desc_.usage == GpuUsage::kStaging) {
    std::memcpy(b.memory_.data() + left, data, right - left);
    return;
  }
  const bool whole = left == 0 && right == b.desc_.byte_width;
  // contents_ mirrors a constant buffer only after an update of all its bytes. A partial update
  // empties it instead of patching it, so the next whole update is sent without comparison.
  if (b.desc_.bind_flags & kGpuBindConstantBuffer) {
    // Constants are mostly refilled with what they hold already (the renderer's own after
    // every game-shader draw); fresh storage for the same bytes would only have the driver
    // copy them anew for the next draw.
    if (whole && b.contents_.size() == right && std::memcmp(b.contents_.data(), data, right) == 0)
      return;
    ++g_GpuCounters.constant_uploads;
    if (whole)
      b.contents_.assign(static_cast<const uint8_t*>(data),
                         static_cast<const uint8_t*>(data) + right);
    else
      b.contents_.clear();
  }
  gl.glBindBuffer(GL_COPY_WRITE_BUFFER, b.name_);
  // Persistently mapped storage has a fixed allocation that glBufferData may not replace, so such
  // a buffer is written in place, as is a partial range.
  if (whole && !b.persistent_) {
    // All of it: fresh storage with the new bytes, which queued draws never wait for.
    gl.glBufferData(GL_COPY_WRITE_BUFFER, right, data,
                    b.desc_.usage == GpuUsage::kDynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  } else {
    ++g_GpuCounters.blocking_calls;
    gl.glBufferSubData(GL_COPY_WRITE_BUFFER, left, right - left, data);
  }
  gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// ---------------------------------------------------------------------------------------
// Copies.

GpuResult GpuContext::CopySubresourceRegion(GpuTexture2D& dst, int dst_level, uint32_t x,
                                            uint32_t y, GpuTexture2D& src, int src_level,
                                            const GpuBox* box) {
  GpuCore& c = *core_;
  if (!c.usable()) return c.unusable_reason();
  // Both textures may be part of an owed copy: the source needs its pixels before it is read, and
  // the destination must not be overwritten by an older copy later.
  SettleCopyFor(&dst, &src);
  if (dst.desc_.format != src.desc_.format || dst.desc_.sample_count > 1 ||
      src.desc_.sample_count > 1 || src.desc_.format == GpuFormat::kD24UnormS8Uint)
    return c.Fail(GpuResult::kInvalidArg,
                  "CopySubresourceRegion: the textures differ in format or are multisampled "
                  "or depth");
  if (dst_level < 0 || dst_level >= dst.desc_.mip_levels || src_level < 0 ||
      src_level >= src.desc_.mip_levels)
    return c.Fail(GpuResult::kInvalidArg, "CopySubresourceRegion: no such level");
  uint32_t sw = src.level_width(src_level), sh = src.level_height(src_level);
  uint32_t dw = dst.level_width(dst_level), dh = dst.level_height(dst_level);
  GpuBox b = box ? *box : GpuBox{0, 0, 0, sw, sh, 1};
  b.right = std::min(b.right, sw);
  b.bottom = std::min(b.bottom, sh);
  // A region that lies wholly outside either level is a successful copy of nothing, not an error.
  if (b.left >= b.right || b.top >= b.bottom || x >= dw || y >= dh) return GpuResult::kOk;
  // The size is cut to the room in the destination as well: 64 columns placed at x = 48 of a level
  // 64 wide become 16.
  uint32_t w = std::min(b.right - b.left, dw - x), h = std::min(b.bottom - b.top, dh - y);
  GpuGlFormat f;
  GpuGl_TextureFormat(src.desc_.format, &f);
  uint32_t bpp = f.bytes_per_pixel;
  bool src_cpu = src.desc_.usage == GpuUsage::kStaging;
  bool dst_cpu = dst.desc_.usage == GpuUsage::kStaging;

  if (src_cpu && dst_cpu) {
    // Each side steps by the width of its own level, so the two may differ in size. No GL call is
    // made, and the counters below are not touched.
    for (uint32_t r = 0; r < h; ++r)
      std::memcpy(
          dst.memory_.data() + dst.level_offset_[dst_level] + ((y + r) * dw + x) * bpp,
          src.memory_.data() + src.level_offset_[src_level] + ((b.top + r) * sw + b.left) * bpp,
          w * bpp);
    return GpuResult::kOk;
  }
  ++g_GpuCounters.blocking_calls;
  ++g_GpuCounters.texture_copies;
  if (src_cpu) {
    gl.glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, dst.name_);
    // The staging rows are as wide as the whole level, so GL has to step by sw pixels even when it
    // uploads only part of each row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(sw));
    glTexSubImage2D(
        GL_TEXTURE_2D, dst_level, x, y, w, h, f.format, f.type,
        src.memory_.data() + src.level_offset_[src_level] + (b.top * sw + b.left) * bpp);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return GpuResult::kOk;
  }
  // Both the read into memory and the copy between textures take their pixels from the read
  // framebuffer. The draw framebuffer is left alone, so nothing has to be restored afterwards.
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, c.scratch_read_fbo);
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src.name_,
                            src_level);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  if (dst_cpu) {
    // The counterpart for reading: rows land dw pixels apart in the staging memory, so pixels
    // beside the region are kept.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(dw));
    glReadPixels(b.left, b.top, w, h, f.format, f.type,
                 dst.memory_.data() + dst.level_offset_[dst_level] + (y * dw + x) * bpp);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  } else {
    gl.glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, dst.name_);
    glCopyTexSubImage2D(GL_TEXTURE_2D, dst_level, x, y, b.left, b.top, w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Detached so that the scratch framebuffer does not hold on to the source texture between
  // copies.
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  return GpuResult::kOk;
}

GpuResult GpuContext::ResolveSubresource(GpuTexture2D& dst, GpuTexture2D& src) {
  GpuCore& c = *core_;
  if (!c.usable()) return c.unusable_reason();
  SettleCopyFor(&dst, &src);
  // A blit from a multisampled source needs matching formats and equal rectangles, and a staging
  // destination has no place in a framebuffer.
  if (src.desc_.sample_count <= 1 || dst.desc_.sample_count != 1 ||
      src.desc_.format != dst.desc_.format || src.desc_.width != dst.desc_.width ||
      src.desc_.height != dst.desc_.height || dst.desc_.usage == GpuUsage::kStaging)
    return c.Fail(GpuResult::kInvalidArg,
                  "ResolveSubresource: needs a multisampled source and a one-sample "
                  "destination of the same size and format");
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, c.scratch_read_fbo);
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                            src.name_, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.scratch_draw_fbo);
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst.name_, 0);
  GLenum buf = GL_COLOR_ATTACHMENT0;
  gl.glDrawBuffers(1, &buf);
  // A blit is cut by the scissor test, which would leave part of the destination unresolved.
  glDisable(GL_SCISSOR_TEST);
  gl.glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glBlitFramebuffer(0, 0, src.desc_.width, src.desc_.height, 0, 0, dst.desc_.width,
                       dst.desc_.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, 0,
                            0);
  RestoreAfterScratch();
  return GpuResult::kOk;
}

GpuResult GpuContext::CopyWholeWhenNeeded(const std::shared_ptr<GpuTexture2D>& dst,
                                          const std::shared_ptr<GpuTexture2D>& src) {
  GpuCore& c = *core_;
  if (!c.usable()) return c.unusable_reason();
  // Refusals here return the code without going through Fail, unlike those of the other copies.
  if (!dst || !src || dst == src) return GpuResult::kInvalidArg;
  const GpuTextureDesc& a = dst->desc_;
  const GpuTextureDesc& b = src->desc_;
  // Exchanging storage needs storage alike in every respect the driver made it with.
  if (a.width != b.width || a.height != b.height || a.mip_levels != 1 || b.mip_levels != 1 ||
      a.format != b.format || a.sample_count != 1 || b.sample_count != 1 || a.usage != b.usage ||
      a.usage == GpuUsage::kStaging || a.bind_flags != b.bind_flags ||
      a.cpu_access != b.cpu_access || a.format == GpuFormat::kD24UnormS8Uint || !dst->name_ ||
      !src->name_ || dst->gl_target_ != GL_TEXTURE_2D || src->gl_target_ != GL_TEXTURE_2D ||
      dst->mapped_ || src->mapped_)
    return GpuResult::kInvalidArg;
  // Only one copy can be owed at a time. After A is owed to B, asking for B to C first puts A's
  // pixels into B, so that C is owed the right ones.
  if (s_->owed_dst) SettleCopyFor(s_->owed_dst.get());
  s_->owed_dst = dst;
  s_->owed_src = src;
  return GpuResult::kOk;
}

const GpuTexture2D* GpuContext::HolderOf(const GpuTexture2D* texture) const {
  // While a copy is owed, the destination's pixels still lie in the source, so that is the texture
  // to read. Anything else, null included, comes back unchanged.
  return texture && texture == s_->owed_dst.get() ? s_->owed_src.get() : texture;
}

bool GpuContext::OwesCopyTo(const GpuTexture2D* texture) const {
  // With nothing owed the stored pointer is null, so without the first test a null texture would
  // count as owed.
  return texture && texture == s_->owed_dst.get();
}

void GpuContext::SettleCopyFor(const GpuTexture2D* a, const GpuTexture2D* b) {
  State& s = *s_;
  if (!s.owed_dst) return;
  const GpuTexture2D* d = s.owed_dst.get();
  const GpuTexture2D* o = s.owed_src.get();
  // The copy stays owed as long as neither texture given is its source or its destination; a null
  // second one is ignored.
  if (a != d && a != o && (!b || (b != d && b != o))) return;
  // The locals keep both textures alive during the copy. The debt is emptied before the call
  // because CopySubresourceRegion settles too, and would otherwise come back here without end.
  const std::shared_ptr<GpuTexture2D> dst = std::move(s.owed_dst), src = std::move(s.owed_src);
  s.owed_dst.reset();
  s.owed_src.reset();
  CopySubresourceRegion(*dst, 0, 0, 0, *src, 0, nullptr);
}

void GpuContext::SettleCopyForDraw() {
  State& s = *s_;
  if (!s.owed_dst) return;
  // Targets matter because the draw writes them, stages because it reads them. The depth target is
  // not checked, as depth formats are refused for owed copies. Once the copy has run, the
  // remaining calls return at once.
  for (const auto& v : s.rtv)
    if (v) SettleCopyFor(v->texture_.get());
  for (const auto& stage : s.srv)
    for (const auto& v : stage)
      if (v) SettleCopyFor(v->texture_.get());
}

void GpuContext::Flush() {
  if (!core_->usable()) return;
  // glFlush hands the queued commands over without waiting for them to finish. An owed copy stays
  // owed across it.
  ++g_GpuCounters.blocking_calls;
  glFlush();
}
