// The GPU layer the renderer draws through: a device that creates resources and state
// objects, its immediate context that binds and draws, and the swap chain that shows the
// back buffer in a window. It runs over an OpenGL 3.3 core context but keeps the
// conventions the renderer is written for: row 0 of every texture, target and read-back
// is the top row, viewport and scissor y count from the top, clip-space depth runs from
// 0 to 1, and shader "bytecode" is GLSL 330 source behind the tag "GL33".
//
// Shader source for this layer ("GL33" + GLSL 330 core):
// - Vertex inputs are declared with layout(location = i); i is the index of the input's
//   entry (semantic name and index) in the input list given to CreateVertexShader, and
//   input layouts match their elements to those entries.
// - Constant buffers are uniform blocks, best declared layout(std140) (and row_major for
//   matrices stored by rows). A stage's blocks take its slots 0, 1, ... in declaration
//   order; the two stages' blocks need different block names. Uniforms outside blocks are
//   refused, since nothing feeds them.
// - Samplers take the stage's texture and sampler stages 0, 1, ... in declaration order
//   (an array takes one stage per element).
// - Pixel-shader outputs are declared with layout(location = n) for render target n.
// - Clip space is the renderer's: y up, depth 0 (near) to 1 (far); gl_FragCoord.y counts
//   rows from the top.
//
// Objects are shared: the context keeps what is bound alive, and every view keeps its
// texture alive. After the device is lost (see SimulateDeviceLoss) its objects do
// nothing; the owner drops them all, the device last, and creates everything again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_types.h"

struct SDL_Window;
class GpuCore;
class GpuContext;
class GpuSwapChain;

class GpuTexture2D {
 public:
  ~GpuTexture2D();
  const GpuTextureDesc& desc() const { return desc_; }
  int level_width(int level) const;
  int level_height(int level) const;

 private:
  friend class GpuDevice;
  friend class GpuContext;
  friend class GpuSwapChain;
  friend class GpuCore;
  std::shared_ptr<GpuCore> core_;
  GpuTextureDesc desc_;
  uint32_t name_ = 0;            // GL texture (0 for staging textures)
  uint32_t gl_target_ = 0;       // 2D or 2D multisample
  std::vector<uint8_t> memory_;  // staging textures: every level; dynamic: level 0 while mapped
  std::vector<uint32_t> level_offset_;
  bool mapped_ = false;
  int mapped_level_ = 0;
  GpuMapMode map_mode_ = GpuMapMode::kRead;
  // Depth-stencil textures: true while every texel still holds the values of the last
  // clear of both (no draw that writes depth or stencil has had it bound since).
  bool ds_cleared_ = false;
  float ds_depth_ = 0;
  uint8_t ds_stencil_ = 0;
};

class GpuShaderResourceView {
 public:
  const std::shared_ptr<GpuTexture2D>& texture() const { return texture_; }

 private:
  friend class GpuDevice;
  friend class GpuContext;
  std::shared_ptr<GpuTexture2D> texture_;
};

class GpuRenderTargetView {
 public:
  const std::shared_ptr<GpuTexture2D>& texture() const { return texture_; }
  int mip_level() const { return level_; }

 private:
  friend class GpuDevice;
  friend class GpuContext;
  std::shared_ptr<GpuTexture2D> texture_;
  int level_ = 0;
};

class GpuDepthStencilView {
 public:
  const std::shared_ptr<GpuTexture2D>& texture() const { return texture_; }

 private:
  friend class GpuDevice;
  friend class GpuContext;
  std::shared_ptr<GpuTexture2D> texture_;
};

class GpuBuffer {
 public:
  ~GpuBuffer();
  const GpuBufferDesc& desc() const { return desc_; }

 private:
  friend class GpuDevice;
  friend class GpuContext;
  friend class GpuCore;
  std::shared_ptr<GpuCore> core_;
  GpuBufferDesc desc_;
  uint32_t name_ = 0;
  uint32_t gl_target_ = 0;
  std::vector<uint8_t> memory_;  // staging buffers only
  // Constant buffers: the bytes of the last whole update while the driver's storage still
  // holds them (emptied by a map or a partial update).
  std::vector<uint8_t> contents_;
  bool mapped_ = false;
  bool gl_mapped_ = false;  // the driver's storage is mapped (not a staging copy)
  // Streamed buffers on a driver that keeps storage mapped: where it is, for good.
  uint8_t* persistent_ = nullptr;
  // Storage a discard set aside, taken again once the driver has finished the frame it was
  // last drawn from (GpuCore::RenewPersistentStorage).
  struct RetiredStorage {
    uint32_t name = 0;
    uint8_t* data = nullptr;
    uint64_t frame = 0;  // the frame (count of presents) it was set aside in
  };
  std::vector<RetiredStorage> retired_;
};

// What one stage's source declares, in declaration order: uniform blocks (its constant
// buffers, slot = position) and samplers (texture and sampler stage = position).
struct GpuStageDeclarations {
  std::vector<std::string> blocks;
  struct Sampler {
    std::string name;
    uint32_t count = 1;  // array length
  };
  std::vector<Sampler> samplers;
  // Stage inputs ("in" at file level) with their layout location (-1 = none given).
  struct Input {
    std::string name;
    int location = -1;
  };
  std::vector<Input> inputs;
};

class GpuVertexShader {
 public:
  ~GpuVertexShader();
  struct Input {
    std::string semantic;
    uint32_t semantic_index = 0;
  };
  const std::vector<Input>& inputs() const { return inputs_; }
  // The source reads the number of the vertex it shades (so a draw through indices that
  // shares corners would change what it sees).
  bool reads_vertex_id() const { return reads_vertex_id_; }

 private:
  friend class GpuDevice;
  friend class GpuContext;
  friend class GpuCore;
  std::shared_ptr<GpuCore> core_;
  uint64_t serial_ = 0;
  uint32_t name_ = 0;
  bool reads_vertex_id_ = false;
  std::vector<Input> inputs_;
  std::vector<uint8_t> input_is_integer_;  // per location, from the shader's declarations
  GpuStageDeclarations decl_;
};

class GpuPixelShader {
 public:
  ~GpuPixelShader();

 private:
  friend class GpuDevice;
  friend class GpuContext;
  friend class GpuCore;
  std::shared_ptr<GpuCore> core_;
  uint64_t serial_ = 0;
  uint32_t name_ = 0;
  GpuStageDeclarations decl_;
};

class GpuInputLayout {
 private:
  friend class GpuDevice;
  friend class GpuContext;
  struct Attribute {  // one per vertex-shader input location
    GpuFormat format;
    uint32_t slot;
    uint32_t offset;
    bool integer;
  };
  std::vector<Attribute> attributes_;
};

class GpuBlendState {
 public:
  const GpuBlendDesc& desc() const { return desc_; }

 private:
  friend class GpuDevice;
  GpuBlendDesc desc_;
};

class GpuDepthStencilState {
 public:
  const GpuDepthStencilDesc& desc() const { return desc_; }

 private:
  friend class GpuDevice;
  GpuDepthStencilDesc desc_;
};

class GpuRasterizerState {
 public:
  const GpuRasterizerDesc& desc() const { return desc_; }

 private:
  friend class GpuDevice;
  GpuRasterizerDesc desc_;
};

class GpuSamplerState {
 public:
  ~GpuSamplerState();
  const GpuSamplerDesc& desc() const { return desc_; }

 private:
  friend class GpuDevice;
  friend class GpuContext;
  std::shared_ptr<GpuCore> core_;
  GpuSamplerDesc desc_;
  uint32_t name_ = 0;
};

// Reflection of a linked vertex and pixel shader pair, for the renderer's uniform handling.
enum class GpuShaderStage : uint8_t { kVertex = 0, kPixel = 1 };
enum class GpuScalarType : uint8_t { kFloat, kInt, kUint, kBool, kOther };

struct GpuUniformInfo {
  std::string name;     // the member's name, without block prefix or "[0]"
  uint32_t offset = 0;  // bytes from the start of the block
  uint32_t size = 0;    // bytes from the first byte to the last byte used
  GpuScalarType type = GpuScalarType::kFloat;
  uint32_t columns = 1;   // vector width; a matrix's column count
  uint32_t rows = 1;      // 1 for scalars and vectors
  uint32_t elements = 0;  // array length, 0 when not an array
  uint32_t array_stride = 0;
  uint32_t matrix_stride = 0;
  bool row_major = false;
};

struct GpuConstantBufferInfo {
  std::string name;
  GpuShaderStage stage = GpuShaderStage::kVertex;
  uint32_t slot = 0;  // the stage's constant-buffer slot
  uint32_t size = 0;  // bytes a buffer bound here must hold
  std::vector<GpuUniformInfo> members;
};

struct GpuSamplerInfo {
  std::string name;
  GpuShaderStage stage = GpuShaderStage::kPixel;
  uint32_t slot = 0;  // the stage's texture and sampler stage
};

struct GpuProgramReflection {
  std::vector<GpuConstantBufferInfo> constant_buffers;  // vertex stage first, by slot
  std::vector<GpuSamplerInfo> samplers;                 // vertex stage first, by slot
  std::vector<GpuVertexShader::Input> inputs;           // by location
};

struct GpuDeviceOptions {
  // Draw as a driver without clip control would (y flipped and depth remapped in the
  // vertex stage); for testing that path on drivers that have it.
  bool disable_clip_control = false;
  // Ask the driver to report misuse of the graphics library (errors only): each report
  // goes to the debug console and is counted (see driver_error_count).
  bool report_driver_errors = false;
  // Give streamed buffers ordinary storage mapped at each write even where the driver
  // could keep them mapped; for testing that path on drivers that can.
  bool disable_persistent_buffers = false;
};

// Debug counters of the GPU layer, kept over the process's life; benchmarks and tests read
// the difference across a frame.
struct GpuCounters {
  // Driver calls that may wait for queued drawing: buffer maps that do not promise to leave
  // queued data alone, updates of a resource in place, read-backs, finishes and swaps.
  uint64_t blocking_calls = 0;
  // Blend, depth-stencil, rasteriser and sampler objects made (a description seen before
  // answers the object made for it).
  uint64_t states_created = 0;
  uint64_t draws = 0;
  uint64_t indexed_draws = 0;  // of the draws, those through an index buffer
  // Changes of the bound render targets (each one ends the driver's work on the old ones).
  uint64_t target_switches = 0;
  // Constant-buffer contents handed to the driver (a whole update with the bytes the buffer
  // holds already is not).
  uint64_t constant_uploads = 0;
  // Texture copies made on the device (a copy still owed is not one until it is made).
  uint64_t texture_copies = 0;
};
extern GpuCounters g_GpuCounters;

class GpuDevice {
 public:
  // Creates an OpenGL 3.3 core context on the window (made with SDL_WINDOW_OPENGL) and
  // the device over it. On failure `error` says why.
  static GpuResult Create(SDL_Window* window, const GpuDeviceOptions& options,
                          std::unique_ptr<GpuDevice>* out, std::string* error);
  ~GpuDevice();
  GpuDevice(const GpuDevice&) = delete;
  GpuDevice& operator=(const GpuDevice&) = delete;

  GpuContext* immediate_context() { return context_.get(); }
  // Makes the device's GL context current on its window (only needed when more than one
  // device lives in the process).
  void MakeCurrent();

  GpuResult CreateTexture2D(const GpuTextureDesc& desc, const GpuSubresourceData* initial,
                            std::shared_ptr<GpuTexture2D>* out);
  GpuResult CreateShaderResourceView(const std::shared_ptr<GpuTexture2D>& texture,
                                     std::shared_ptr<GpuShaderResourceView>* out);
  GpuResult CreateRenderTargetView(const std::shared_ptr<GpuTexture2D>& texture,
                                   std::shared_ptr<GpuRenderTargetView>* out, int mip_level = 0);
  GpuResult CreateDepthStencilView(const std::shared_ptr<GpuTexture2D>& texture,
                                   std::shared_ptr<GpuDepthStencilView>* out);
  GpuResult CreateBuffer(const GpuBufferDesc& desc, const void* initial,
                         std::shared_ptr<GpuBuffer>* out);
  // `bytecode` is "GL33" followed by GLSL 330 source; `inputs` is the shader's input list,
  // entry i naming the input declared with layout(location = i).
  GpuResult CreateVertexShader(const void* bytecode, size_t size, const GpuShaderInput* inputs,
                               int input_count, std::shared_ptr<GpuVertexShader>* out);
  GpuResult CreatePixelShader(const void* bytecode, size_t size,
                              std::shared_ptr<GpuPixelShader>* out);
  // Fails when an input of the shader has no element with its semantic and index.
  GpuResult CreateInputLayout(const GpuVertexElement* elements, int count,
                              const GpuVertexShader& shader, std::shared_ptr<GpuInputLayout>* out);
  GpuResult CreateBlendState(const GpuBlendDesc& desc, std::shared_ptr<GpuBlendState>* out);
  GpuResult CreateDepthStencilState(const GpuDepthStencilDesc& desc,
                                    std::shared_ptr<GpuDepthStencilState>* out);
  GpuResult CreateRasterizerState(const GpuRasterizerDesc& desc,
                                  std::shared_ptr<GpuRasterizerState>* out);
  GpuResult CreateSamplerState(const GpuSamplerDesc& desc, std::shared_ptr<GpuSamplerState>* out);
  GpuResult CreateSwapChain(SDL_Window* window, int width, int height,
                            std::unique_ptr<GpuSwapChain>* out);

  // Links the pair (once; later draws reuse it) and describes its constant buffers,
  // samplers and inputs.
  GpuResult ReflectProgram(const GpuVertexShader& vs, const GpuPixelShader& ps,
                           GpuProgramReflection* out);

  // Capabilities.
  int max_texture_size() const;
  // Number of quality levels for the sample count (0 = unsupported, 1 for one sample).
  uint32_t CheckMultisampleQualityLevels(GpuFormat format, int sample_count) const;
  // "renderer (vendor)" of the driver.
  const std::string& adapter_description() const;
  bool is_software_rasterizer() const;
  bool has_clip_control() const;
  // Output `index` of the adapter (the window system's display of that index).
  GpuResult GetOutput(int index, GpuOutputInfo* out) const;

  // Device loss. SimulateDeviceLoss marks the device lost (reason kDeviceRemoved or
  // kDeviceReset): from then on draws, presents and creation calls answer the reason.
  void SimulateDeviceLoss(GpuResult reason = GpuResult::kDeviceRemoved);
  GpuResult removed_reason() const;

  // Text of the last failure of any call on this device, its context or swap chain.
  const std::string& last_error() const;
  // Driver error reports so far (with report_driver_errors) and the last one's text.
  int driver_error_count() const;
  const std::string& last_driver_error() const;

 private:
  GpuDevice();
  struct StateObjects;
  std::shared_ptr<GpuCore> core_;
  std::unique_ptr<GpuContext> context_;
  std::unique_ptr<StateObjects> states_;  // made once per description
};
