// Vertex buffers built by scripts: their table, writers and submission.
#include "gfx/vertex_buffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_hooks.h"
#include "data/buffer_table.h"
#include "gfx/d3d_globals.h"
#include "gfx/device_vertex_buffer.h"
#include "gfx/primitives.h"
#include "gfx/shaders.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_formats.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// A script's buffer index is a position in this table, which owns its records. A null entry is a
// free slot that VertexBuffer_Create hands out again.
std::vector<VertexBufferRecord*> g_Buffers;

// Leaves unchangedSubmits and noQuads alone, so when only the device changed, the next submit can
// make the quads again at once. Touch resets those two when the contents change.
void DropQuads(VertexBufferRecord* v) {
  delete v->quads;
  v->quads = nullptr;
  v->quadsOwner = nullptr;
}

// Every change of a buffer's bytes or format passes here, at its begin and its end (the
// writers take only a buffer begun, and a buffer being written is never drawn from a copy):
// its device copy of quads no longer holds what it holds.
void Touch(VertexBufferRecord* v) {
  if (v->quads) DropQuads(v);
  v->unchangedSubmits = 0;
  v->noQuads = false;
}

// Gives null both for an index outside the table and for a slot whose buffer was deleted, so
// callers need one test for either.
VertexBufferRecord* Record(int32_t index) {
  if (index < 0 || size_t(index) >= g_Buffers.size()) return nullptr;
  return g_Buffers[size_t(index)];
}

// Grows the block so that `need` bytes fit: by half the capacity plus a vertex, or to the
// need itself when that is still short (a value longer than the format's vertex).
void GrowTo(VertexBufferRecord* r, uint64_t need, uint32_t stride) {
  // With a capacity of 32768, a stride of 24 and a need of 32792, the block grows to 32768 + 16384
  // + 24 = 49176 bytes. When the reallocation fails, the old block and capacity stay as they were,
  // and a caller can tell by comparing its need with the capacity again.
  if (need <= r->capacity) return;
  uint64_t grown = uint64_t(r->capacity) + r->capacity / 2 + stride;
  if (grown < need) grown = need;
  if (grown > 0xFFFFFFFFu) grown = 0xFFFFFFFFu;
  auto* block =
      static_cast<uint8_t*>(MemoryManager_Realloc(r->data, uint32_t(grown), __FILE__, __LINE__));
  if (!block) return;
  // Clears the added tail, so bytes that no writer has reached yet are zero instead of leftover
  // heap contents.
  std::memset(block + r->capacity, 0, size_t(grown - r->capacity));
  r->data = block;
  r->capacity = uint32_t(grown);
}

// ---- Unchecked writer bodies ------------------------------------------------------------

VertexBufferRecord* Writable(int32_t index) {
  // The format pointer is set by VertexBuffer_Begin and cleared by VertexBuffer_End and
  // VertexBuffer_ForgetFormat. Null here means the write is dropped without an error.
  VertexBufferRecord* r = Record(index);
  if (!r || r->frozen || r->writingFormat == -1 || !r->format) return nullptr;
  return r;
}

void AppendTo(int32_t index, const void* bytes, uint32_t size) {
  if (VertexBufferRecord* r = Writable(index)) VertexBuffer_AppendElement(r, bytes, size);
}

// Argument 0 is the buffer index, so the values start at argument 1. n may be at most 4, the size
// of the local array.
void AppendFloats(RValue* a, int n) {
  float v[4];
  for (int i = 0; i < n; ++i) v[i] = VXGetFloat(a, i + 1);
  AppendTo(VXGetInt32(a, 0), v, uint32_t(n) * 4u);
}

template <int kFloats>
void U_Floats(RValue&, CInstance*, CInstance*, int, RValue* a) {
  AppendFloats(a, kFloats);
}

void U_Colour(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const uint32_t c = GR_Colour_MakeARGB(uint32_t(VXGetInt32(a, 1)), VXGetFloat(a, 2));
  AppendTo(VXGetInt32(a, 0), &c, 4);
}

void U_Argb(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const uint32_t c = VXGetUint32(a, 1);
  AppendTo(VXGetInt32(a, 0), &c, 4);
}

void U_Ubyte4(RValue&, CInstance*, CInstance*, int, RValue* a) {
  uint8_t b[4];
  // Keeps the low eight bits of each argument: 256 becomes 0 and -1 becomes 255.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(VXGetInt32(a, i + 1));
  AppendTo(VXGetInt32(a, 0), b, 4);
}

// ---- Checked writer bodies ------------------------------------------------------------

struct WriterSpec {
  const char* name;
  // Counts the buffer index too, so two floats make 3 arguments.
  int argc;
  uint32_t type;
  uint32_t usage;  // 0: matched by type alone
};

// The order is shared with WriterIndex, kChecked and kUnchecked, which are matched to this table
// by position alone. An entry added or moved here must be added or moved in all of them.
const WriterSpec kWriters[] = {
    {"vertex_position", 3, 2, 1}, {"vertex_position_3d", 4, 3, 1}, {"vertex_colour", 3, 5, 2},
    {"vertex_color", 3, 5, 2},    {"vertex_argb", 2, 5, 2},        {"vertex_texcoord", 3, 2, 4},
    {"vertex_normal", 4, 3, 3},   {"vertex_float1", 2, 1, 0},      {"vertex_float2", 3, 2, 0},
    {"vertex_float3", 4, 3, 0},   {"vertex_float4", 5, 4, 0},      {"vertex_ubyte4", 5, 6, 0},
};
enum WriterIndex {
  kWPosition,
  kWPosition3d,
  kWColour,
  kWColor,
  kWArgb,
  kWTexcoord,
  kWNormal,
  kWFloat1,
  kWFloat2,
  kWFloat3,
  kWFloat4,
  kWUbyte4,
};

// Finds the first element of the format that fits the writer and is not yet written, stores the
// value at that element's offset and sets its bit in writtenMask. With element bits 1, 2 and 4 the
// mask goes 1, 3, 7 when filled in order. At 7 it equals elementMask, and the vertex is counted
// and the mask starts again at 0.
template <int kWriter>
void C_Write(RValue& result, CInstance*, CInstance*, int argc, RValue* a) {
  const WriterSpec& w = kWriters[kWriter];
  result = 0.0;
  if (argc != w.argc) VM_ThrowError("VERTEX BUILDER: Illegal argument count");
  VertexBufferRecord* r = Record(VXGetInt32(a, 0));
  // The code after a failed check relies on VM_ThrowError not returning: r is dereferenced just
  // below.
  if (!r || r->frozen) VM_ThrowError("VERTEX BUILDER: Illegal vertex buffer specified.");
  if (r->writingFormat == -1)
    VM_ThrowError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  const VertexFormat* f = VertexFormat_Find(uint32_t(r->writingFormat));
  if (!f) VM_ThrowError("VERTEX BUILDER: vertex format invalid\n\n");
  // The first element of a vertex makes room for the whole stride, since elements may arrive in
  // any order and writeOffset stays at the start of the vertex until it is complete.
  if (r->writtenMask == 0)
    GrowTo(r, uint64_t(r->writeOffset) + uint32_t(f->stride), uint32_t(f->stride));
  const VertexFormatElementRecord* found = nullptr;
  bool matched = false;
  for (int i = 0; i < f->elementCount; ++i) {
    const VertexFormatElementRecord& e = f->elements[i];
    // The generic writers have usage 0 and take the first unwritten element of their type whatever
    // its usage, so vertex_float2 can fill a two-float position or a texture coordinate.
    if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
    // Remembered apart from found, to tell a type the format lacks from one whose elements are all
    // written already in this vertex.
    matched = true;
    if (r->writtenMask & e.bit) continue;
    found = &e;
    break;
  }
  if (!found) {
    if (matched)
      VM_ThrowError(
          "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    VM_ThrowError("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  }
  if (w.usage != 0) {
    // Warns once for each earlier element still unwritten. With position 1, colour 2 and texture
    // coordinate 4, writing the coordinate right after the position warns for the colour. The
    // value is stored at its own offset all the same.
    for (uint32_t bit = 1; bit < found->bit; bit <<= 1)
      if ((f->elementMask & bit) && !(r->writtenMask & bit))
        OutputConsole->Output(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same "
            "order as format declaration\n",
            w.name);
  }
  // Sixteen bytes hold the largest element, four floats.
  uint8_t bytes[16];
  uint32_t size = 0;
  if (w.type >= 1 && w.type <= 4) {
    float v[4];
    for (uint32_t i = 0; i < w.type; ++i) v[i] = VXGetFloat(a, int(i) + 1);
    size = w.type * 4;
    std::memcpy(bytes, v, size);
  } else if (kWriter == kWArgb) {
    const uint32_t c = VXGetUint32(a, 1);
    std::memcpy(bytes, &c, 4);
    size = 4;
  } else if (w.type == 5) {
    const uint32_t c = GR_Colour_MakeARGB(uint32_t(VXGetInt32(a, 1)), VXGetFloat(a, 2));
    std::memcpy(bytes, &c, 4);
    size = 4;
  } else {
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(VXGetInt32(a, i + 1));
    size = 4;
  }
  // The block may have been sized for another format before a begin in this one.
  GrowTo(r, uint64_t(r->writeOffset) + found->offset + size, uint32_t(f->stride));
  r->writtenMask |= found->bit;
  std::memcpy(r->data + r->writeOffset + found->offset, bytes, size);
  // writeOffset moves here by a whole stride, while the unchecked path moves it by the size of
  // each element.
  if (r->writtenMask == f->elementMask) {
    r->writtenMask = 0;
    ++r->vertexCount;
    r->writeOffset += uint32_t(f->stride);
  }
}

const TBuiltinRoutine kChecked[] = {
    C_Write<0>, C_Write<1>, C_Write<2>, C_Write<3>, C_Write<4>,  C_Write<5>,
    C_Write<6>, C_Write<7>, C_Write<8>, C_Write<9>, C_Write<10>, C_Write<11>,
};
// Parallel to kChecked. These bodies append in call order and never look for a matching element,
// so writers with the same byte layout share one body, as position and texture coordinate do.
const TBuiltinRoutine kUnchecked[] = {
    U_Floats<2>, U_Floats<3>, U_Colour,    U_Colour,    U_Argb,      U_Floats<2>,
    U_Floats<3>, U_Floats<1>, U_Floats<2>, U_Floats<3>, U_Floats<4>, U_Ubyte4,
};

// ---- Other built-ins --------------------------------------------------------------------

void F_Create(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = -1.0;
  r = double(VertexBuffer_Create(32768));
}

void F_CreateExt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  // A request below 256 bytes, zero included, gets 256.
  const uint32_t size = std::max<uint32_t>(VXGetUint32(a, 0), 256);
  VM_CheckBlockSize("vertex_create_buffer_ext", size, 1, "bytes");
  r = double(VertexBuffer_Create(size));
}

// The body of both built-ins that copy a data buffer. Without ext, offset and count are ignored
// and all used bytes are taken; 100 bytes at a stride of 24 give 4 vertices. The record ends up as
// if vertex_end had run, ready to submit or freeze.
void FromBytes(RValue& r, const char* name, IBuffer* source, const VertexFormat* f, int64_t offset,
               int64_t count, bool ext) {
  if (!source) VM_ThrowError("%s: specified buffer doesn't exists", name);
  // A format without elements has no vertex size to count vertices by.
  if (!f || f->stride <= 0) VM_ThrowError("%s: specified vertex format doesn't exist", name);
  // Holds the used size within the source's block, so the copies below cannot read past it.
  const int64_t used = std::clamp<int64_t>(source->usedSize, 0, source->size);
  const uint32_t stride = uint32_t(f->stride);
  int64_t bytes;
  if (ext) {
    if (offset < 0 || count < 0 || offset > used || count * int64_t(stride) > 0x7FFFFFFF)
      VM_ThrowError("%s: offset or vertex count outside the buffer", name);
    bytes = count * int64_t(stride);
  } else {
    bytes = used;
  }
  const int32_t index =
      VertexBuffer_Create(ext ? uint32_t(bytes) : uint32_t(std::max<int64_t>(bytes, 256)));
  VertexBufferRecord* v = Record(index);
  // A missing block is accepted only when there are no bytes to store, as with an ext call for
  // zero vertices.
  if (!v || (bytes > 0 && !v->data)) VM_ThrowError("%s: could not create vertex buffer", name);
  if (!ext) {
    if (bytes > 0) std::memcpy(v->data, source->data, size_t(bytes));
    v->vertexCount = int32_t(bytes / stride);
  } else {
    // Only the used bytes are read: a wrapping buffer wraps around them, any other stops
    // at their end and leaves the rest zero.
    int64_t done = 0, at = offset;
    // With 100 used bytes, offset 80 and 48 bytes wanted, a wrapping source gives 20 bytes from 80
    // and then 28 from its start; any other gives the 20 and stops. The test of used keeps an
    // empty wrapping source from looping forever.
    while (done < bytes && used > 0) {
      if (at >= used) {
        if (!source->Wraps()) break;
        at = 0;
      }
      const int64_t n = std::min(bytes - done, used - at);
      std::memcpy(v->data + done, source->data + at, size_t(n));
      done += n;
      at += n;
    }
    v->vertexCount = int32_t(count);
  }
  // Submission and freezing take writeOffset as the number of valid bytes, so it must be set
  // although no writer ran.
  v->writeOffset = uint32_t(bytes);
  v->committedFormat = int32_t(f->id);
  v->elementsPerVertex = uint32_t(f->elementCount);
  v->writingFormat = -1;
  r = double(index);
}

void F_CreateFromBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  static const char kName[] = "vertex_create_buffer_from_buffer";
  if (argc != 2) VM_ThrowError("%s: Illegal argument count", kName);
  IBuffer* source = Buffer_Get(VXGetInt32(a, 0));
  const uint32_t id = VXGetUint32(a, 1);
  FromBytes(r, kName, source, VertexFormat_Find(id), 0, 0, false);
}

void F_CreateFromBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  static const char kName[] = "vertex_create_buffer_from_buffer_ext";
  if (argc != 4) VM_ThrowError("%s: Illegal argument count", kName);
  IBuffer* source = Buffer_Get(VXGetInt32(a, 0));
  const uint32_t id = VXGetUint32(a, 1);
  const int64_t offset = VXGetInt64(a, 2), count = VXGetInt64(a, 3);
  FromBytes(r, kName, source, VertexFormat_Find(id), offset, count, true);
}

void F_Delete(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  if (argc != 1) VM_ThrowError("vertex_delete_buffer: Illegal argument count");
  const int32_t index = int32_t(VXGetUint32(a, 0));
  VertexBufferRecord* v = Record(index);
  if (!v) VM_ThrowError("vertex_delete_buffer: Invalid vertex buffer specified");
  VertexBuffer_Destroy(v);
}

void F_Begin(RValue&, CInstance*, CInstance*, int, RValue* a) {
  VertexBuffer_Begin(VXGetInt32(a, 0), int32_t(VXGetUint32(a, 1)));
}

void F_End(RValue&, CInstance*, CInstance*, int, RValue* a) {
  VertexBuffer_End(VXGetInt32(a, 0));
}

D3DTexture* SubmitTexture(RValue* a) {
  // A value that does not resolve to a texture handle gives a null texture, not an error.
  int32_t id = -1;
  if (TextureHandle_Resolve(&a[2], &id) == TextureHandleKind::kTexture)
    return GR_Texture_GetD3DTexture(id);
  return nullptr;
}

void C_Submit(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  if (argc != 3) VM_ThrowError("vertex_submit: Illegal argument count");
  VertexBufferRecord* v = Record(VXGetInt32(a, 0));
  if (!v) VM_ThrowError("vertex_submit: Illegal vertex buffer specified.");
  if (v->committedFormat == -1)
    VM_ThrowError("vertex_submit: Must finish with vertex_end() before submitting.");
  const int kind = VXGetInt32(a, 1);
  // A frozen buffer goes to the device without passing through the batch's vertices, so it is
  // limited to the kinds that can be drawn directly.
  if (kind < 1 || kind > 6 || (v->frozen && !GR_VertexBuilder_CanDrawDirect(kind)))
    VM_ThrowError("vertex_submit: Primitive type error.");
  VertexBuffer_Submit(v, kind, SubmitTexture(a));
}

void U_Submit(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  VertexBufferRecord* v = Record(VXGetInt32(a, 0));
  if (!v) return;
  // The kind is passed on unchecked; VertexBuffer_Submit returns without drawing when it is
  // outside 1 to 6.
  VertexBuffer_Submit(v, VXGetInt32(a, 1), SubmitTexture(a));
}

void C_Freeze(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = -1.0;
  if (argc != 1) VM_ThrowError("vertex_freeze: Illegal argument count");
  VertexBufferRecord* v = Record(VXGetInt32(a, 0));
  if (!v || v->frozen) VM_ThrowError("vertex_freeze: Illegal vertex buffer specified.");
  if (v->writingFormat != -1) VM_ThrowError("vertex_freeze: must end the vertex builder first");
  r = VertexBuffer_Freeze(v) ? 0.0 : -1.0;
}

void U_Freeze(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  VertexBufferRecord* v = Record(VXGetInt32(a, 0));
  if (!v || v->frozen) return;
  r = VertexBuffer_Freeze(v) ? 0.0 : -1.0;
}

void F_GetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = 0.0;
  if (argc != 1) VM_ThrowError("vertex_get_number: Illegal argument count");
  VertexBufferRecord* v = Record(VXGetInt32(a, 0));
  if (!v) VM_ThrowError("vertex_get_number: specified vertex buffer doesn't exists");
  r = double(v->vertexCount);
}

void F_GetBufferSize(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  VertexBufferRecord* v = Record(VXGetInt32(a, 0));
  if (!v) VM_ThrowError("Vertex Buffer index is out of range");
  // Reports the bytes allocated, not those written: an empty buffer made with 32768 bytes already
  // reports 32768.
  r = double(v->capacity);
}

// Lends the record's own block to the data-buffer code. The pointer holds only until the block
// grows or the buffer is destroyed. The stride is 0 when no format is committed or its id is no
// longer found.
bool BufferHook(int32_t index, BufferVertexBufferInfo* info) {
  VertexBufferRecord* v = Record(index);
  if (!v) return false;
  const VertexFormat* f =
      v->committedFormat == -1 ? nullptr : VertexFormat_Find(uint32_t(v->committedFormat));
  info->data = v->data;
  info->vertexCount = v->data ? v->vertexCount : 0;
  info->stride = f ? f->stride : 0;
  info->frozen = v->frozen;
  return true;
}

// Drops both device copies but keeps the bytes and the frozen flag, so a later submit can make
// them again.
void ReleaseDevice(VertexBufferRecord* v) {
  DropQuads(v);
  if (!v->device) return;
  v->device->buffer.reset();
  delete v->device;
  v->device = nullptr;
  v->deviceOwner = nullptr;
}

// Makes the device buffer from the kept bytes; false when the device refuses.
bool MakeDeviceBuffer(VertexBufferRecord* v) {
  ReleaseDevice(v);
  auto* d = new DeviceVertexBuffer();
  d->Create(v->committedFormat, v->vertexCount, 0);
  // Having no device, or nothing to store, is not a failure: the record then keeps a
  // DeviceVertexBuffer without a buffer, and VertexBuffer_Submit tries again once it has vertices
  // to draw and a device.
  if (GR_D3D_Device && d->size > 0 && !d->buffer) {
    delete d;
    return false;
  }
  d->Update(v->data, v->writeOffset);
  v->device = d;
  v->deviceOwner = GR_D3D_Device;
  return true;
}

// A buffer submitted unchanged a second time draws from a device copy of its quads from
// then on, instead of its bytes being copied into the batch and sent again at each submit;
// false when it draws through the batch.
bool DrawQuadsKept(VertexBufferRecord* v, int count, D3DTexture* texture) {
  if (v->quads && v->quadsOwner != GR_D3D_Device) DropQuads(v);
  if (!v->quads) {
    // noQuads remembers that the conversion failed, so the same vertices are not examined again at
    // each submit. Touch clears it.
    if (v->noQuads || !GR_D3D_Device) return false;
    // The first submit after a change raises the count from 0 to 1 and goes through the batch; the
    // second finds 1 and makes the copy.
    if (v->unchangedSubmits < 1) {
      ++v->unchangedSubmits;
      return false;
    }
    auto* quads = new DeviceQuadBuffer();
    if (!GR_VertexBuilder_MakeQuadBuffer(v->data, count, v->committedFormat, quads)) {
      delete quads;
      v->noQuads = true;
      return false;
    }
    v->quads = quads;
    v->quadsOwner = GR_D3D_Device;
  }
  // This can still be false under a shader that tells vertices apart by number. The copy is kept,
  // and this one submit goes through the batch.
  return GR_VertexBuilder_DrawQuadBuffer(*v->quads, texture);
}

}  // namespace

// ---- Runner operations ----------------------------------------------------------------------

int32_t VertexBuffer_Create(uint32_t size) {
  size_t slot = 0;
  while (slot < g_Buffers.size() && g_Buffers[slot]) ++slot;
  // The table starts with 32 slots and doubles when full. The old size is then the first new slot,
  // so slot needs no change.
  if (slot == g_Buffers.size())
    g_Buffers.resize(g_Buffers.empty() ? 32 : g_Buffers.size() * 2, nullptr);
  auto* v = new VertexBufferRecord();
  // If the allocation fails, the record is still entered, with a capacity of 0, and the writers
  // may try to grow it later.
  v->data = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
  v->capacity = v->data ? size : 0;
  g_Buffers[slot] = v;
  return int32_t(slot);
}

VertexBufferRecord* VertexBuffer_Get(int32_t index) {
  return Record(index);
}

// Counts slots, free ones included, so a loop up to this number must expect null from
// VertexBuffer_Get.
int32_t VertexBuffer_Capacity() {
  return int32_t(g_Buffers.size());
}

// Restarts writing at the first byte but keeps the block and its capacity, so a buffer rebuilt
// often does not allocate each time. committedFormat keeps the value from the last end.
void VertexBuffer_Begin(int32_t index, int32_t format) {
  VertexBufferRecord* v = Record(index);
  if (!v || v->frozen) VM_ThrowError("Illegal vertex buffer specified");
  VertexFormat* f = VertexFormat_Find(uint32_t(format));
  if (!f) VM_ThrowError("Illegal vertex format specified");
  Touch(v);
  v->writtenMask = 0;
  v->writeOffset = 0;
  v->vertexCount = 0;
  v->elementCounter = 0;
  v->elementsPerVertex = uint32_t(f->elementCount);
  v->writingFormat = format;
  v->format = f;
}

void VertexBuffer_End(int32_t index) {
  VertexBufferRecord* v = Record(index);
  if (!v || v->frozen) VM_ThrowError("Illegal vertex buffer specified.");
  // writtenMask is kept by the checked writers alone. The unchecked ones count in elementCounter,
  // which is not tested here; VertexBuffer_Submit limits its reading by the bytes written.
  if (v->writtenMask != 0) VM_ThrowError("Must finish writing vertex before end.");
  Touch(v);
  v->committedFormat = v->writingFormat;
  v->writingFormat = -1;
  v->format = nullptr;
}

// Packs elements one after another without consulting their offsets, so the caller must write them
// in the order the format declares. r->format must not be null, which Writable ensures for
// AppendTo.
void VertexBuffer_AppendElement(VertexBufferRecord* r, const void* bytes, uint32_t size) {
  const uint32_t stride = uint32_t(std::max(r->format->stride, 0));
  uint64_t need = uint64_t(r->writeOffset) + size;
  // Reserves a whole vertex at its first element: at offset 48 with a size of 8 and a stride of
  // 24, the need is 72, not 56.
  if (r->elementCounter == 0) need = std::max(need, uint64_t(r->writeOffset) + stride);
  if (need > r->capacity) {
    GrowTo(r, need, stride);
    // Growth failed, so the element is dropped before the offset or the counter moves.
    if (need > r->capacity) return;
  }
  std::memcpy(r->data + r->writeOffset, bytes, size);
  r->writeOffset += size;
  // A vertex is complete after as many calls as the format has elements, whatever their sizes.
  if (++r->elementCounter == r->elementsPerVertex) {
    ++r->vertexCount;
    r->elementCounter = 0;
  }
}

// For callers in native code. Like the other two below, it goes through AppendTo, so a buffer that
// is not being written is ignored without an error.
void VertexBuffer_WritePosition(int32_t index, float x, float y) {
  const float v[2] = {x, y};
  AppendTo(index, v, 8);
}

void VertexBuffer_WriteTexcoord(int32_t index, float u, float v) {
  const float t[2] = {u, v};
  AppendTo(index, t, 8);
}

void VertexBuffer_WriteColour(int32_t index, uint32_t colour, float alpha) {
  const uint32_t c = GR_Colour_MakeARGB(colour, alpha);
  AppendTo(index, &c, 4);
}

// Takes one of three paths: a frozen buffer draws from its device buffer, a small one goes through
// the batch or its kept quads, and a large list is cut into pieces for the batch.
void VertexBuffer_Submit(VertexBufferRecord* v, int kind, D3DTexture* texture) {
  if (!v || kind < 1 || kind > 6 || v->committedFormat == -1) return;
  const VertexFormat* f = VertexFormat_Find(uint32_t(v->committedFormat));
  if (!f) VM_ThrowError("vertex_submit: vertex format invalid");
  if (!v->frozen && !Shader_GetWanted() && !GR_VertexBuilder_CanDrawWithoutShader(f->usageMask))
    VM_ThrowError(
        "vertex_submit: vertex format not supported by fixed function emulation (at a minimum "
        "you need position and colour)");
  // A vertex of no bytes has nothing to draw.
  if (f->stride <= 0 || v->vertexCount <= 0) return;
  const uint32_t stride = uint32_t(f->stride);
  if (v->frozen) {
    if (!GR_VertexBuilder_CanDrawDirect(kind)) return;
    // A device buffer made on a device since lost is made again from the kept bytes.
    if (!v->device || !v->device->buffer || v->deviceOwner != GR_D3D_Device) {
      if (!GR_D3D_Device || !MakeDeviceBuffer(v)) return;
    }
    // Draws what the batch holds first, so that earlier drawing stays beneath this buffer.
    GR_VertexBuilder_Flush();
    GR_VertexBuilder_DrawVertexBuffer(kind, v->vertexCount, 0, v->committedFormat, texture,
                                      v->device);
    return;
  }
  const uint64_t count = uint64_t(v->vertexCount);
  // Never read past the bytes written (an unchecked writer may stop short of a vertex).
  const uint64_t available = std::min<uint64_t>(v->writeOffset, v->capacity) / stride;
  const uint64_t n = std::min(count, available);
  if (n == 0) return;
  const uint64_t minBuffer = uint64_t(GR_VertexBuilder_GetMinBufferSize());
  const uint64_t maxVertices = uint64_t(GR_VertexBuilder_GetMaxVertices());
  if (n * stride < minBuffer && n < maxVertices) {
    // Quads are kept only for a finished buffer with all its vertices present. The writingFormat
    // test excludes one begun again, which still has its earlier committed format.
    if (kind == kPrimTriangleList && n == count && v->writingFormat == -1 &&
        DrawQuadsKept(v, int(n), texture))
      return;
    // The space must be filled before the next call into the batch, so the copy follows at once.
    void* dst = GR_VertexBuilder_Alloc(kind, texture, v->committedFormat, int(n));
    std::memcpy(dst, v->data, size_t(n * stride));
    return;
  }
  uint64_t unit;
  switch (kind) {
    case kPrimPointList:
      unit = 1;
      break;
    case kPrimLineList:
      unit = 2;
      break;
    case kPrimTriangleList:
      unit = 3;
      break;
    default:
      return;  // strips and fans cannot be cut
  }
  uint64_t chunk = std::min(minBuffer / stride, maxVertices);
  // Rounds down so that no line or triangle spans two pieces. If 1000 bytes were the limit, a
  // stride of 24 would give 41 vertices, cut to 39 for triangles, and 99 vertices would go out as
  // 39, 39 and 21.
  chunk -= chunk % unit;
  // A chunk of zero would never advance the loop below.
  if (chunk == 0) return;
  for (uint64_t at = 0; at < n; at += chunk) {
    const uint64_t k = std::min(chunk, n - at);
    void* dst = GR_VertexBuilder_Alloc(kind, texture, v->committedFormat, int(k));
    std::memcpy(dst, v->data + at * stride, size_t(k * stride));
  }
}

// The flag is set only after the device buffer is made, so a refusal leaves the buffer writable.
// The bytes are kept for remaking it on another device.
bool VertexBuffer_Freeze(VertexBufferRecord* v) {
  if (!v || v->frozen) return false;
  if (!MakeDeviceBuffer(v)) return false;
  v->frozen = true;
  return true;
}

void VertexBuffer_Destroy(VertexBufferRecord* v) {
  if (!v) return;
  // Clears the slot before the record is freed, so no index can lead to freed memory.
  for (auto& slot : g_Buffers)
    if (slot == v) slot = nullptr;
  ReleaseDevice(v);
  if (v->data) MemoryManager_Free(v->data);
  delete v;
}

void VertexBuffer_FreeAll() {
  for (VertexBufferRecord* v : g_Buffers) {
    if (!v) continue;
    ReleaseDevice(v);
    if (v->data) MemoryManager_Free(v->data);
    delete v;
  }
  g_Buffers.clear();
}

// The records and their bytes survive. Frozen buffers get their device buffer back at the next
// submit, and kept quads are made again in DrawQuadsKept.
void VertexBuffer_ReleaseDeviceBuffers() {
  for (VertexBufferRecord* v : g_Buffers)
    if (v) ReleaseDevice(v);
}

// Must run before the format is freed, since a buffer being written holds a pointer to it.
// Unchecked writes to such a buffer are then dropped, while the checked writers look the format up
// by id.
void VertexBuffer_ForgetFormat(const VertexFormat* f) {
  for (VertexBufferRecord* v : g_Buffers)
    if (v && v->format == f) v->format = nullptr;
}

// Swaps the bodies behind names already registered: the writers, submit and freeze. The other
// built-ins have a single body.
void VertexBuffer_SetCheckedWriters(bool checked) {
  for (size_t i = 0; i < sizeof(kWriters) / sizeof(kWriters[0]); ++i)
    Function_Replace(kWriters[i].name, checked ? kChecked[i] : kUnchecked[i]);
  Function_Replace("vertex_submit", checked ? C_Submit : U_Submit);
  Function_Replace("vertex_freeze", checked ? C_Freeze : U_Freeze);
}

void VertexBuffer_InstallBufferHook() {
  Buffer_RenderHooks.vertexBuffer = BufferHook;
}

void VertexBuffer_RegisterBuiltins() {
  VertexBuffer_InstallBufferHook();
  Function_Add("vertex_create_buffer", F_Create, 0);
  Function_Add("vertex_create_buffer_ext", F_CreateExt, 1);
  Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2);
  Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4);
  Function_Add("vertex_delete_buffer", F_Delete, 1);
  Function_Add("vertex_begin", F_Begin, 2);
  Function_Add("vertex_end", F_End, 1);
  // The checked bodies are registered first and stay in place until VertexBuffer_SetCheckedWriters
  // is called with false.
  for (size_t i = 0; i < sizeof(kWriters) / sizeof(kWriters[0]); ++i)
    Function_Add(kWriters[i].name, kChecked[i], kWriters[i].argc);
  Function_Add("vertex_submit", C_Submit, 3);
  Function_Add("vertex_freeze", C_Freeze, 1);
  Function_Add("vertex_get_number", F_GetNumber, 1);
  Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1);
}
