// Plain descriptions shared by the GPU layer's device, context and swap chain: formats,
// resource descriptions, state-object descriptions, rectangles and results. Nothing here
// depends on the graphics library underneath.
#pragma once
#include <cstddef>
#include <cstdint>

// Result of a device, context or swap-chain call. Negative values are failures.
enum class GpuResult : int32_t {
  kOk = 0,
  kFail = -1,
  kInvalidArg = -2,
  kOutOfMemory = -3,
  kUnsupported = -4,
  kNotCurrentlyAvailable = -5,
  kDeviceRemoved = -6,
  kDeviceReset = -7,
};
inline bool GpuFailed(GpuResult r) {
  return static_cast<int32_t>(r) < 0;
}
const char* GpuResultName(GpuResult r);

// Pixel and vertex-element formats.
enum class GpuFormat : uint8_t {
  kUnknown,
  kRGBA8Unorm,      // 4 bytes: R, G, B, A in memory order
  kRGBA8Uint,       // vertex elements only
  kB5G6R5Unorm,     // 16 bits: blue in bits 0-4, green 5-10, red 11-15
  kR16Float,        // half float, sampled as (r, 0, 0, 1)
  kR32Float,        // float, sampled as (r, 0, 0, 1); also a one-float vertex element
  kRG32Float,       // vertex elements only
  kRGB32Float,      // vertex elements only
  kRGBA32Float,     // vertex elements only
  kD24UnormS8Uint,  // depth-stencil targets only
};
int GpuFormatBytesPerPixel(GpuFormat f);

enum class GpuUsage : uint8_t {
  kDefault,  // GPU reads and writes; updated through UpdateSubresource
  kDynamic,  // CPU writes through Map (discard or no-overwrite)
  kStaging,  // CPU copy target and source; Map for reading and writing
};

enum GpuBindFlags : uint32_t {
  kGpuBindVertexBuffer = 0x1,
  kGpuBindIndexBuffer = 0x2,
  kGpuBindConstantBuffer = 0x4,
  kGpuBindShaderResource = 0x8,
  kGpuBindRenderTarget = 0x20,
  kGpuBindDepthStencil = 0x40,
};

enum GpuCpuAccess : uint32_t {
  kGpuCpuWrite = 0x1,
  kGpuCpuRead = 0x2,
};

struct GpuTextureDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t mip_levels = 1;  // 0 = the full chain down to 1 x 1
  GpuFormat format = GpuFormat::kRGBA8Unorm;
  int32_t sample_count = 1;
  GpuUsage usage = GpuUsage::kDefault;
  uint32_t bind_flags = kGpuBindShaderResource;
  uint32_t cpu_access = 0;
};

struct GpuBufferDesc {
  uint32_t byte_width = 0;
  GpuUsage usage = GpuUsage::kDefault;
  uint32_t bind_flags = kGpuBindVertexBuffer;
  uint32_t cpu_access = 0;
  // Dynamic vertex buffers only: written a range at a time between draws (discard when
  // starting over, no-overwrite after), never read back. Where the driver can, the device
  // keeps such a buffer mapped for good, so writing it asks the driver nothing.
  bool streamed = false;
};

// Initial contents of one texture level or of a buffer.
struct GpuSubresourceData {
  const void* data = nullptr;
  uint32_t row_pitch = 0;  // bytes from one row to the next (0 = tightly packed)
};

// A box inside a texture level (right and bottom exclusive) or a byte range of a buffer
// (left .. right).
struct GpuBox {
  uint32_t left = 0, top = 0, front = 0;
  uint32_t right = 0, bottom = 0, back = 1;
};

enum class GpuMapMode : uint8_t {
  kRead,
  kWrite,
  kReadWrite,
  kWriteDiscard,      // previous contents are dropped
  kWriteNoOverwrite,  // the caller promises not to touch bytes the GPU may still read
};

struct GpuMapped {
  void* data = nullptr;
  uint32_t row_pitch = 0;
  uint32_t depth_pitch = 0;
};

struct GpuViewport {
  float x = 0, y = 0, width = 0, height = 0;  // y counts from the top of the target
  float min_depth = 0, max_depth = 1;
};

struct GpuRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Blend factors and operations (the numbering of the renderer's blend constants).
enum class GpuBlend : uint8_t {
  kZero = 1,
  kOne = 2,
  kSrcColor = 3,
  kInvSrcColor = 4,
  kSrcAlpha = 5,
  kInvSrcAlpha = 6,
  kDestAlpha = 7,
  kInvDestAlpha = 8,
  kDestColor = 9,
  kInvDestColor = 10,
  kSrcAlphaSat = 11,
  kBlendFactor = 14,
  kInvBlendFactor = 15,
};
enum class GpuBlendOp : uint8_t { kAdd = 1, kSubtract = 2, kRevSubtract = 3, kMin = 4, kMax = 5 };

enum GpuColorWrite : uint8_t {
  kGpuWriteRed = 1,
  kGpuWriteGreen = 2,
  kGpuWriteBlue = 4,
  kGpuWriteAlpha = 8,
  kGpuWriteAll = 15,
};

struct GpuTargetBlendDesc {
  bool blend_enable = false;
  GpuBlend src_blend = GpuBlend::kOne;
  GpuBlend dest_blend = GpuBlend::kZero;
  GpuBlendOp blend_op = GpuBlendOp::kAdd;
  GpuBlend src_blend_alpha = GpuBlend::kOne;
  GpuBlend dest_blend_alpha = GpuBlend::kZero;
  GpuBlendOp blend_op_alpha = GpuBlendOp::kAdd;
  uint8_t write_mask = kGpuWriteAll;
};

constexpr int kGpuMaxRenderTargets = 4;

struct GpuBlendDesc {
  bool alpha_to_coverage = false;
  bool independent_blend = false;  // false: target 0's settings serve every target
  GpuTargetBlendDesc target[kGpuMaxRenderTargets];
};

// Comparison functions and stencil operations (the renderer's numbering).
enum class GpuCompare : uint8_t {
  kNever = 1,
  kLess = 2,
  kEqual = 3,
  kLessEqual = 4,
  kGreater = 5,
  kNotEqual = 6,
  kGreaterEqual = 7,
  kAlways = 8,
};
enum class GpuStencilOp : uint8_t {
  kKeep = 1,
  kZero = 2,
  kReplace = 3,
  kIncrSat = 4,
  kDecrSat = 5,
  kInvert = 6,
  kIncr = 7,
  kDecr = 8,
};

struct GpuStencilFaceDesc {
  GpuStencilOp fail = GpuStencilOp::kKeep;
  GpuStencilOp depth_fail = GpuStencilOp::kKeep;
  GpuStencilOp pass = GpuStencilOp::kKeep;
  GpuCompare func = GpuCompare::kAlways;
};

struct GpuDepthStencilDesc {
  bool depth_enable = true;
  bool depth_write = true;
  GpuCompare depth_func = GpuCompare::kLess;
  bool stencil_enable = false;
  uint8_t stencil_read_mask = 0xFF;
  uint8_t stencil_write_mask = 0xFF;
  GpuStencilFaceDesc front;
  GpuStencilFaceDesc back;
};

enum class GpuFill : uint8_t { kSolid, kWireframe };
enum class GpuCull : uint8_t { kNone, kFront, kBack };

struct GpuRasterizerDesc {
  GpuFill fill = GpuFill::kSolid;
  GpuCull cull = GpuCull::kBack;
  bool front_counter_clockwise = false;  // as seen on the target, y down
  int32_t depth_bias = 0;
  float depth_bias_clamp = 0;
  float slope_scaled_depth_bias = 0;
  bool depth_clip = true;
  bool scissor_enable = false;
  bool multisample = false;
  bool antialiased_lines = false;
};

enum class GpuFilter : uint8_t { kPoint, kLinear };
enum class GpuAddress : uint8_t {
  kWrap = 1,
  kMirror = 2,
  kClamp = 3,
  kBorder = 4,
  kMirrorOnce = 5
};

struct GpuSamplerDesc {
  GpuFilter min_filter = GpuFilter::kLinear;
  GpuFilter mag_filter = GpuFilter::kLinear;
  GpuFilter mip_filter = GpuFilter::kLinear;
  bool anisotropic = false;
  GpuAddress address_u = GpuAddress::kClamp;
  GpuAddress address_v = GpuAddress::kClamp;
  GpuAddress address_w = GpuAddress::kClamp;
  float mip_lod_bias = 0;
  uint32_t max_anisotropy = 1;
  GpuCompare comparison = GpuCompare::kNever;
  float border_color[4] = {0, 0, 0, 0};
  float min_lod = 0;
  float max_lod = 3.402823466e+38f;
};

enum class GpuTopology : uint8_t {
  kPointList,
  kLineList,
  kLineStrip,
  kTriangleList,
  kTriangleStrip,
};

enum class GpuIndexFormat : uint8_t { kUint16, kUint32 };

// One element of an input layout: which vertex-shader input it feeds (semantic name and
// index, compared without regard to ASCII case), its format, and where it sits.
struct GpuVertexElement {
  const char* semantic = nullptr;
  uint32_t semantic_index = 0;
  GpuFormat format = GpuFormat::kRGBA32Float;
  uint32_t input_slot = 0;
  uint32_t byte_offset = 0;
};

constexpr int kGpuMaxVertexBuffers = 8;
constexpr int kGpuMaxTextureStages = 8;  // texture and sampler stages of each shader stage
constexpr int kGpuMaxConstantSlots = 8;  // constant-buffer slots of each shader stage

// One entry of a vertex shader's input list: the input at location i of the shader source
// is entry i.
struct GpuShaderInput {
  const char* semantic = nullptr;
  uint32_t semantic_index = 0;
};

// Clear flags for depth-stencil views.
enum GpuClearFlags : uint32_t { kGpuClearDepth = 1, kGpuClearStencil = 2 };

// A display the window system knows: its desktop rectangle and refresh rate.
struct GpuOutputInfo {
  GpuRect desktop;
  float refresh_rate = 0;  // Hz; 0 when the display does not say
};
