// Vertex formats: element lists, their table and the built-ins.
#include "gfx/vertex_formats.h"

#include <unordered_map>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Allocated at first use and not destroyed, so it stays usable while other statics are torn down
// at exit. It owns the finished formats; one still under construction is not in it.
std::unordered_map<uint32_t, VertexFormat*>& FormatTable() {
  static auto* table = new std::unordered_map<uint32_t, VertexFormat*>(128);
  return *table;
}
// The last answer of VertexFormat_Find, which may be a remembered null for an unknown id. Only
// g_CacheValid tells whether it counts, since 0 is also an id a caller can ask for.
VertexFormat* g_Cache = nullptr;
uint32_t g_CacheId = 0;
bool g_CacheValid = false;
// VertexFormat_FreeAll does not reset it, so ids carry on from where they were: 0x1000000, then
// 0x1000001.
uint32_t g_Serial = 0;

VertexFormat* g_Building = nullptr;
// The bit for the next element: 1, 2, 4 and so on. Shifting out bit 31 leaves 0 after 32 elements,
// which the add functions take to mean full.
uint32_t g_NextBit = 0;

// Frees memory only; the table, the cache and the vertex buffers that point to the format are the
// caller's business.
void FreeRecord(VertexFormat* f) {
  if (!f) return;
  delete[] f->deviceElements;
  if (f->elements) MemoryManager_Free(f->elements);
  delete f;
}

// out->elements points into the format's own array, so it holds only until the format is deleted.
// For an unknown id, out is left untouched.
bool Lookup(int32_t id, VertexFormatInfo* out) {
  const VertexFormat* f = VertexFormat_Find(uint32_t(id));
  if (!f) return false;
  out->stride = f->stride;
  out->usageMask = f->usageMask;
  out->elements = f->deviceElements;
  out->count = f->deviceElements ? f->elementCount : 0;
  return true;
}

// ---- Built-ins ----------------------------------------------------------------------------

void F_FormatBegin(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  r = -1.0;
  if (argc != 0) VM_ThrowError("vertex_format_begin(): Illegal argument count");
  if (g_Building)
    VM_ThrowError("vertex_format_begin(): Can't start a new format, still creating another one.");
  g_Building = new VertexFormat();
  g_NextBit = 1;
}

template <uint32_t kType, uint32_t kUsage, const char* kName>
void F_AddStandard(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (!g_Building) VM_ThrowError("%s(): haven't started a new format.", kName);
  if (g_NextBit == 0) VM_ThrowError("%s(): Too many elements", kName);
  VertexFormat_AddElement(g_Building, kType, kUsage, g_NextBit);
  g_NextBit <<= 1;
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kAddPosition[] = "vertex_format_add_position";
constexpr char kAddPosition3d[] = "vertex_format_add_position_3d";
constexpr char kAddColour[] = "vertex_format_add_colour";
constexpr char kAddNormal[] = "vertex_format_add_normal";
constexpr char kAddTexcoord[] = "vertex_format_add_textcoord";

void F_AddCustom(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const int32_t type = VXGetInt32(a, 0);
  int32_t usage = VXGetInt32(a, 1);
  if (type < 1 || type > 6) VM_ThrowError("vertex_format_add_custom(): illegal types");
  if (usage < 1 || usage > 14) VM_ThrowError("vertex_format_add_custom(): illegal usage");
  // Folded before the element is added, so that its record and the format's usageMask both show 4.
  if (usage == 5 || usage == 6) usage = 4;
  // Like its siblings it says why nothing was added.
  if (!g_Building) VM_ThrowError("vertex_format_add_custom(): haven't started a new format.");
  if (g_NextBit == 0) VM_ThrowError("vertex_format_add_custom(): Too many elements");
  VertexFormat_AddElement(g_Building, uint32_t(type), uint32_t(usage), g_NextBit);
  g_NextBit <<= 1;
}

void F_FormatEnd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  if (!g_Building)
    VM_ThrowError("vertex_format_end(): Can't end format, you haven't started one yet.");
  VertexFormat* f = g_Building;
  f->id = kVertexFormatIdBase | g_Serial++;
  FormatTable()[f->id] = f;
  // A lookup made before this id existed may have cached null, which would hide the new format.
  if (g_CacheValid && g_CacheId == f->id) g_CacheValid = false;
  f->deviceElements = new VertexFormatElement[size_t(f->elementCount) + 1];
  for (int i = 0; i < f->elementCount; ++i) {
    const VertexFormatElementRecord& e = f->elements[i];
    f->deviceElements[i] = {e.usage, 0, e.type, e.offset};
  }
  GR_VertexFormat_BuildElements(f->deviceElements, f->elementCount);
  g_Building = nullptr;
  g_NextBit = 0;
  r = double(f->id);
}

void F_FormatDelete(RValue&, CInstance*, CInstance*, int, RValue* a) {
  VertexFormat_Delete(VXGetUint32(a, 0));
}

}  // namespace

uint32_t VertexFormat_TypeSize(uint32_t type) {
  switch (type) {
    case 1:
      return 4;
    case 2:
      return 8;
    case 3:
      return 12;
    case 4:
      return 16;
    case 5:
    case 6:
      return 4;
    default:
      return 0;
  }
}

VertexFormat* VertexFormat_Find(uint32_t id) {
  if (g_CacheValid && g_CacheId == id) return g_Cache;
  auto& table = FormatTable();
  auto it = table.find(id);
  g_Cache = it == table.end() ? nullptr : it->second;
  g_CacheId = id;
  g_CacheValid = true;
  return g_Cache;
}

// Packs elements without padding: a 3D position, a colour and a texture coordinate land at offsets
// 0, 12 and 16, giving a stride of 24. The array may move as it grows, so pointers to elements do
// not outlast a call.
void VertexFormat_AddElement(VertexFormat* f, uint32_t type, uint32_t usage, uint32_t bit) {
  const uint32_t offset = uint32_t(f->stride);
  f->elements = static_cast<VertexFormatElementRecord*>(MemoryManager_Realloc(
      f->elements, uint32_t(sizeof(VertexFormatElementRecord)) * uint32_t(f->elementCount + 1),
      __FILE__, __LINE__));
  f->elements[f->elementCount++] = {offset, type, usage, bit};
  f->elementMask |= bit;
  f->stride = int32_t(offset + VertexFormat_TypeSize(type));
  // Elements of equal usage share a bit here, whereas elementMask gets a separate bit for each.
  f->usageMask |= 1u << (usage & 31);
}

void VertexFormat_Delete(uint32_t id) {
  // Flushed while the format's element descriptions still exist, for geometry waiting in the
  // batch.
  GR_VertexBuilder_Flush();
  auto& table = FormatTable();
  auto it = table.find(id);
  if (it == table.end()) return;
  VertexFormat* f = it->second;
  table.erase(it);
  if (g_CacheValid && (g_Cache == f || g_CacheId == id)) g_CacheValid = false;
  // A buffer being written holds a plain pointer to the format, so it has to let go before the
  // record is freed.
  VertexBuffer_ForgetFormat(f);
  FreeRecord(f);
}

void VertexFormat_FreeAll() {
  GR_VertexBuilder_Flush();
  for (auto& [id, f] : FormatTable()) {
    VertexBuffer_ForgetFormat(f);
    FreeRecord(f);
  }
  FormatTable().clear();
  g_CacheValid = false;
  g_Cache = nullptr;
  // An unfinished format is not in the table, so the loop above does not reach it.
  FreeRecord(g_Building);
  g_Building = nullptr;
  g_NextBit = 0;
}

VertexFormat* VertexFormat_UnderConstruction() {
  return g_Building;
}

void VertexFormat_InstallLookup() {
  g_VertexFormatLookup = Lookup;
}

void VertexFormat_RegisterBuiltins() {
  VertexFormat_InstallLookup();
  Function_Add("vertex_format_begin", F_FormatBegin, 0);
  Function_Add("vertex_format_add_position", F_AddStandard<2, 1, kAddPosition>, 0);
  Function_Add("vertex_format_add_position_3d", F_AddStandard<3, 1, kAddPosition3d>, 0);
  Function_Add("vertex_format_add_colour", F_AddStandard<5, 2, kAddColour>, 0);
  Function_Add("vertex_format_add_color", F_AddStandard<5, 2, kAddColour>, 0);
  Function_Add("vertex_format_add_normal", F_AddStandard<3, 3, kAddNormal>, 0);
  Function_Add("vertex_format_add_textcoord", F_AddStandard<2, 4, kAddTexcoord>, 0);
  // Both spellings share one instantiation, so an error from either names
  // vertex_format_add_textcoord.
  Function_Add("vertex_format_add_texcoord", F_AddStandard<2, 4, kAddTexcoord>, 0);
  Function_Add("vertex_format_add_custom", F_AddCustom, 2);
  Function_Add("vertex_format_end", F_FormatEnd, 0);
  Function_Add("vertex_format_delete", F_FormatDelete, 1);
}
