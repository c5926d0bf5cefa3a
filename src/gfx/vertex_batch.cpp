// The vertex batch of all immediate drawing, its ring of dynamic vertex buffers, the
// built-in shaders with their input layouts, the input-layout caches of vertex formats,
// and clearing the bound targets.
#include "gfx/vertex_batch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_device_texture.h"
#include "gfx/d3d_globals.h"
#include "gfx/d3d_textures.h"
#include "gfx/device_vertex_buffer.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/shader_pairs.h"
#include "gfx/shaders.h"
#include "gfx/state_manager.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"

// The built-in shaders' GLSL, embedded at build time from src/gfx/shaders/.
extern const char kGlsl_pair0_vs[];
extern const char kGlsl_pair1_vs[];
extern const char kGlsl_pair2_vs[];
extern const char kGlsl_pair3_vs[];
extern const char kGlsl_textured_ps[];
extern const char kGlsl_flat_ps[];

int32_t g_BatchTextureStage = 0;
bool g_BuiltinShaderVariants = true;
VertexBatchStats g_BatchStats;
bool (*g_VertexFormatLookup)(int32_t, VertexFormatInfo*) = nullptr;

struct InputLayoutCache {
  struct Entry {
    int32_t format;
    std::shared_ptr<GpuInputLayout> layout;  // null when it could not be made
  };
  std::vector<Entry> entries;
  int lastHit = -1;
};

namespace {

constexpr int kMaxBatchVertices = 16384;
constexpr uint32_t kMinRingBufferSize = 0x90000;

struct VertexBatch {
  int32_t kind = -1;
  D3DTexture* texture = nullptr;
  int32_t format = 0;
  int32_t stride = 0;
  int32_t count = 0;
  // How many of the first vertices came from the quad writer; the batch is known to be
  // closing quads alone while this is the count.
  int32_t quadVertices = 0;
  uint8_t closed = 1;
  uint8_t* block = nullptr;
  uint32_t capacityBytes = 0;
  int32_t capacityVertices = 0;
};
VertexBatch g_Batch;

struct Ring {
  DeviceVertexBuffer* head = nullptr;
  DeviceVertexBuffer* current = nullptr;
  int32_t count = 0;
  uint64_t frameStamp = 1;
};
Ring g_Ring;

struct BuiltinPair {
  std::shared_ptr<GpuVertexShader> vs;
  std::shared_ptr<GpuPixelShader> ps;
};
BuiltinPair g_BatchPairs[4];
// The textured [0] and flat [1] pixel shaders compiled without the alpha test (bit 0 clear)
// or the fog (bit 1 clear) that the render state leaves off; the textured ones also
// without the vertex colour (bit 2 set) for draws whose vertices are all opaque white.
constexpr int kVariantWhite = 4;
std::shared_ptr<GpuPixelShader> g_PixelVariants[2][8];
// Indices of quads written as four corners TL, TR, BR, BL: TL TR BR, BR BL TL; then a
// second run for corners A B C D drawn as A B C, B A D.
std::shared_ptr<GpuBuffer> g_QuadIndices;
constexpr int kMaxIndexedQuads = 65536 / 4;
// How a batch's six-vertex groups repeat corners: not all alike, TL TR BR BR BL TL, or
// A B C B A D.
enum QuadOrder { kNotQuads = 0, kQuadsClosing = 1, kQuadsBackAndForth = 2 };
std::shared_ptr<GpuInputLayout> g_Layout16, g_Layout24, g_Layout36;
// The 36-byte layout as pair 2's shader reads it (position and colour only).
std::shared_ptr<GpuInputLayout> g_Layout36Flat;
InputLayoutCache g_PairCaches[4];

const ShaderInputUsage kPairInputs01[] = {{1, 0}, {3, 0}, {2, 0}, {4, 0}};
const ShaderInputUsage kPairInputs2[] = {{1, 0}, {2, 0}};
const ShaderInputUsage kPairInputs3[] = {{1, 0}, {2, 0}, {4, 0}};

struct PairInputs {
  const ShaderInputUsage* list;
  int count;
};
const PairInputs kPairInputs[4] = {
    {kPairInputs01, 4}, {kPairInputs01, 4}, {kPairInputs2, 2}, {kPairInputs3, 3}};

// Element offsets of the built-in layouts by usage (-1 = absent).
struct BuiltinLayout {
  int32_t stride;
  int32_t position, colour, normal, texcoord;
};
const BuiltinLayout kBuiltinLayouts[] = {
    {16, 0, 12, -1, -1}, {24, 12, 8, -1, 0}, {36, 0, 24, 12, 28}};

const BuiltinLayout* FindBuiltinLayout(int32_t stride) {
  for (const auto& l : kBuiltinLayouts)
    if (l.stride == stride) return &l;
  return nullptr;
}

GpuFormat FormatOfElementType(uint32_t type) {
  switch (type) {
    case 1:
      return GpuFormat::kR32Float;
    case 2:
      return GpuFormat::kRG32Float;
    case 3:
      return GpuFormat::kRGB32Float;
    case 5:
      return GpuFormat::kRGBA8Unorm;
    case 6:
      return GpuFormat::kRGBA8Uint;
    default:
      return GpuFormat::kRGBA32Float;
  }
}

// Builds layout elements for the shader inputs from a built-in stride's table.
void BuiltinElements(const BuiltinLayout& l, const ShaderInputUsage* inputs, int count,
                     std::vector<GpuVertexElement>* out) {
  for (int i = 0; i < count; ++i) {
    GpuVertexElement e;
    e.semantic = GR_VertexBuilder_SemanticName(inputs[i].usage);
    e.semantic_index = inputs[i].usageIndex;
    int32_t offset = -1;
    switch (inputs[i].usage) {
      case 1:
        offset = l.position;
        e.format = GpuFormat::kRGB32Float;
        break;
      case 2:
        offset = l.colour;
        e.format = GpuFormat::kRGBA8Unorm;
        break;
      case 3:
        offset = l.normal;
        e.format = GpuFormat::kRGB32Float;
        break;
      case 4:
        offset = l.texcoord;
        e.format = GpuFormat::kRG32Float;
        break;
      default:
        break;
    }
    if (offset < 0) continue;
    e.byte_offset = uint32_t(offset);
    out->push_back(e);
  }
}

std::shared_ptr<GpuInputLayout> MakeBuiltinLayout(int32_t stride, const GpuVertexShader* vs,
                                                  const PairInputs& inputs) {
  std::shared_ptr<GpuInputLayout> layout;
  const BuiltinLayout* l = FindBuiltinLayout(stride);
  if (!vs || !l || !GR_D3D_Device) return layout;
  std::vector<GpuVertexElement> elements;
  BuiltinElements(*l, inputs.list, inputs.count, &elements);
  GR_D3D_CHECK(
      GR_D3D_Device->CreateInputLayout(elements.data(), int(elements.size()), *vs, &layout),
      "GR_D3D_Device->CreateInputLayout");
  return layout;
}

std::string Bytecode(const char* source) {
  return std::string("GL33") + source;
}

void CreateBuiltinPair(int index, const char* vs, const char* ps) {
  BuiltinPair& p = g_BatchPairs[index];
  std::vector<GpuShaderInput> inputs;
  for (int i = 0; i < kPairInputs[index].count; ++i)
    inputs.push_back({GR_VertexBuilder_SemanticName(kPairInputs[index].list[i].usage),
                      kPairInputs[index].list[i].usageIndex});
  std::string v = Bytecode(vs), f = Bytecode(ps);
  GpuResult r = GR_D3D_Device->CreateVertexShader(v.data(), v.size(), inputs.data(),
                                                  int(inputs.size()), &p.vs);
  if (GpuFailed(r)) DebugConsole->Output("%s\n", GR_D3D_Device->last_error().c_str());
  GR_D3D_CHECK(r, "");
  r = GR_D3D_Device->CreatePixelShader(f.data(), f.size(), &p.ps);
  if (GpuFailed(r)) DebugConsole->Output("%s\n", GR_D3D_Device->last_error().c_str());
  GR_D3D_CHECK(r, "");
}

// The pixel stage's source with the alpha test, fog and vertex colour compiled in or out.
// g++ 12 at -O2 wrongly reports the string concatenation below as copying past a moved
// string's short buffer (-Warray-bounds, -Wstringop-overflow) when <string> comes from the
// precompiled header: a false report on the standard string's inlined code, not this one's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
std::string VariantSource(const char* source, int variant) {
  std::string s(source);
  const size_t line = s.find('\n');
  const std::string defines = std::string("#define KV_VARIANT 1\n#define KV_ALPHA_TEST ") +
                              ((variant & 1) ? "1" : "0") + "\n#define KV_FOG " +
                              ((variant & 2) ? "1" : "0") + "\n#define KV_VERTEX_COLOUR " +
                              ((variant & kVariantWhite) ? "0" : "1") + "\n";
  s.insert(line == std::string::npos ? s.size() : line + 1, defines);
  return s;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void CreatePixelVariants() {
  const char* sources[2] = {kGlsl_textured_ps, kGlsl_flat_ps};
  for (int kind = 0; kind < 2; ++kind)
    for (int variant = 0; variant < (kind == 0 ? 8 : 4); ++variant) {
      const std::string f = Bytecode(VariantSource(sources[kind], variant).c_str());
      GpuResult r =
          GR_D3D_Device->CreatePixelShader(f.data(), f.size(), &g_PixelVariants[kind][variant]);
      if (GpuFailed(r)) DebugConsole->Output("%s\n", GR_D3D_Device->last_error().c_str());
    }
}

// The pixel shader of a built-in pair for the render state: the variant without what is
// off, or the one shader that tests both at run time. `white`: every vertex of the textured
// draw is opaque white.
const std::shared_ptr<GpuPixelShader>& BuiltinPixelShader(int pair, bool white) {
  if (g_BuiltinShaderVariants) {
    const int variant = (g_StateDescription.alphaTestEnable ? 1 : 0) |
                        (g_StateDescription.fogEnable ? 2 : 0) |
                        (white && pair != 2 ? kVariantWhite : 0);
    const auto& ps = g_PixelVariants[pair == 2 ? 1 : 0][variant];
    if (ps) return ps;
  }
  return g_BatchPairs[pair].ps;
}

void CreateQuadIndices() {
  std::vector<uint16_t> indices(size_t(kMaxIndexedQuads) * 12);
  for (uint32_t q = 0; q < uint32_t(kMaxIndexedQuads); ++q) {
    const uint16_t b = uint16_t(q * 4);
    uint16_t* i = &indices[size_t(q) * 6];
    i[0] = b, i[1] = uint16_t(b + 1), i[2] = uint16_t(b + 2);
    i[3] = uint16_t(b + 2), i[4] = uint16_t(b + 3), i[5] = b;
    // The second run: corners A B C D written as A B C, B A D.
    uint16_t* j = &indices[size_t(kMaxIndexedQuads + q) * 6];
    j[0] = b, j[1] = uint16_t(b + 1), j[2] = uint16_t(b + 2);
    j[3] = uint16_t(b + 1), j[4] = b, j[5] = uint16_t(b + 3);
  }
  GpuBufferDesc desc;
  desc.byte_width = uint32_t(indices.size() * sizeof(uint16_t));
  desc.usage = GpuUsage::kDefault;
  desc.bind_flags = kGpuBindIndexBuffer;
  GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(desc, indices.data(), &g_QuadIndices),
               "GR_D3D_Device->CreateBuffer");
}

// Whether two vertices of the stride hold the same bytes; the batch's own strides compare
// in place rather than through a call.
bool SameVertex(const uint8_t* a, const uint8_t* b, uint32_t stride) {
  switch (stride) {
    case 16:
      return std::memcmp(a, b, 16) == 0;
    case 24:
      return std::memcmp(a, b, 24) == 0;
    case 36:
      return std::memcmp(a, b, 36) == 0;
    default:
      return std::memcmp(a, b, stride) == 0;
  }
}

// The one way all of the batch's six-vertex groups repeat two corners of a quad, which then
// draw as four corners each through that order's run of the quad indices.
QuadOrder BatchQuadOrder(const uint8_t* block, int count, uint32_t stride) {
  if (count <= 0 || count % 6 != 0 || count / 6 > kMaxIndexedQuads) return kNotQuads;
  // Each order names the two later vertices of a group that repeat earlier ones.
  static constexpr int kRepeats[3][4] = {{0, 0, 0, 0}, {3, 2, 5, 0}, {3, 1, 4, 0}};
  for (QuadOrder order : {kQuadsClosing, kQuadsBackAndForth}) {
    const int* r = kRepeats[order];
    bool all = true;
    for (int at = 0; at < count && all; at += 6) {
      const uint8_t* q = block + size_t(at) * stride;
      all = SameVertex(q + r[0] * stride, q + r[1] * stride, stride) &&
            SameVertex(q + r[2] * stride, q + r[3] * stride, stride);
    }
    if (all) return order;
  }
  return kNotQuads;
}

// Writes six-vertex groups of that order as four corners each: the first three, then the
// one that repeats none before it.
template <uint32_t kStride>
void CopyQuadCorners(uint8_t* dst, const uint8_t* block, int count, uint32_t stride,
                     size_t fourth) {
  // A known stride copies in place: a copy through the library's call costs more than the
  // bytes it moves.
  const size_t v = kStride ? kStride : stride;
  for (int at = 0; at < count; at += 6) {
    const uint8_t* q = block + size_t(at) * v;
    std::memcpy(dst, q, v * 3);
    std::memcpy(dst + v * 3, q + fourth, v);
    dst += v * 4;
  }
}

void WriteQuadCorners(uint8_t* dst, const uint8_t* block, int count, uint32_t stride,
                      QuadOrder order) {
  const size_t fourth = size_t(stride) * (order == kQuadsClosing ? 4 : 5);
  switch (stride) {
    case 16:
      return CopyQuadCorners<16>(dst, block, count, stride, fourth);
    case 24:
      return CopyQuadCorners<24>(dst, block, count, stride, fourth);
    case 36:
      return CopyQuadCorners<36>(dst, block, count, stride, fourth);
    default:
      return CopyQuadCorners<0>(dst, block, count, stride, fourth);
  }
}

// Where the vertices are known to be opaque white or not: a cached buffer knows, a batch is
// looked at only where the answer chooses the shader.
enum class WhiteVertices { kNo, kYes, kLookAtBatch };

void DrawWith(int kind, int count, uint32_t offset, int format,
              const std::shared_ptr<GpuBuffer>& buffer, QuadOrder quadOrder,
              WhiteVertices white = WhiteVertices::kNo);

GpuTopology TopologyOf(int kind) {
  switch (kind) {
    case kPrimLineList:
      return GpuTopology::kLineList;
    case kPrimLineStrip:
      return GpuTopology::kLineStrip;
    case kPrimTriangleList:
      return GpuTopology::kTriangleList;
    case kPrimTriangleStrip:
      return GpuTopology::kTriangleStrip;
    default:
      return GpuTopology::kPointList;
  }
}

void GrowBlock(uint64_t neededBytes) {
  if (neededBytes <= g_Batch.capacityBytes) return;
  uint64_t size = 1;
  while (size < neededBytes) size <<= 1;
  // Requests are split far below this by their callers; a block this large is a fault.
  if (size > 0x80000000u) {
    DebugConsole->Output("Vertex batch request of %llu bytes is too large\n",
                         static_cast<unsigned long long>(neededBytes));
    std::abort();
  }
  g_Batch.block = static_cast<uint8_t*>(
      MemoryManager_Realloc(g_Batch.block, uint32_t(size), __FILE__, __LINE__));
  g_Batch.capacityBytes = uint32_t(size);
  g_Batch.capacityVertices = int32_t(size / uint32_t(std::max(g_Batch.stride, 1)));
}

void EmptyBatch() {
  g_Batch.kind = -1;
  g_Batch.closed = 1;
  g_Batch.count = 0;
  g_Batch.quadVertices = 0;
}

DeviceVertexBuffer* ChooseRingBuffer(uint32_t bytes, uint32_t* offset) {
  const uint32_t stride = uint32_t(std::max(g_Batch.stride, 1));
  if (DeviceVertexBuffer* c = g_Ring.current) {
    uint32_t at = (c->writeOffset + stride - 1) / stride * stride;
    if (uint64_t(at) + bytes <= c->size) {
      *offset = at;
      return c;
    }
  }
  int tried = 0;
  if (g_Ring.head) {
    DeviceVertexBuffer* start =
        g_Ring.current && g_Ring.current->next ? g_Ring.current->next : g_Ring.head;
    DeviceVertexBuffer* b = start;
    do {
      ++tried;
      if (b->size >= bytes && b->lastUsedFrame + 1 <= g_Ring.frameStamp) {
        g_Ring.current = b;
        b->writeOffset = 0;
        *offset = 0;
        g_BatchStats.mostBuffersTried = std::max(g_BatchStats.mostBuffersTried, tried);
        return b;
      }
      b = b->next ? b->next : g_Ring.head;
    } while (b != start);
  }
  g_BatchStats.mostBuffersTried = std::max(g_BatchStats.mostBuffersTried, tried);
  auto* fresh = new DeviceVertexBuffer();
  fresh->Create(g_Batch.format, int32_t(std::max(kMinRingBufferSize, bytes) / stride),
                kDeviceVertexBufferDynamic);
  if (!fresh->buffer || fresh->size < bytes) {
    delete fresh;
    return nullptr;
  }
  if (!g_Ring.head) {
    g_Ring.head = fresh;
  } else {
    DeviceVertexBuffer* last = g_Ring.head;
    while (last->next) last = last->next;
    last->next = fresh;
  }
  ++g_Ring.count;
  g_BatchStats.ringBuffers = g_Ring.count;
  g_Ring.current = fresh;
  *offset = 0;
  return fresh;
}

void ReleaseRing() {
  for (DeviceVertexBuffer* b = g_Ring.head; b;) {
    DeviceVertexBuffer* next = b->next;
    delete b;
    b = next;
  }
  g_Ring.head = g_Ring.current = nullptr;
  g_Ring.count = 0;
}

}  // namespace

// ---- Formats and strides -------------------------------------------------------------

const char* GR_VertexBuilder_SemanticName(uint32_t usage) {
  static const char* const names[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                      "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                      "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};
  return usage < sizeof(names) / sizeof(names[0]) ? names[usage] : "INVALID";
}

int32_t GR_VertexBuilder_StrideOf(int32_t format) {
  if (!(format & kVertexFormatIdBit)) return format;
  VertexFormatInfo info;
  if (g_VertexFormatLookup && g_VertexFormatLookup(format, &info)) return info.stride;
  DebugConsole->Output("Invalid vertex format: 0x%x\n", unsigned(format));
  return 1;
}

void GR_VertexFormat_BuildElements(VertexFormatElement* elements, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t same = 0;
    for (int k = 0; k < i; ++k) same += elements[k].usage == elements[i].usage;
    elements[i].usageIndex = same;
  }
}

// ---- Device vertex buffers -----------------------------------------------------------

bool DeviceVertexBuffer::Create(int32_t format, int32_t vertexCount, uint32_t opts) {
  vertexFormat = format;
  stride = GR_VertexBuilder_StrideOf(format);
  options = opts;
  size = uint32_t(std::max<int64_t>(0, int64_t(stride) * vertexCount));
  buffer.reset();
  if (!GR_D3D_Device || size == 0) return true;
  GpuBufferDesc desc;
  desc.byte_width = size;
  desc.bind_flags = kGpuBindVertexBuffer;
  if (opts & kDeviceVertexBufferDynamic) {
    desc.usage = GpuUsage::kDynamic;
    desc.cpu_access = kGpuCpuWrite;
    // The batch's ring: written by discard and no-overwrite maps only.
    desc.streamed = true;
  } else {
    desc.usage = GpuUsage::kDefault;
    desc.cpu_access = 0;
  }
  GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(desc, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
  return true;
}

void DeviceVertexBuffer::Update(const void* data, uint32_t bytes) {
  if (!buffer || !GR_D3D_Context || !data) return;
  GpuBox box;
  box.right = std::min(bytes, size);
  if (box.right == 0) return;
  GR_D3D_Context->UpdateSubresource(*buffer, &box, data);
}

// ---- Input layouts -------------------------------------------------------------------

InputLayoutCache* GR_InputLayoutCache_Create() {
  return new InputLayoutCache();
}

void GR_InputLayoutCache_Clear(InputLayoutCache* cache) {
  if (!cache) return;
  cache->entries.clear();
  cache->lastHit = -1;
}

void GR_InputLayoutCache_Destroy(InputLayoutCache* cache) {
  delete cache;
}

std::shared_ptr<GpuInputLayout> GR_VertexBuilder_GetInputLayout(int format, InputLayoutCache* cache,
                                                                const ShaderInputUsage* inputs,
                                                                int inputCount,
                                                                const GpuVertexShader* shader) {
  if (!cache || !inputs || inputCount <= 0 || !shader || !GR_D3D_Device) return nullptr;
  if (cache->lastHit >= 0 && size_t(cache->lastHit) < cache->entries.size() &&
      cache->entries[size_t(cache->lastHit)].format == format)
    return cache->entries[size_t(cache->lastHit)].layout;
  for (size_t i = 0; i < cache->entries.size(); ++i) {
    if (cache->entries[i].format == format) {
      cache->lastHit = int(i);
      return cache->entries[i].layout;
    }
  }
  std::vector<GpuVertexElement> elements;
  if (format & kVertexFormatIdBit) {
    VertexFormatInfo info;
    if (g_VertexFormatLookup && g_VertexFormatLookup(format, &info)) {
      for (int i = 0; i < inputCount; ++i)
        for (int k = 0; k < info.count; ++k) {
          const VertexFormatElement& fe = info.elements[k];
          if (fe.usage != inputs[i].usage || fe.usageIndex != inputs[i].usageIndex) continue;
          GpuVertexElement e;
          e.semantic = GR_VertexBuilder_SemanticName(fe.usage);
          e.semantic_index = fe.usageIndex;
          e.format = FormatOfElementType(fe.type);
          e.byte_offset = fe.offset;
          elements.push_back(e);
          break;
        }
    }
  } else if (const BuiltinLayout* l = FindBuiltinLayout(format)) {
    BuiltinElements(*l, inputs, inputCount, &elements);
  }
  std::shared_ptr<GpuInputLayout> layout;
  if (!elements.empty()) {
    GpuResult r =
        GR_D3D_Device->CreateInputLayout(elements.data(), int(elements.size()), *shader, &layout);
    if (GpuFailed(r)) {
      layout.reset();
      DebugConsole->Output(
          "Could not generate input layout (is there a mismatch between your shader and vertex "
          "format?)\n");
    }
  }
  cache->entries.push_back({format, layout});
  cache->lastHit = int(cache->entries.size() - 1);
  return layout;
}

// ---- Reserving and flushing ----------------------------------------------------------

namespace {

// The whole way of an allocation: a new batch (flushing the one before) where the request
// does not continue it, and a larger block where it does not fit.
// Whether a request of n vertices continues the open batch: same primitive, texture and
// format, no state changed since, and room for them in the batch's count.
[[gnu::always_inline]] inline bool ContinuesBatch(int kind, D3DTexture* texture, int format,
                                                  int n) {
  return g_Batch.kind == kind && g_Batch.texture == texture && g_Batch.format == format &&
         g_States.anyDirty() == 0 && g_Batch.closed == 0 &&
         int64_t(g_Batch.count) + n <= g_Batch.capacityVertices;
}

[[gnu::noinline]] void* AllocAnyWay(int kind, D3DTexture* texture, int format, int n) {
  bool append = ContinuesBatch(kind, texture, format, n);
  uint64_t neededVertices;
  if (append) {
    neededVertices = uint64_t(g_Batch.count) + uint64_t(n);
  } else {
    const int64_t before = g_Batch.count;
    GR_VertexBuilder_Flush();
    g_Batch.kind = kind;
    g_Batch.texture = texture;
    g_Batch.format = format;
    g_Batch.stride = std::max(GR_VertexBuilder_StrideOf(format), 1);
    g_Batch.closed =
        (kind == kPrimLineStrip || kind == kPrimTriangleStrip || kind == kPrimTriangleFan) ? 1 : 0;
    g_Batch.count = 0;
    g_Batch.quadVertices = 0;
    // A batch that overflowed its block prepares for as much again next time.
    bool grow = before + n > g_Batch.capacityVertices && before + n <= kMaxBatchVertices;
    neededVertices = grow ? uint64_t(before + n) : uint64_t(n);
  }
  GrowBlock(neededVertices * uint64_t(g_Batch.stride));
  uint8_t* p = g_Batch.block + size_t(g_Batch.stride) * size_t(g_Batch.count);
  g_Batch.count += n;
  return p;
}

}  // namespace

void* GR_VertexBuilder_Alloc(int kind, D3DTexture* texture, int format, int n) {
  ++g_BatchStats.allocationsThisFrame;
  if (n < 0) n = 0;
  // Most requests continue the batch within its block: they take the next vertices without
  // the full way's set-up (which would save and restore registers for every quad).
  const int64_t count = int64_t(g_Batch.count) + n;
  if (ContinuesBatch(kind, texture, format, n) &&
      uint64_t(count) * uint64_t(g_Batch.stride) <= g_Batch.capacityBytes) {
    uint8_t* p = g_Batch.block + size_t(g_Batch.stride) * size_t(g_Batch.count);
    g_Batch.count = int32_t(count);
    return p;
  }
  return AllocAnyWay(kind, texture, format, n);
}

void* GR_VertexBuilder_AllocQuad(D3DTexture* texture) {
  void* p = GR_VertexBuilder_Alloc(kPrimTriangleList, texture, 24, 6);
  // Known only while every vertex before came from here too.
  if (g_Batch.quadVertices == g_Batch.count - 6) g_Batch.quadVertices = g_Batch.count;
  return p;
}

void GR_VertexBuilder_ReturnVertices(int n) {
  if (n <= 0) return;
  g_Batch.count = std::max(0, g_Batch.count - n);
  g_Batch.quadVertices = std::min(g_Batch.quadVertices, g_Batch.count);
}

void GR_VertexBuilder_ForgetTexture(D3DTexture* texture) {
  if (texture && g_Batch.texture == texture) g_Batch.texture = nullptr;
}

namespace {

// True when every one of the `count` 24-byte vertices carries the colour opaque white.
bool AllOpaqueWhite24(const uint8_t* block, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t colour;
    std::memcpy(&colour, block + size_t(i) * 24 + 8, 4);
    if (colour != 0xFFFFFFFFu) return false;
  }
  return true;
}

}  // namespace

void GR_VertexBuilder_Flush() {
  if (g_Batch.kind == -1) {
    g_States.Flush();
    return;
  }
  g_BatchStats.largestBatch = std::max(g_BatchStats.largestBatch, g_Batch.count);
  int drawKind = g_Batch.kind;
  int64_t n = g_Batch.count;
  if (drawKind == kPrimTriangleFan) {
    drawKind = kPrimTriangleList;
    n = g_Batch.count >= 3 ? int64_t(g_Batch.count - 2) * 3 : 0;
  }
  const uint32_t stride = uint32_t(g_Batch.stride);
  // Quads go as four corners a quad, indexed: the same triangles from the same vertices,
  // unless a game shader tells its vertices apart by their number.
  const bool quadsAlone = g_Batch.count > 0 && g_Batch.quadVertices == g_Batch.count &&
                          g_Batch.count % 6 == 0 && g_Batch.count / 6 <= kMaxIndexedQuads;
  const QuadOrder quads =
      g_Batch.kind != kPrimTriangleList || !g_QuadIndices || GR_Shader_AppliedReadsVertexId()
          ? kNotQuads
      : quadsAlone ? kQuadsClosing
                   : BatchQuadOrder(g_Batch.block, g_Batch.count, stride);
  const int64_t written = quads != kNotQuads ? n / 6 * 4 : n;
  const uint64_t bytes64 = uint64_t(written) * stride;
  if (n <= 0 || !GR_D3D_Device || !GR_D3D_Context || bytes64 > 0xFFFFFFFFu) {
    EmptyBatch();
    g_States.Flush();
    return;
  }
  const uint32_t bytes = uint32_t(bytes64);
  uint32_t offset = 0;
  DeviceVertexBuffer* vb = ChooseRingBuffer(bytes, &offset);
  GpuMapped mapped;
  bool drawn = false;
  // Only the bytes this flush writes are mapped; nothing queued is waited for.
  if (vb &&
      !GpuFailed(GR_D3D_Context->MapRange(
          *vb->buffer, offset == 0 ? GpuMapMode::kWriteDiscard : GpuMapMode::kWriteNoOverwrite,
          offset, bytes, &mapped)) &&
      mapped.data) {
    vb->lastUsedFrame = g_Ring.frameStamp;
    uint8_t* dst = static_cast<uint8_t*>(mapped.data);
    if (quads != kNotQuads) {
      WriteQuadCorners(dst, g_Batch.block, g_Batch.count, stride, quads);
    } else if (g_Batch.kind == kPrimTriangleFan) {
      for (int i = 1; i + 1 < g_Batch.count; ++i) {
        std::memcpy(dst, g_Batch.block, stride);
        std::memcpy(dst + stride, g_Batch.block + size_t(i) * stride, size_t(stride) * 2);
        dst += size_t(stride) * 3;
      }
    } else {
      std::memcpy(dst, g_Batch.block, bytes);
    }
    GR_D3D_Context->Unmap(*vb->buffer);
    if (g_BatchTextureStage >= 0) GR_D3D_SetTexture(g_BatchTextureStage, g_Batch.texture);
    DrawWith(drawKind, int(n), offset, g_Batch.format, vb->buffer, quads,
             WhiteVertices::kLookAtBatch);
    vb->writeOffset = offset + bytes;
    g_BatchStats.verticesThisFrame += n;
    ++g_BatchStats.drawCallsThisFrame;
    drawn = true;
  }
  // A buffer that cannot be written skips this batch's draw.
  if (!drawn) ++g_BatchStats.mapFailures;
  EmptyBatch();
  g_States.Flush();
}

int GR_VertexBuilder_GetMaxVertices() {
  return kMaxBatchVertices;
}

int GR_VertexBuilder_GetMinBufferSize() {
  return int(kMinRingBufferSize);
}

void GR_VertexBuilder_NewFrame() {
  ++g_Ring.frameStamp;
  EmptyBatch();
  g_Batch.texture = nullptr;
  g_BatchStats.maxVerticesPerFrame =
      std::max(g_BatchStats.maxVerticesPerFrame, g_BatchStats.verticesThisFrame);
  g_BatchStats.verticesThisFrame = 0;
}

void GR_VertexBuilder_ResetFrameCounters() {
  g_BatchStats.allocationsThisFrame = 0;
  g_BatchStats.drawCallsThisFrame = 0;
}

// ---- Drawing -------------------------------------------------------------------------

void GR_VertexBuilder_DrawVertexBuffer(int kind, int vertexCount, uint32_t byteOffset, int format,
                                       D3DTexture* texture, DeviceVertexBuffer* vb) {
  if (!vb) return;
  GR_VertexBuilder_Flush();
  if (g_BatchTextureStage >= 0) GR_D3D_SetTexture(g_BatchTextureStage, texture);
  GR_VertexBuilder_DrawBuffer(kind, vertexCount, byteOffset, format, vb->buffer);
  ++g_BatchStats.drawCallsThisFrame;
}

void GR_VertexBuilder_DrawBuffer(int kind, int count, uint32_t offset, int format,
                                 const std::shared_ptr<GpuBuffer>& buffer) {
  DrawWith(kind, count, offset, format, buffer, kNotQuads);
}

bool GR_VertexBuilder_MakeQuadBuffer(const void* vertices, int count, int format,
                                     DeviceQuadBuffer* out) {
  out->vertices.buffer.reset();
  out->order = kNotQuads;
  out->opaqueWhite = false;
  out->vertexCount = 0;
  if (!GR_D3D_Device || !vertices) return false;
  const int32_t stride = GR_VertexBuilder_StrideOf(format);
  if (stride <= 0) return false;
  const auto* block = static_cast<const uint8_t*>(vertices);
  const QuadOrder order = BatchQuadOrder(block, count, uint32_t(stride));
  if (order == kNotQuads) return false;
  std::vector<uint8_t> corners(size_t(count) / 6 * 4 * size_t(stride));
  WriteQuadCorners(corners.data(), block, count, uint32_t(stride), order);
  DeviceVertexBuffer& vb = out->vertices;
  vb.vertexFormat = format;
  vb.stride = stride;
  vb.options = 0;
  vb.size = uint32_t(corners.size());
  GpuBufferDesc desc;
  desc.byte_width = vb.size;
  desc.usage = GpuUsage::kDefault;
  desc.bind_flags = kGpuBindVertexBuffer;
  // Made with its bytes, so that no update of the buffer in place waits on queued drawing.
  if (GpuFailed(GR_D3D_Device->CreateBuffer(desc, corners.data(), &vb.buffer)) || !vb.buffer) {
    vb.buffer.reset();
    return false;
  }
  out->order = order;
  out->vertexCount = count;
  out->opaqueWhite = format == 24 && AllOpaqueWhite24(block, count);
  return true;
}

bool GR_VertexBuilder_DrawQuadBuffer(const DeviceQuadBuffer& quads, D3DTexture* texture) {
  if (!quads.vertices.buffer || quads.order == kNotQuads || !g_QuadIndices ||
      GR_Shader_AppliedReadsVertexId())
    return false;
  GR_VertexBuilder_Flush();
  if (g_BatchTextureStage >= 0) GR_D3D_SetTexture(g_BatchTextureStage, texture);
  DrawWith(kPrimTriangleList, quads.vertexCount, 0, quads.vertices.vertexFormat,
           quads.vertices.buffer, QuadOrder(quads.order),
           quads.opaqueWhite ? WhiteVertices::kYes : WhiteVertices::kNo);
  g_BatchStats.verticesThisFrame += quads.vertexCount;
  ++g_BatchStats.drawCallsThisFrame;
  return true;
}

namespace {

// `count` vertices from byte `offset` of the buffer; with a quad order the buffer holds
// count / 6 quads of four corners each, drawn through that order's quad indices.
void DrawWith(int kind, int count, uint32_t offset, int format,
              const std::shared_ptr<GpuBuffer>& buffer, QuadOrder quadOrder, WhiteVertices white) {
  if (!GR_D3D_Context || !buffer) return;
  const int32_t stride = GR_VertexBuilder_StrideOf(format);
  std::shared_ptr<GpuInputLayout> layout;
  std::shared_ptr<GpuVertexShader> vs;
  std::shared_ptr<GpuPixelShader> ps;
  bool builtin = true;
  GameShaderDraw game = GR_Shader_PrepareDraw(format, &layout, &vs, &ps);
  if (game == GameShaderDraw::kReady) {
    builtin = false;
  } else {
    int pair = 2;
    if (game == GameShaderDraw::kNotCompiled) {
      layout = g_Layout36Flat;
    } else if (!(format & kVertexFormatIdBit)) {
      switch (format) {
        case 16:
          layout = g_Layout16;
          break;
        case 24:
          layout = g_Layout24;
          pair = 3;
          break;
        case 36:
          layout = g_Layout36;
          pair = g_StateLighting ? 1 : 0;
          break;
        default:
          layout = g_Layout36Flat;
          break;
      }
    } else {
      VertexFormatInfo info;
      uint32_t mask =
          g_VertexFormatLookup && g_VertexFormatLookup(format, &info) ? info.usageMask : 0;
      if (mask == 6 || mask == 22 || mask == 30) {
        pair = mask == 6 ? 2 : mask == 22 ? 3 : (g_StateLighting ? 1 : 0);
        layout =
            GR_VertexBuilder_GetInputLayout(format, &g_PairCaches[pair], kPairInputs[pair].list,
                                            kPairInputs[pair].count, g_BatchPairs[pair].vs.get());
      } else {
        layout = g_Layout36Flat;
      }
    }
    vs = g_BatchPairs[pair].vs;
    const bool allWhite =
        pair == 3 && format == 24 &&
        (white == WhiteVertices::kYes ||
         (white == WhiteVertices::kLookAtBatch && AllOpaqueWhite24(g_Batch.block, g_Batch.count)));
    ps = BuiltinPixelShader(pair, allWhite);
  }
  if (!layout || !vs || !ps) {
    DebugConsole->Output("Draw failed due to invalid input layout\n");
    return;
  }
  uint32_t strides[1] = {uint32_t(std::max(stride, 1))};
  // A whole number of vertices in goes as the first vertex, which leaves the buffer's
  // binding (and the attribute set-up) as the previous draw from it had it.
  const uint32_t first = offset % strides[0] == 0 ? offset / strides[0] : 0;
  uint32_t offsets[1] = {offset % strides[0] == 0 ? 0u : offset};
  GR_D3D_Context->SetVertexBuffers(0, 1, &buffer, strides, offsets);
  GR_D3D_Context->SetPrimitiveTopology(TopologyOf(kind));
  GR_D3D_Context->SetInputLayout(layout);
  GR_D3D_Context->SetVertexShader(vs);
  GR_D3D_Context->SetPixelShader(ps);
  StateManager_Apply(builtin);
  if (!builtin)
    StateManager_MarkDirty(kSG_Matrices | kSG_PixelConstants | kSG_MaterialConstants |
                           kSG_LightConstants);
  GpuResult r;
  if (quadOrder != kNotQuads) {
    GR_D3D_Context->SetIndexBuffer(g_QuadIndices, GpuIndexFormat::kUint16, 0);
    const uint32_t run = quadOrder == kQuadsClosing ? 0u : uint32_t(kMaxIndexedQuads) * 6u;
    r = GR_D3D_Context->DrawIndexed(uint32_t(count), run, int32_t(first));
  } else {
    r = GR_D3D_Context->Draw(uint32_t(count), first);
  }
  if (GpuFailed(r) && r != GpuResult::kDeviceRemoved && r != GpuResult::kDeviceReset)
    DebugConsole->Output("Draw failed: %s\n", GR_D3D_Device->last_error().c_str());
}

}  // namespace

bool GR_VertexBuilder_CanDrawDirect(int kind) {
  return kind != kPrimTriangleFan;
}

bool GR_VertexBuilder_CanDrawWithoutShader(uint32_t mask) {
  return (mask & 6) == 6;
}

// ---- Device objects ------------------------------------------------------------------

void GR_VertexBuilder_CreateDeviceObjects() {
  GR_VertexBuilder_ReleaseDeviceObjects();
  if (!GR_D3D_Device) return;
  CreateBuiltinPair(0, kGlsl_pair0_vs, kGlsl_textured_ps);
  CreateBuiltinPair(1, kGlsl_pair1_vs, kGlsl_textured_ps);
  CreateBuiltinPair(2, kGlsl_pair2_vs, kGlsl_flat_ps);
  CreateBuiltinPair(3, kGlsl_pair3_vs, kGlsl_textured_ps);
  g_Layout16 = MakeBuiltinLayout(16, g_BatchPairs[2].vs.get(), kPairInputs[2]);
  g_Layout24 = MakeBuiltinLayout(24, g_BatchPairs[3].vs.get(), kPairInputs[3]);
  g_Layout36 = MakeBuiltinLayout(36, g_BatchPairs[0].vs.get(), kPairInputs[0]);
  g_Layout36Flat = MakeBuiltinLayout(36, g_BatchPairs[2].vs.get(), kPairInputs[2]);
  CreatePixelVariants();
  CreateQuadIndices();
}

void GR_VertexBuilder_ReleaseDeviceObjects() {
  ReleaseRing();
  g_BatchStats = VertexBatchStats();
  g_Layout16.reset();
  g_Layout24.reset();
  g_Layout36.reset();
  g_Layout36Flat.reset();
  for (auto& p : g_BatchPairs) p = BuiltinPair();
  for (auto& kind : g_PixelVariants)
    for (auto& ps : kind) ps.reset();
  g_QuadIndices.reset();
  for (auto& c : g_PairCaches) GR_InputLayoutCache_Clear(&c);
}

// ---- Clearing ------------------------------------------------------------------------

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
  if (!GR_D3D_Device || !GR_D3D_Context || (flags & 3) == 0) return;
  const RenderTargetLevel& level = g_RenderTargetLevels[std::max(g_RenderTargetLevel, 0)];
  std::vector<D3DTexture*> targets;
  std::vector<std::shared_ptr<GpuRenderTargetView>> views;
  int width = 0, height = 0;
  for (D3DTexture* t : level.colour) {
    if (!t) continue;
    GR_D3D_EnsureTexture(t, false, -1);
    if (!t->device || !t->device->target) continue;
    if (views.empty()) {
      width = t->width;
      height = t->height;
    }
    targets.push_back(t);
    views.push_back(t->device->target);
  }
  std::shared_ptr<GpuDepthStencilView> depthView;
  if (level.depth && level.depth->device) depthView = level.depth->device->depthView;
  if (views.empty()) {
    if (g_BackBufferView) views.push_back(g_BackBufferView);
    width = g_BackBufferWidth;
    height = g_BackBufferHeight;
    depthView.reset();
  }
  const bool whole = g_DeviceViewport.x == 0 && g_DeviceViewport.y == 0 &&
                     g_DeviceViewport.width == width && g_DeviceViewport.height == height;
  if (whole) {
    StateManager_SaveDescription();
    StateManager_SetRenderState(kRS_ColourWriteEnable, 15);
    if (flags & 1) {
      const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                             float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
      for (auto& v : views) GR_D3D_Context->ClearRenderTargetView(*v, rgba);
    }
    if ((flags & 2) && depthView)
      GR_D3D_Context->ClearDepthStencilView(*depthView, kGpuClearDepth | kGpuClearStencil, 1.0f, 0);
    StateManager_RestoreDescription();
    return;
  }

  // Part of the target: a quad over the viewport.
  Matrix44 saved[3], identity;
  GR_D3D_GetMatrix(kMatrixWorld, saved[0]);
  GR_D3D_GetMatrix(kMatrixView, saved[1]);
  GR_D3D_GetMatrix(kMatrixProjection, saved[2]);
  Matrix_SetIdentity(identity);
  GR_D3D_SetMatrix(kMatrixWorld, identity);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetMatrix(kMatrixView, identity);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetMatrix(kMatrixProjection, identity);
  GR_MarkViewBoundsDirty();
  StateManager_SaveDescription();
  StateManager_SetRenderState(kRS_CullMode, 0);
  StateManager_SetRenderState(kRS_AlphaTestEnable, 0);
  StateManager_SetRenderState(kRS_AlphaBlendEnable, 0);
  StateManager_SetRenderState(kRS_ColourWriteEnable, (flags & 1) ? 15 : 0);
  if (flags & 2) {
    StateManager_SetRenderState(kRS_ZEnable, 1);
    StateManager_SetRenderState(kRS_ZFunc, 8);
    StateManager_SetRenderState(kRS_ZWriteEnable, 1);
  } else {
    StateManager_SetRenderState(kRS_ZEnable, 0);
  }
  const bool pushed = targets.size() > 1 && GR_D3D_PushRenderTargets();
  ShaderRecord* wanted = Shader_GetWanted();
  Shader_SetWanted(nullptr);
  if (Shader_Changed()) Shader_Apply();
  auto quad = [&] {
    struct V {
      float x, y, z;
      uint32_t c;
    };
    auto* v = static_cast<V*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 16, 4));
    v[0] = {-1, -1, depth, colour};
    v[1] = {-1, 1, depth, colour};
    v[2] = {1, -1, depth, colour};
    v[3] = {1, 1, depth, colour};
    GR_VertexBuilder_Flush();
  };
  if (targets.size() > 1) {
    for (D3DTexture* t : targets) {
      GR_D3D_SetRenderTarget(0, t);
      for (int s = 1; s < 4; ++s) GR_D3D_SetRenderTarget(s, nullptr);
      quad();
    }
  } else {
    quad();
  }
  if (pushed) GR_D3D_PopRenderTargets();
  GR_D3D_SetMatrix(kMatrixWorld, saved[0]);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetMatrix(kMatrixView, saved[1]);
  GR_MarkViewBoundsDirty();
  GR_D3D_SetMatrix(kMatrixProjection, saved[2]);
  GR_MarkViewBoundsDirty();
  StateManager_RestoreDescription();
  Shader_SetWanted(wanted);
  if (Shader_Changed()) Shader_Apply();
}

int GR_D3D_GetFogMode() {
  return 1;
}

const char* GR_VertexBuilder_BuiltinSource(int pair, bool pixel) {
  static const char* const vertex[4] = {kGlsl_pair0_vs, kGlsl_pair1_vs, kGlsl_pair2_vs,
                                        kGlsl_pair3_vs};
  if (pair < 0 || pair > 3) return nullptr;
  if (pixel) return pair == 2 ? kGlsl_flat_ps : kGlsl_textured_ps;
  return vertex[pair];
}
