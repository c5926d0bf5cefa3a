// Game shaders: the SHDR reader, device pairs with CPU copies of their constant buffers,
// uniform and sampler lookup, uniform stores, and the shader the vertex batch draws with.
#include "gfx/shaders.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/tags.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/matrices.h"
#include "gfx/matrix_builtins.h"
#include "gfx/shader_blob.h"
#include "gfx/shader_pairs.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "run/event_dispatch.h"
#include "run/runner_slots.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

namespace {

// ---- Blob reflection -------------------------------------------------------------------

struct BlobConstantBuffer {
  // An empty name is possible, since a name offset of 0 reads as no name.
  std::string name;
  uint32_t slot = 0, size = 0;
};
struct BlobVariable {
  std::string name;
  // `buffer` is a position in the constant-buffer list of the same blob, not a device slot.
  // `offset` and `size` are bytes inside that buffer.
  uint32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};
struct BlobSampler {
  std::string name;
  uint32_t bindPoint = 0;
};
struct BlobInput {
  std::string semantic;
  uint32_t index = 0;
};
// Holds copies of everything taken from a blob, so a pair can make its device shaders again
// without going back to the game image.
struct BlobReflection {
  std::vector<BlobConstantBuffer> constantBuffers;
  std::vector<BlobVariable> variables;
  std::vector<BlobSampler> samplers;
  std::vector<BlobInput> inputs;
  std::vector<uint8_t> bytecode;
};

// Reads a blob whose offsets may reach `span` bytes from its start. Every list, name and
// the bytecode must lie inside; a variable must lie inside its constant buffer.
bool ReadBlob(const uint8_t* blob, uint32_t span, BlobReflection* out, std::string* why) {
  using namespace shader_blob;
  *out = BlobReflection();
  // The header is checked first because each read through `word` below lies inside these 52 bytes.
  if (!blob || span < kHeaderSize) {
    *why = "the shader blob's header runs past the end of the file";
    return false;
  }
  auto word = [blob](uint32_t at) { return LoadU32(blob + at); };
  // The product is taken in 64 bits: 0x10000000 variable entries of 32 bytes would wrap to 0 in 32
  // bits and seem to fit. Testing the offset first keeps `span - offset` from going below zero.
  auto fits = [span](uint32_t offset, uint64_t count, uint32_t entry) {
    return offset <= span && count * entry <= uint64_t(span - offset);
  };
  // Offset 0 gives an empty name and succeeds. Otherwise the terminator must be found inside the
  // span, since the assign below reads up to it without a limit.
  auto name = [&](uint32_t offset, std::string* s) {
    if (offset == 0) {
      s->clear();
      return true;
    }
    if (offset >= span) return false;
    const void* end = std::memchr(blob + offset, 0, span - offset);
    if (!end) return false;
    s->assign(reinterpret_cast<const char*>(blob + offset));
    return true;
  };
  const uint32_t cbCount = word(4), varCount = word(8), samplerCount = word(12);
  const uint32_t inputCount = word(20), codeSize = word(24);
  const uint32_t cbList = word(28), varList = word(32), samplerList = word(36);
  const uint32_t inputList = word(44), code = word(48);
  // A list's offset is tested only when its count is not zero, so an empty list may carry any
  // offset.
  if ((cbCount && !fits(cbList, cbCount, kConstantBufferEntry)) ||
      (varCount && !fits(varList, varCount, kVariableEntry)) ||
      (samplerCount && !fits(samplerList, samplerCount, kSamplerEntry)) ||
      (inputCount && !fits(inputList, inputCount, kInputEntry))) {
    *why = "a list of the shader blob runs past the end of the file";
    return false;
  }
  // Code is required, so offset 0, which means none elsewhere in the blob, is refused here.
  if (!fits(code, codeSize, 1) || code == 0) {
    *why = "the shader blob's code runs past the end of the file";
    return false;
  }
  for (uint32_t i = 0; i < cbCount; ++i) {
    const uint8_t* e = blob + cbList + i * kConstantBufferEntry;
    BlobConstantBuffer cb;
    if (!name(LoadU32(e), &cb.name)) {
      *why = "a constant-buffer name lies outside the file";
      return false;
    }
    cb.slot = LoadU32(e + 4);
    cb.size = LoadU32(e + 16);
    // The slot must be one the device can bind, and the size may be at most 65536 bytes, which
    // also bounds the CPU copy that GR_Shader_CreatePair allocates from it.
    if (cb.slot >= uint32_t(kGpuMaxConstantSlots) || cb.size > (1u << 16)) {
      *why = "constant buffer \"" + cb.name + "\" has a slot or size this device cannot bind";
      return false;
    }
    out->constantBuffers.push_back(cb);
  }
  for (uint32_t i = 0; i < varCount; ++i) {
    const uint8_t* e = blob + varList + i * kVariableEntry;
    BlobVariable v;
    if (!name(LoadU32(e), &v.name)) {
      *why = "a variable name lies outside the file";
      return false;
    }
    v.buffer = LoadU32(e + 4);
    v.offset = LoadU32(e + 8);
    v.size = LoadU32(e + 12);
    v.type = LoadU32(e + 16);
    v.columns = LoadU32(e + 20);
    v.rows = LoadU32(e + 24);
    v.elements = LoadU32(e + 28);
    // The sum is taken in 64 bits so that a huge offset cannot wrap. Offset 60 with size 8 ends at
    // 68 and is refused in a 64-byte buffer. A variable naming a buffer past the list passes here
    // and is left out later by BuildPairTables.
    if (v.buffer < cbCount && uint64_t(v.offset) + v.size > out->constantBuffers[v.buffer].size) {
      *why = "variable \"" + v.name + "\" runs past the end of its constant buffer";
      return false;
    }
    out->variables.push_back(v);
  }
  for (uint32_t i = 0; i < samplerCount; ++i) {
    const uint8_t* e = blob + samplerList + i * kSamplerEntry;
    BlobSampler s;
    if (!name(LoadU32(e), &s.name)) {
      *why = "a sampler name lies outside the file";
      return false;
    }
    s.bindPoint = LoadU32(e + 4);
    // The bind point later serves as a texture stage number, so it has to be a stage that exists.
    if (s.bindPoint >= uint32_t(kGpuMaxTextureStages)) {
      *why = "sampler \"" + s.name + "\" is bound beyond the 8 texture stages";
      return false;
    }
    out->samplers.push_back(s);
  }
  for (uint32_t i = 0; i < inputCount; ++i) {
    const uint8_t* e = blob + inputList + i * kInputEntry;
    BlobInput in;
    if (!name(LoadU32(e), &in.semantic)) {
      *why = "an input's semantic name lies outside the file";
      return false;
    }
    in.index = LoadU32(e + 4);
    out->inputs.push_back(in);
  }
  out->bytecode.assign(blob + code, blob + code + codeSize);
  return true;
}

// Turns a semantic name into its usage code, which is its place in the table plus one: POSITION is
// 1, COLOR is 2, FOG is 12. Reordering the table changes the codes. Case is ignored, and an
// unknown name gets 4, the code of TEXCOORD.
uint32_t UsageOfSemantic(const std::string& s) {
  static const char* const names[] = {"POSITION",    "COLOR",        "NORMAL",    "TEXCOORD",
                                      "BLENDWEIGHT", "BLENDINDICES", "PSIZE",     "TANGENT",
                                      "BINORMAL",    "TESSFACTOR",   "POSITIONT", "FOG"};
  for (uint32_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
    if (strcasecmp(s.c_str(), names[i]) == 0) return i + 1;
  return 4;
}

// ---- Pairs ----------------------------------------------------------------------------

struct PairConstantBuffer {
  // `size` is what the blob declares. The CPU copy can be larger, once it has grown to the linked
  // program's size and been rounded up to 16 bytes.
  uint32_t slot = 0, size = 0;
  // The slot the device reads the block from: the linked program's for the block's name
  // (the same as `slot` for blobs the writer made).
  uint32_t deviceSlot = 0;
  // 0 is the vertex stage and 1 the pixel stage, as for samplers and for a record's errorStage.
  uint8_t stage = 0;
  // Uniform stores land here first. The copy outlives the device buffer, so values survive a
  // release and a new creation.
  std::vector<uint8_t> cpu;
  std::shared_ptr<GpuBuffer> buffer;
  // Starts true so that the first commit uploads the block even if no uniform was ever stored.
  bool dirty = true;
};
struct PairSampler {
  std::string name;
  uint32_t bindPoint = 0;
  uint8_t stage = 0;
};
struct PairUniform {
  std::string name;
  // A position in the pair's merged constant-buffer list, where the pixel stage's buffers come
  // after the vertex stage's.
  int32_t buffer = 0;
  uint32_t offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};

// One linked vertex and pixel shader with all that is needed to feed them. `constantBuffers` holds
// the vertex blob's buffers first and the pixel blob's after them, in blob order;
// CreateDeviceShaders and BuildPairTables find names and indices by that order. The pair owns its
// layout cache through a raw pointer and destroys it.
struct D3DShaderPair {
  std::shared_ptr<GpuVertexShader> vs;
  std::shared_ptr<GpuPixelShader> ps;
  BlobReflection vertex, pixel;
  std::vector<PairConstantBuffer> constantBuffers;
  std::vector<PairSampler> samplers;
  std::vector<PairUniform> uniforms;
  std::vector<ShaderInputUsage> inputs;
  InputLayoutCache* layouts = GR_InputLayoutCache_Create();
  ~D3DShaderPair() { GR_InputLayoutCache_Destroy(layouts); }
};

// Owns the records; a record's index is its position here.
std::vector<ShaderRecord*> g_Shaders;
// A record's `pair` is a position in this list, so pairs are appended and dropped all together,
// never removed singly.
std::vector<std::unique_ptr<D3DShaderPair>> g_Pairs;
// The wanted shader is what was asked for, the applied one is what draws and receives uniforms.
// Shader_Apply copies the first to the second, and g_Changed says that this is still due.
ShaderRecord* g_Applied = nullptr;
ShaderRecord* g_Wanted = nullptr;
bool g_Changed = false;

// The shader whose error is being raised, for the error heading.
const ShaderRecord* g_Raising = nullptr;

// Answers null for an index out of range, which covers the -1 of a record that did not compile.
D3DShaderPair* PairOf(int32_t index) {
  return index >= 0 && size_t(index) < g_Pairs.size() ? g_Pairs[size_t(index)].get() : nullptr;
}

void LogShaderFailure(const char* what) {
  DebugConsole->Output("%s", what);
  if (GR_D3D_Device)
    DebugConsole->Output(": %s\n", GR_D3D_Device->last_error().c_str());
  else
    DebugConsole->Output("\n");
}

// Creates the device shaders from the kept bytecode; 0, -1 (vertex) or -2 (pixel).
int CreateDeviceShaders(D3DShaderPair* p) {
  // Without a device this gives the same answer as a vertex failure, so the record gets the vertex
  // stage's message.
  if (!GR_D3D_Device) return -1;
  std::vector<GpuShaderInput> inputs;
  // The entries point into the names held by p->vertex.inputs, which stays unchanged while the
  // device reads them.
  for (const auto& in : p->vertex.inputs) inputs.push_back({in.semantic.c_str(), in.index});
  GpuResult r =
      GR_D3D_Device->CreateVertexShader(p->vertex.bytecode.data(), p->vertex.bytecode.size(),
                                        inputs.data(), int(inputs.size()), &p->vs);
  if (GpuFailed(r) || !p->vs) {
    LogShaderFailure("Vertex shader not compatible with this device");
    p->vs.reset();
    return -1;
  }
  r = GR_D3D_Device->CreatePixelShader(p->pixel.bytecode.data(), p->pixel.bytecode.size(), &p->ps);
  if (GpuFailed(r) || !p->ps) {
    LogShaderFailure("Pixel shader not compatible with this device");
    // Both shaders are dropped together on a failure, so a pair is either complete or refused by
    // GR_Shader_PrepareDraw.
    p->vs.reset();
    p->ps.reset();
    return -2;
  }
  // The pair must link; a failure is the pixel stage's (the stages disagree).
  GpuProgramReflection linked;
  if (GpuFailed(GR_D3D_Device->ReflectProgram(*p->vs, *p->ps, &linked))) {
    LogShaderFailure("Pixel shader not compatible with this device");
    p->vs.reset();
    p->ps.reset();
    return -2;
  }
  // Each buffer goes where the linked program reads its block, and holds at least what
  // the program declares, whatever the blob's lists say.
  const size_t vertexBuffers = p->vertex.constantBuffers.size();
  for (size_t i = 0; i < p->constantBuffers.size(); ++i) {
    PairConstantBuffer& cb = p->constantBuffers[i];
    // With two vertex buffers, i = 2 is the pixel blob's first buffer.
    const std::string& name = i < vertexBuffers ? p->vertex.constantBuffers[i].name
                                                : p->pixel.constantBuffers[i - vertexBuffers].name;
    // The blob's own slot stands when the linked program does not list the block.
    cb.deviceSlot = cb.slot;
    for (const auto& info : linked.constant_buffers) {
      // The stage is compared as well as the name, because both stages may declare a block of the
      // same name in different slots.
      if (uint8_t(info.stage) != cb.stage || info.name != name) continue;
      cb.deviceSlot = info.slot;
      // The copy grows and does not shrink, so values already stored are kept and the new bytes
      // are zero.
      if (info.size > cb.cpu.size()) cb.cpu.resize(info.size, 0);
    }
  }
  return 0;
}

// Steps 4 to 7 of pair creation: device buffers, samplers, uniforms, inputs.
void BuildPairTables(D3DShaderPair* p) {
  for (auto& cb : p->constantBuffers) {
    cb.buffer.reset();
    if (GR_D3D_Device && !cb.cpu.empty()) {
      GpuBufferDesc desc;
      // Rounds up to a whole 16-byte register: 20 bytes become 32. The CPU copy is brought to the
      // same width because a commit hands over its start with no length, and the whole buffer is
      // filled from it.
      desc.byte_width = uint32_t((cb.cpu.size() + 15) / 16 * 16);
      desc.usage = GpuUsage::kDefault;
      desc.bind_flags = kGpuBindConstantBuffer;
      cb.cpu.resize(desc.byte_width, 0);
      GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(desc, nullptr, &cb.buffer),
                   "GR_D3D_Device->CreateBuffer");
    }
    // A new device buffer holds nothing yet. Marking it makes the next commit fill it from the CPU
    // copy, which brings earlier uniform values back after the device was recreated.
    cb.dirty = true;
  }
  p->samplers.clear();
  // Lookups take the first match, so a name used in both stages resolves to the vertex sampler.
  for (const auto& s : p->vertex.samplers) p->samplers.push_back({s.name, s.bindPoint, 0});
  for (const auto& s : p->pixel.samplers) p->samplers.push_back({s.name, s.bindPoint, 1});
  p->uniforms.clear();
  const uint32_t vertexBuffers = uint32_t(p->vertex.constantBuffers.size());
  auto add = [p](const BlobVariable& v, uint32_t base) {
    uint32_t buffer = v.buffer + base;
    if (v.buffer >= (base ? p->pixel.constantBuffers.size() : p->vertex.constantBuffers.size()) ||
        buffer >= p->constantBuffers.size())
      return;
    p->uniforms.push_back(
        {v.name, int32_t(buffer), v.offset, v.size, v.type, v.columns, v.rows, v.elements});
  };
  // A uniform's handle is its position in this list. The same blobs are walked in the same order
  // each time, so handles given out before a release are valid again after the tables are rebuilt.
  for (const auto& v : p->vertex.variables) add(v, 0);
  for (const auto& v : p->pixel.variables) add(v, vertexBuffers);
  p->inputs.clear();
  for (const auto& in : p->vertex.inputs)
    p->inputs.push_back({UsageOfSemantic(in.semantic), in.index});
}

// Frees the error text and the attribute array, which the record owns. The name, the attribute
// names and the data blocks point into the game image and are left alone.
void DeleteRecord(ShaderRecord* r) {
  if (!r) return;
  MemoryManager_Free(r->errorText);
  delete[] r->attributes;
  delete r;
}

char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* c = static_cast<char*>(KV_ALLOC(n + 1));
  std::memcpy(c, text, n + 1);
  return c;
}

// The old text is freed before the new one is copied, so `text` must not be the record's own
// errorText.
void SetError(ShaderRecord* r, const char* text, uint8_t stage) {
  MemoryManager_Free(r->errorText);
  r->errorText = CopyText(text);
  r->errorStage = stage;
}

// Answers true just while RaiseCompileError is raising, and then gives the shader's name and
// whether the error is the pixel stage's. Without a raise in progress the outputs are left
// untouched.
bool CurrentlyRaising(const char** name, bool* fragment) {
  if (!g_Raising) return false;
  *name = g_Raising->name ? g_Raising->name : "";
  *fragment = g_Raising->errorStage == 1;
  return true;
}

// Raises the shader's error text as a compile error: the heading names the shader and
// its stage.
[[noreturn]] void RaiseCompileError(const ShaderRecord* r) {
  struct Context {
    int32_t savedEvent = CurrentEventType;
    explicit Context(const ShaderRecord* r) {
      g_Raising = r;
      CurrentEventType = -1;
    }
    // A destructor does the restoring because the raise does not return; both globals are put back
    // when the error unwinds this scope.
    ~Context() {
      g_Raising = nullptr;
      CurrentEventType = savedEvent;
    }
  } context(r);
  VM_ThrowErrorText(r->errorText);
}

// Uniform handles mean something only within one pair, and here that is the applied shader's. A
// handle looked up on another shader would address whatever stands at that position in this one.
bool StoreOnApplied(int32_t handle, const void* data, uint32_t bytes) {
  if (handle < 0 || !g_Applied || g_Applied->pair < 0) return false;
  D3DShaderPair* p = PairOf(g_Applied->pair);
  if (!p || size_t(handle) >= p->uniforms.size()) return false;
  return GR_Shader_SetUniformData(g_Applied->pair, handle, data, bytes);
}

// Fails the load: no record of the chunk is kept, and the message names the shader by
// its position and, when its name could be read, by name.
bool ReportDamaged(uint32_t index, const char* name, const std::string& why) {
  std::string shown = name && *name ? " \"" + std::string(name) + "\"" : "";
  // Records read before the damaged one are dropped too, so a failed load leaves an empty list.
  Shader_FreeAll();
  GameData_ReportDamage("shader %u%s: %s", index, shown.c_str(), why.c_str());
  return false;
}

}  // namespace

// ---- The chunk -------------------------------------------------------------------------

void Shader_FreeAll() {
  // Both selections point at records about to be deleted, so they are cleared first, and no change
  // is left to apply.
  if (g_Applied || g_Wanted) {
    g_Applied = g_Wanted = nullptr;
    g_Changed = false;
  }
  for (ShaderRecord* r : g_Shaders) DeleteRecord(r);
  g_Shaders.clear();
  // The pairs belong to the records: kept, every later device would make them again.
  g_Pairs.clear();
}

int32_t Shader_GetCount() {
  return int32_t(g_Shaders.size());
}

// Reads the chunk's count and list of record offsets, which count from the start of the image and
// not of the chunk. Each record is checked in full before it is compiled. Damage to the data fails
// the whole load, while a shader that does not compile stays in the list with its error text.
bool Shader_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  Shader_FreeAll();
  if (length < 4) return ReportDamaged(0, "", "the chunk has no shader count");
  const uint32_t count = LoadU32(data);
  // The length is known to be at least 4 here, so the subtraction cannot wrap. A 12-byte chunk has
  // room for two offsets.
  if (uint64_t(count) * 4 > length - 4)
    return ReportDamaged(0, "", "the shader list runs past the chunk");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = LoadU32(data + 4 + i * 4);
    // An empty entry gets no record, so later shaders move down: if entry 1 of 3 is empty, entry 2
    // becomes shader 1. Damage reports use the entry number, not the shader index.
    if (at == 0) continue;
    // Eleven words are the fixed part: the name, the type, eight data offsets and the attribute
    // count.
    if (!image.Has(at, 11 * 4)) return ReportDamaged(i, "", "the record lies outside the file");
    const char* name = nullptr;
    if (!image.String(image.U32(at), &name))
      return ReportDamaged(i, "", "its name lies outside the file");
    auto* r = new ShaderRecord();
    r->name = name;
    const uint32_t typeWord = image.U32(at + 4);
    // The top bit tells whether an extension follows the attributes; the other 31 bits are the
    // type.
    r->type = int32_t(typeWord & 0x7FFFFFFF);
    bool ok = true;
    std::string why;
    for (int k = 0; k < 8 && ok; ++k) {
      uint32_t off = image.U32(at + 8 + uint32_t(k) * 4);
      // Only the start of a block can be checked here, as no length comes with it. The shader
      // blobs among them are checked in full further down.
      if (off >= image.length) {
        ok = false;
        why = "a data block lies outside the file";
      }
      r->data[k] = off ? image.data + off : nullptr;
    }
    uint32_t pos = at + 40;
    uint32_t n = ok ? image.U32(pos) : 0;
    pos += 4;
    if (ok && !image.Has(pos, uint64_t(n) * 4)) {
      ok = false;
      why = "the attribute list runs past the end of the file";
    }
    if (ok) {
      r->attributeCount = int32_t(n);
      r->attributes = new const char*[n ? n : 1];
      for (uint32_t a = 0; a < n && ok; ++a) {
        if (!image.String(image.U32(pos + a * 4), &r->attributes[a])) {
          ok = false;
          why = "an attribute name lies outside the file";
        }
      }
      pos += n * 4;
    }
    if (ok && (typeWord & 0x80000000u)) {
      if (!image.Has(pos, 4)) {
        ok = false;
        why = "the record's extension runs past the end of the file";
      } else {
        const uint32_t version = image.U32(pos);
        pos += 4;
        // Version 1 has four offset and size pairs, which is 8 words. Version 2 adds 3 more for 11
        // words, or 44 bytes, and the first and third of the added ones are read as offsets.
        const uint32_t words = (version >= 1 ? 8 : 0) + (version >= 2 ? 3 : 0);
        if (!image.Has(pos, uint64_t(words) * 4)) {
          ok = false;
          why = "the record's extension runs past the end of the file";
        } else {
          if (version >= 1)
            for (int b = 0; b < 4; ++b) {
              uint32_t off = image.U32(pos + uint32_t(b) * 8),
                       size = image.U32(pos + uint32_t(b) * 8 + 4);
              // Offset 0 means no block and is accepted, leaving a null pointer.
              bool inside = off == 0 || image.Has(off, size);
              if (!inside) {
                ok = false;
                why = "a further data block lies outside the file";
              }
              r->further[b] = {off && inside ? image.data + off : nullptr, inside ? size : 0};
            }
          if (version >= 2) {
            uint32_t a = image.U32(pos + 32), b = image.U32(pos + 40);
            if (a >= image.length || b >= image.length) {
              ok = false;
              why = "a further data block lies outside the file";
            } else {
              r->furtherData[0] = a ? image.data + a : nullptr;
              r->furtherData[1] = b ? image.data + b : nullptr;
            }
          }
        }
      }
    }
    // The blobs: both present must be readable blobs; one alone is a compiler message.
    if (ok) {
      const uint8_t* V = r->vertexBlob();
      const uint8_t* P = r->pixelBlob();
      // The span runs from the blob to the end of the image, since the record gives no blob
      // length.
      r->vertexBlobSpan = V ? uint32_t(image.data + image.length - V) : 0;
      r->pixelBlobSpan = P ? uint32_t(image.data + image.length - P) : 0;
      if (V && P) {
        BlobReflection check;
        // This reflection is thrown away; GR_Shader_CreatePair reads the blobs again. Checking
        // here lets a malformed blob fail the load as damage instead of passing as an incompatible
        // shader.
        if (!ReadBlob(V, r->vertexBlobSpan, &check, &why) ||
            !ReadBlob(P, r->pixelBlobSpan, &check, &why))
          ok = false;
      } else if (const uint8_t* text = V ? V : P) {
        // The message is later copied with strlen, so its terminator must lie inside the image.
        if (!std::memchr(text, 0, size_t(image.data + image.length - text))) {
          ok = false;
          why = "the shader's message runs past the end of the file";
        }
      }
    }
    if (!ok) {
      // The name is copied so that the report does not depend on the record deleted on the next
      // line.
      std::string shown = r->name ? r->name : "";
      DeleteRecord(r);
      return ReportDamaged(i, shown.c_str(), why);
    }
    r->index = int32_t(g_Shaders.size());
    g_Shaders.push_back(r);
    // False without an error text means that the record had neither blob. It is given a text
    // because Shader_Apply and shader_is_compiled recognise a failed shader by that alone.
    if (!GR_Shader_Compile(r) && !r->errorText) {
      DebugConsole->Output(
          "Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
          r->name ? r->name : "");
      r->errorText = CopyText("Invalid shader");
    }
  }
  return true;
}

// ---- Pairs -----------------------------------------------------------------------------

bool GR_Shader_Compile(ShaderRecord* r) {
  if (!r) return false;
  const uint8_t* V = r->vertexBlob();
  const uint8_t* P = r->pixelBlob();
  if (V && P) {
    int32_t pair = GR_Shader_CreatePair(V, r->vertexBlobSpan, P, r->pixelBlobSpan);
    if (pair >= 0) {
      // The pair index must be set before the lookups below, which find the uniforms through it.
      r->pair = pair;
      r->baseTextureStage = GR_Shader_GetSamplerIndex(r, "kv_BaseTexture");
      static const char* const names[6] = {"kv_Matrices",        "kv_Lights_Direction",
                                           "kv_Lights_PosRange", "kv_Lights_Colour",
                                           "kv_AmbientColour",   "kv_LightingEnabled"};
      // The order of the names must follow the kShaderUniform indices by which
      // GR_Shader_SetMatrices and Shader_Apply read this array. A uniform that the shader lacks is
      // kept as -1 and skipped there.
      for (int i = 0; i < 6; ++i) r->builtinUniforms[i] = GR_Shader_GetUniform(r, names[i]);
      return true;
    }
    r->pair = -1;
    if (pair == -1)
      SetError(r, "Vertex shader not compatible with this device", 0);
    else
      SetError(r, "Pixel shader not compatible with this device", 1);
    return false;
  }
  r->pair = -1;
  // With a single blob present its bytes are the compiler's message, and which of the two it is
  // tells the stage.
  if (V)
    SetError(r, reinterpret_cast<const char*>(V), 0);
  else if (P)
    SetError(r, reinterpret_cast<const char*>(P), 1);
  return false;
}

// Answers the new pair's index, -1 when the vertex side fails, or -2 when the pixel side or the
// link fails. The pair joins g_Pairs once it is complete, so a failure frees it and shifts no
// index.
int32_t GR_Shader_CreatePair(const uint8_t* V, uint32_t vSpan, const uint8_t* P, uint32_t pSpan) {
  auto p = std::make_unique<D3DShaderPair>();
  std::string why;
  if (!ReadBlob(V, vSpan, &p->vertex, &why)) {
    DebugConsole->Output("Vertex shader not compatible with this device: %s\n", why.c_str());
    return -1;
  }
  if (!ReadBlob(P, pSpan, &p->pixel, &why)) {
    DebugConsole->Output("Pixel shader not compatible with this device: %s\n", why.c_str());
    return -2;
  }
  for (const auto& cb : p->vertex.constantBuffers) {
    PairConstantBuffer b;
    b.slot = cb.slot;
    b.size = cb.size;
    b.stage = 0;
    b.cpu.assign(cb.size, 0);
    p->constantBuffers.push_back(std::move(b));
  }
  for (const auto& cb : p->pixel.constantBuffers) {
    PairConstantBuffer b;
    b.slot = cb.slot;
    b.size = cb.size;
    b.stage = 1;
    b.cpu.assign(cb.size, 0);
    p->constantBuffers.push_back(std::move(b));
  }
  int made = CreateDeviceShaders(p.get());
  if (made < 0) return made;
  BuildPairTables(p.get());
  g_Pairs.push_back(std::move(p));
  return int32_t(g_Pairs.size() - 1);
}

int32_t GR_Shader_GetUniform(const ShaderRecord* r, const char* name) {
  if (!r || !name) return -1;
  D3DShaderPair* p = PairOf(r->pair);
  if (!p) return -1;
  for (size_t i = 0; i < p->uniforms.size(); ++i) {
    const std::string& u = p->uniforms[i].name;
    // A leading underscore in the shader's name may be left out by the caller: "colour" finds
    // "_colour" as well as "colour". The first match in list order wins.
    if (u == name || (u.size() > 1 && u[0] == '_' && u.compare(1, std::string::npos, name) == 0))
      return int32_t(i);
  }
  return -1;
}

// Answers the texture stage the sampler is bound to, not its place in the list. A sampler called
// "sampler__mask" is found by "mask" as well as by its full name.
int32_t GR_Shader_GetSamplerIndex(const ShaderRecord* r, const char* name) {
  if (!r || !name) return -1;
  D3DShaderPair* p = PairOf(r->pair);
  if (!p) return -1;
  static const std::string prefix = "sampler__";
  for (const auto& s : p->samplers) {
    if (s.name == name ||
        (s.name.size() > prefix.size() && s.name.compare(0, prefix.size(), prefix) == 0 &&
         s.name.compare(prefix.size(), std::string::npos, name) == 0))
      return int32_t(s.bindPoint);
  }
  return -1;
}

namespace {

// `k` elements of `e` bytes each, one to a 16-byte register. The vector sizes a
// shader declares copy in place: a copy through the library's call costs more than the few
// bytes it moves.
template <uint32_t kBytes>
void SpreadElements(uint8_t* dst, const uint8_t* src, uint32_t k, uint32_t e) {
  const uint32_t n = kBytes ? kBytes : e;
  // Three elements of 8 bytes are read from 0, 8 and 16 and written to 0, 16 and 32; the padding
  // between them is left as it was.
  for (uint32_t i = 0; i < k; ++i) std::memcpy(dst + 16 * i, src + n * i, n);
}

void SpreadToRegisters(uint8_t* dst, const uint8_t* src, uint32_t k, uint32_t e) {
  switch (e) {
    case 4:
      return SpreadElements<4>(dst, src, k, e);
    case 8:
      return SpreadElements<8>(dst, src, k, e);
    case 12:
      return SpreadElements<12>(dst, src, k, e);
    default:
      return SpreadElements<0>(dst, src, k, e);
  }
}

}  // namespace

// Copies tightly packed values into the CPU copy in the register layout the shader reads, and
// leaves the upload to the next commit. Arrays of one to three columns are spread out, matrices
// for an applied type 1 shader are transposed, and the rest is copied straight.
bool GR_Shader_SetUniformData(int32_t pairIndex, int32_t handle, const void* data, uint32_t bytes) {
  D3DShaderPair* p = PairOf(pairIndex);
  if (!p || handle < 0 || size_t(handle) >= p->uniforms.size() || !data) return false;
  const PairUniform& u = p->uniforms[size_t(handle)];
  PairConstantBuffer& b = p->constantBuffers[size_t(u.buffer)];
  if (uint64_t(u.offset) + u.size > b.cpu.size()) return false;
  uint8_t* dst = b.cpu.data() + u.offset;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
    // An array of vectors: each element starts a 16-byte register.
    const uint32_t e = u.columns * 4;
    if (e == 0) return false;
    const uint32_t k = bytes / e;
    // For three-column vectors, 20 bytes make one whole element of 12 and a rest of 8, which goes
    // to the start of the second register and needs 24 bytes of room.
    const uint32_t rest = bytes - k * e;
    if (k < 1) {
      OutputConsole->Output("Trying to set too little data for shader uniform %s...\n",
                            u.name.c_str());
      return false;
    }
    // The remainder past the last whole element is kept only when it fits as well.
    if (uint64_t(k) * 16 - 16 + e > u.size || (rest && uint64_t(k) * 16 + rest > u.size)) {
      OutputConsole->Output("Trying to set too much data for shader uniform %s...\n",
                            u.name.c_str());
      return false;
    }
    SpreadToRegisters(dst, src, k, e);
    if (rest) std::memcpy(dst + 16 * k, src + e * k, rest);
  } else if (g_Applied && g_Applied->pair == pairIndex && g_Applied->type == 1 && u.columns == 4 &&
             u.rows == 4 && u.type == shader_blob::kTypeMatrix) {
    // Whole matrices are copied, as many as both the data and the uniform hold: 100 bytes give
    // one, and the other 36 are ignored.
    const uint32_t n = std::min(bytes / 64, u.size / 64);
    for (uint32_t m = 0; m < n; ++m) {
      float in[16], out[16];
      std::memcpy(in, src + 64 * m, 64);
      // Rows and columns change places: the value at index 1 moves to index 4.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = in[c * 4 + r];
      std::memcpy(dst + 64 * m, out, 64);
    }
  } else {
    // Surplus data is cut off without a message, so four floats given to a two-float uniform store
    // the first two.
    std::memcpy(dst, src, std::min(bytes, u.size));
  }
  b.dirty = true;
  return true;
}

bool GR_Shader_SetUniformF(int32_t handle, int n, float a, float b, float c, float d) {
  const float v[4] = {a, b, c, d};
  n = std::clamp(n, 0, 4);
  return StoreOnApplied(handle, v, uint32_t(n) * 4);
}

bool GR_Shader_SetUniformI(int32_t handle, int n, double a, double b, double c, double d) {
  const double in[4] = {a, b, c, d};
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    double t = in[i];
    // NaN, the one value unequal to itself, becomes 0, and values out of range stop at the nearest
    // limit, because converting them directly to int32_t is undefined.
    v[i] = t != t               ? 0
           : t >= 2147483647.0  ? 2147483647
           : t <= -2147483648.0 ? INT32_MIN
                                : int32_t(t);
  }
  n = std::clamp(n, 0, 4);
  return StoreOnApplied(handle, v, uint32_t(n) * 4);
}

// `n` counts floats, not array elements: a uniform of four three-column vectors takes 12.
bool GR_Shader_SetUniformFArray(int32_t handle, int n, const float* values) {
  if (n <= 0 || !values) return false;
  return StoreOnApplied(handle, values, uint32_t(n) * 4);
}

bool GR_Shader_SetUniformIArray(int32_t handle, int n, const int32_t* values) {
  if (n <= 0 || !values) return false;
  return StoreOnApplied(handle, values, uint32_t(n) * 4);
}

bool GR_Shader_SetUniformMatrix(int32_t handle, int n, const float* matrices) {
  if (n <= 0 || !matrices) return false;
  // `n` counts matrices of 16 floats, so each takes 64 bytes.
  return StoreOnApplied(handle, matrices, uint32_t(n) * 64);
}

const uint8_t* GR_Shader_UniformData(int32_t pairIndex, int32_t handle, uint32_t* size) {
  D3DShaderPair* p = PairOf(pairIndex);
  if (!p || handle < 0 || size_t(handle) >= p->uniforms.size()) return nullptr;
  const PairUniform& u = p->uniforms[size_t(handle)];
  if (size) *size = u.size;
  // The pointer leads into the CPU copy, where array elements lie 16 bytes apart. It should not be
  // kept across GR_Shader_RecreateAll, which may resize that copy.
  return p->constantBuffers[size_t(u.buffer)].cpu.data() + u.offset;
}

void GR_Shader_CommitConstantBuffers(int32_t pairIndex) {
  D3DShaderPair* p = PairOf(pairIndex);
  if (!p || !GR_D3D_Context) return;
  for (auto& cb : p->constantBuffers) {
    // A block that is empty, or whose device buffer could not be made, is passed over.
    if (!cb.buffer) continue;
    if (cb.dirty) {
      GR_D3D_Context->UpdateSubresource(*cb.buffer, nullptr, cb.cpu.data());
      cb.dirty = false;
    }
    // The buffers are bound even when nothing changed, because another pair may have used the same
    // slots since the last draw.
    GR_D3D_Context->SetConstantBuffers(cb.stage ? GpuShaderStage::kPixel : GpuShaderStage::kVertex,
                                       int(cb.deviceSlot), 1, &cb.buffer);
  }
}

// Each pair has its own cache, because a layout is made from the vertex format together with this
// pair's vertex inputs and shader.
std::shared_ptr<GpuInputLayout> GR_Shader_GetInputLayout(int32_t pairIndex, int vertexFormat) {
  D3DShaderPair* p = PairOf(pairIndex);
  if (!p || !p->vs) return nullptr;
  return GR_VertexBuilder_GetInputLayout(vertexFormat, p->layouts, p->inputs.data(),
                                         int(p->inputs.size()), p->vs.get());
}

GameShaderDraw GR_Shader_PrepareDraw(int vertexFormat, std::shared_ptr<GpuInputLayout>* layout,
                                     std::shared_ptr<GpuVertexShader>* vs,
                                     std::shared_ptr<GpuPixelShader>* ps) {
  if (!g_Applied) return GameShaderDraw::kNone;
  D3DShaderPair* p = PairOf(g_Applied->pair);
  // Reached by a shader that failed to compile and by a pair whose device shaders are released.
  if (!p || !p->vs || !p->ps) return GameShaderDraw::kNotCompiled;
  GR_Shader_CommitConstantBuffers(g_Applied->pair);
  *layout = GR_Shader_GetInputLayout(g_Applied->pair, vertexFormat);
  *vs = p->vs;
  *ps = p->ps;
  return GameShaderDraw::kReady;
}

bool GR_Shader_AppliedReadsVertexId() {
  if (!g_Applied) return false;
  const D3DShaderPair* p = PairOf(g_Applied->pair);
  return p && p->vs && p->vs->reads_vertex_id();
}

// Lets go of the device objects but keeps each pair, its bytecode and its CPU copies, so pair
// indices stay good for GR_Shader_RecreateAll. With the uniform tables empty, lookups answer -1
// and stores answer false until then.
void GR_Shader_ReleaseAll() {
  for (auto& p : g_Pairs) {
    p->vs.reset();
    p->ps.reset();
    for (auto& cb : p->constantBuffers) cb.buffer.reset();
    p->samplers.clear();
    p->uniforms.clear();
    p->inputs.clear();
    GR_InputLayoutCache_Clear(p->layouts);
  }
}

void GR_Shader_RecreateAll() {
  for (auto& p : g_Pairs) {
    // A pair that fails keeps its place without device shaders, and drawing with it answers
    // kNotCompiled.
    if (CreateDeviceShaders(p.get()) == 0) BuildPairTables(p.get());
  }
}

// ---- Selection -------------------------------------------------------------------------

void Shader_SetWanted(ShaderRecord* r) {
  if (r == g_Wanted) return;
  g_Wanted = r;
  // Compared with the applied shader, not the previous wish: with A applied, wanting B and then A
  // again leaves nothing to change.
  g_Changed = g_Applied != r;
}

ShaderRecord* Shader_GetWanted() {
  return g_Wanted;
}

ShaderRecord* Shader_GetApplied() {
  return g_Applied;
}

bool Shader_Changed() {
  return g_Changed;
}

void GR_Shader_SetMatrices(const Matrix44* slots) {
  if (!g_Applied || !slots) return;
  int32_t h = g_Applied->builtinUniforms[kShaderUniformMatrices];
  // The uniform is one array of all the matrix slots, so the slots are sent as a single run
  // starting at the first.
  if (h >= 0) GR_Shader_SetUniformMatrix(h, kMatrixSlotCount, slots[0].m);
}

void Shader_Apply() {
  // The queued vertices belong to the shader still applied, so they are drawn before g_Applied
  // moves.
  GR_VertexBuilder_Flush();
  g_Changed = false;
  g_Applied = g_Wanted;
  // The selection is already settled when the error is raised, so the same failure is not raised
  // again until the shader is changed once more. The failed shader stays applied, and draws with
  // it answer kNotCompiled.
  if (g_Applied && g_Applied->errorText) RaiseCompileError(g_Applied);
  if (!g_Applied) {
    g_BatchTextureStage = 0;
    return;
  }
  GR_Shader_SetMatrices(g_Matrices);
  // Batches now bind their texture at the stage where this shader samples kv_BaseTexture, which is
  // -1 if it has no such sampler.
  g_BatchTextureStage = g_Applied->baseTextureStage;
  // The light built-ins' mirror of the light set-up: what scripts defined is what game
  // shaders see.
  const LightMirror* lights = &g_LightMirror;
  const int32_t* h = g_Applied->builtinUniforms;
  // The lowest byte comes first: 0x00FF8000 gives 0, 128/255 (about 0.502), 1 and 0.
  const float ambient[4] = {
      float(lights->ambient & 0xFF) / 255.0f, float((lights->ambient >> 8) & 0xFF) / 255.0f,
      float((lights->ambient >> 16) & 0xFF) / 255.0f, float(lights->ambient >> 24) / 255.0f};
  if (h[kShaderUniformAmbientColour] >= 0)
    GR_Shader_SetUniformFArray(h[kShaderUniformAmbientColour], 4, ambient);
  if (h[kShaderUniformLightsDirection] >= 0)
    GR_Shader_SetUniformFArray(h[kShaderUniformLightsDirection], 32, &lights->direction[0][0]);
  float colour[8][4];
  // The colour is multiplied by the enabled value, so a light with 0 there reaches the shader
  // black while its direction and range are still sent.
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 4; ++c) colour[i][c] = lights->colour[i][c] * lights->enabled[i];
  if (h[kShaderUniformLightsColour] >= 0)
    GR_Shader_SetUniformFArray(h[kShaderUniformLightsColour], 32, &colour[0][0]);
  if (h[kShaderUniformLightsPosRange] >= 0)
    GR_Shader_SetUniformFArray(h[kShaderUniformLightsPosRange], 32, &lights->posRange[0][0]);
  if (h[kShaderUniformLightingEnabled] >= 0) {
    // Sent as a 32-bit integer of 0 or 1, since the store copies raw bytes and converts nothing.
    int32_t on = lights->lightingEnabled ? 1 : 0;
    GR_Shader_SetUniformIArray(h[kShaderUniformLightingEnabled], 1, &on);
  }
}

// ---- Accessors -------------------------------------------------------------------------

ShaderRecord* Shader_Get(int index) {
  return index >= 0 && size_t(index) < g_Shaders.size() ? g_Shaders[size_t(index)] : nullptr;
}

bool Shader_IsValid(int index) {
  return Shader_Get(index) != nullptr;
}

// The comparison is exact and case counts. Of several shaders with one name the first is found,
// and -1 means none.
int Shader_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_Shaders.size(); ++i)
    if (g_Shaders[i] && g_Shaders[i]->name && std::strcmp(g_Shaders[i]->name, name) == 0)
      return int(i);
  return -1;
}

const char* Shader_GetName(int index) {
  ShaderRecord* r = Shader_Get(index);
  return r && r->name ? r->name : "<undefined>";
}

void Shaders_RegisterModule() {
  GameData_RegisterChunkReader(ChunkTag("SHDR"), Shader_Load);
  Fill(g_KVLRegistrars.Shaders, Shader_RegisterBuiltins);
  Fill(g_AssetHooks.ShaderFind, [](const char* name) { return int32_t(Shader_FindByName(name)); });
  // An unknown index gives null here, where Shader_GetName gives "<undefined>", so users of the
  // hook can tell that the shader is missing.
  Fill(g_AssetHooks.ShaderName, [](int32_t index) -> const char* {
    ShaderRecord* r = Shader_Get(index);
    return r ? r->name : nullptr;
  });
  Fill(g_RunnerHooks.Shader_CurrentlyCompiling, CurrentlyRaising);
}
