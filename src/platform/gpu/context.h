// The immediate context of a GpuDevice: binds resources and states, draws, clears,
// copies, maps and updates. Bindings hold their objects alive until replaced.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gpu/device.h"

class GpuContext {
 public:
  ~GpuContext();

  // Output merger.
  void SetRenderTargets(int count, const std::shared_ptr<GpuRenderTargetView>* views,
                        const std::shared_ptr<GpuDepthStencilView>& depth);
  void SetBlendState(const std::shared_ptr<GpuBlendState>& state, const float factor[4],
                     uint32_t sample_mask);
  void SetDepthStencilState(const std::shared_ptr<GpuDepthStencilState>& state,
                            uint32_t stencil_ref);

  // Rasteriser.
  void SetRasterizerState(const std::shared_ptr<GpuRasterizerState>& state);
  void SetViewports(int count, const GpuViewport* viewports);  // the first one is used
  void SetScissorRects(int count, const GpuRect* rects);       // the first one is used

  // Input assembler.
  void SetInputLayout(const std::shared_ptr<GpuInputLayout>& layout);
  void SetPrimitiveTopology(GpuTopology topology);
  void SetVertexBuffers(int start_slot, int count, const std::shared_ptr<GpuBuffer>* buffers,
                        const uint32_t* strides, const uint32_t* offsets);
  void SetIndexBuffer(const std::shared_ptr<GpuBuffer>& buffer, GpuIndexFormat format,
                      uint32_t offset);

  // Shader stages. Constant-buffer slots and texture stages are per stage.
  void SetVertexShader(const std::shared_ptr<GpuVertexShader>& shader);
  void SetPixelShader(const std::shared_ptr<GpuPixelShader>& shader);
  void SetConstantBuffers(GpuShaderStage stage, int start_slot, int count,
                          const std::shared_ptr<GpuBuffer>* buffers);
  void SetShaderResources(GpuShaderStage stage, int start_stage, int count,
                          const std::shared_ptr<GpuShaderResourceView>* views);
  void SetSamplers(GpuShaderStage stage, int start_stage, int count,
                   const std::shared_ptr<GpuSamplerState>* samplers);

  // Draws; they answer the removal reason once the device is lost, and kFail (with
  // last_error set) when the bound shaders do not link or no input layout fits.
  GpuResult Draw(uint32_t vertex_count, uint32_t start_vertex);
  GpuResult DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex);

  // Clears ignore viewport, scissor and write masks.
  void ClearRenderTargetView(const GpuRenderTargetView& view, const float rgba[4]);
  void ClearDepthStencilView(const GpuDepthStencilView& view, uint32_t flags, float depth,
                             uint8_t stencil);

  // Resources. Subresource = mip level (textures) or 0 (buffers).
  GpuResult Map(GpuTexture2D& texture, int level, GpuMapMode mode, GpuMapped* out);
  void Unmap(GpuTexture2D& texture, int level);
  GpuResult Map(GpuBuffer& buffer, GpuMapMode mode, GpuMapped* out);
  // Maps only bytes offset .. offset + size of a dynamic buffer (discard or no-overwrite);
  // `out->data` points at byte `offset`. Neither mode waits for queued drawing: discard
  // gives the buffer fresh storage, no-overwrite trusts the caller's promise.
  GpuResult MapRange(GpuBuffer& buffer, GpuMapMode mode, uint32_t offset, uint32_t size,
                     GpuMapped* out);
  void Unmap(GpuBuffer& buffer);
  // `box` null = the whole level (or buffer). `row_pitch` 0 = tightly packed.
  void UpdateSubresource(GpuTexture2D& texture, int level, const GpuBox* box, const void* data,
                         uint32_t row_pitch);
  void UpdateSubresource(GpuBuffer& buffer, const GpuBox* box, const void* data);
  // Copies `box` of the source level (null = all of it) to (x, y) of the destination level.
  // Either side may be a staging texture; the formats must match and neither side may be
  // multisampled.
  GpuResult CopySubresourceRegion(GpuTexture2D& dst, int dst_level, uint32_t x, uint32_t y,
                                  GpuTexture2D& src, int src_level, const GpuBox* box);
  // Resolves a multisampled texture into a one-sample texture of the same size and format.
  GpuResult ResolveSubresource(GpuTexture2D& dst, GpuTexture2D& src);
  // Has `dst` hold what `src` holds now, as a whole copy would, but copies only when it must:
  // just before the next draw, copy, update, map or read that involves either texture. A
  // clear of all of `dst` first makes the copy needless; a clear of all of `src` first hands
  // `src`'s storage to `dst` and clears `dst`'s old storage as `src`, which leaves both as
  // the copy and the clear would. A swap chain presenting `dst` meanwhile shows `src`.
  // Only for one-level, one-sample, non-staging colour textures of the same description;
  // kInvalidArg (nothing owed) otherwise. A copy owed before is made first.
  GpuResult CopyWholeWhenNeeded(const std::shared_ptr<GpuTexture2D>& dst,
                                const std::shared_ptr<GpuTexture2D>& src);
  // The texture whose storage holds what `texture` holds: itself, or the source of the copy
  // owed to it.
  const GpuTexture2D* HolderOf(const GpuTexture2D* texture) const;
  // True while a copy is owed to `texture`.
  bool OwesCopyTo(const GpuTexture2D* texture) const;
  void Flush();

 private:
  friend class GpuDevice;
  friend class GpuSwapChain;
  explicit GpuContext(std::shared_ptr<GpuCore> core);
  struct State;
  std::shared_ptr<GpuCore> core_;
  std::unique_ptr<State> s_;

  void ApplyFramebuffer();
  // True when the framebuffer as attached is complete.
  bool FramebufferComplete();
  void ApplyRasterizer();
  void ApplyBlend();
  void ApplyDepthStencil();
  void ApplyViewport();
  void ApplyScissor();
  bool PrepareDraw();
  // Marks the bound depth-stencil texture written when the state lets the draw write it.
  void NoteDepthWrites();
  void RestoreAfterScratch();
  // Makes the owed copy when it involves `a` or `b` (null matches nothing).
  void SettleCopyFor(const GpuTexture2D* a, const GpuTexture2D* b = nullptr);
  // Makes the owed copy when a bound target or texture stage is one of its two textures.
  void SettleCopyForDraw();
  // Binds stage `slot` of stage kind `st` to what s_->srv says.
  void BindTextureUnit(int st, int slot);
};
