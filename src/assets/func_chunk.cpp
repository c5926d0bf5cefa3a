// The function list (FUNC): every function the byte code calls, resolved to a function
// index that is written into each call; then the locals of each code entry.
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/load_error.h"
#include "assets/use_chain.h"
#include "core/hook.h"

namespace {

// FUNC_Load checks that the whole function list fits the chunk, and ReadFunctions then walks its
// 12-byte entries (name offset, number of uses, first use) without further bounds tests. Each name
// is looked up through the Code_Function_Find hook, and the index found is written along the chain
// of its uses in the image. The header's format15 flag chooses the chain kind and the layout: only
// the newer one has a leading count and a code-locals list, which is read after the functions. The
// first fault ends the load with false.
bool ReadFunctions(ByteRange chunk, uint32_t pos, uint32_t count, const GameImage& image) {
  UseBudget budget = UseChain_Budget(image);
  const UseChainKind kind =
      g_GameHeader.format15 ? UseChainKind::kFunction : UseChainKind::kFunctionOld;
  auto find = g_GameDataHooks.Code_Function_Find;
  for (uint32_t i = 0; i < count; ++i, pos += 12) {
    FunctionEntry f{};
    if (chunk.U32(pos) == 0 || !image.String(chunk.U32(pos), &f.name)) {
      GameData_ReportDamage("the name of function %u lies outside the file", i);
      return false;
    }
    f.uses = chunk.U32(pos + 4);
    f.firstUse = chunk.U32(pos + 8);
    f.index = -1;
    g_GameFunctions.push_back(f);
    // Without a lookup hook the entries are still recorded, with index -1, and the calls in the
    // image stay unchanged.
    if (!find) continue;
    int index = -1;
    if (!find(f.name, &index)) {
      GameData_LoadError("Error on load\nUnable to find function %s\n", f.name);
      return false;
    }
    g_GameFunctions.back().index = index;
    if (!UseChain_Rewrite(image, kind, f.firstUse, f.uses, index, &budget, f.name)) return false;
  }
  return true;
}

// Offset 0 gets no special test here, whereas ReadFunctions treats it as damage.
bool ReadName(const GameImage& image, uint32_t offset, const char** name) {
  if (image.String(offset, name)) return true;
  GameData_ReportDamage("a name of the code-locals list lies outside the file");
  return false;
}

// count; count x {local count, code-name offset, local count x {index, name offset}}.
bool ReadCodeLocals(ByteRange chunk, uint32_t pos, const GameImage& image) {
  g_CodeLocals.clear();
  if (pos == chunk.length) return true;  // no list at all
  if (!chunk.Has(pos, 4)) {
    GameData_ReportDamage("the code-locals list is cut short");
    return false;
  }
  const uint32_t count = chunk.U32(pos);
  pos += 4;
  // A record takes at least 8 bytes, so 40 remaining bytes allow at most 5 records. This bounds
  // the reserve below, which would otherwise trust a count from the file.
  if (count > (chunk.length - pos) / 8) {
    GameData_ReportDamage("the code-locals count %u is larger than the chunk", count);
    return false;
  }
  g_CodeLocals.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!chunk.Has(pos, 8)) {
      GameData_ReportDamage("the code-locals list is cut short");
      return false;
    }
    CodeLocalsRecord r;
    const uint32_t locals = chunk.U32(pos);
    r.localCount = int32_t(locals);
    if (!ReadName(image, chunk.U32(pos + 4), &r.codeName)) return false;
    pos += 8;
    // The product is taken in 64 bits: 0x20000000 locals times 8 would wrap to 0 in 32 bits and
    // pass. The test also precedes the two reserves.
    if (!chunk.Has(pos, uint64_t(locals) * 8)) {
      GameData_ReportDamage("the %u locals of %s run past the end of the chunk", locals,
                            r.codeName ? r.codeName : "a code entry");
      return false;
    }
    r.localIndices.reserve(locals);
    r.localNames.reserve(locals);
    for (uint32_t k = 0; k < locals; ++k, pos += 8) {
      const char* name;
      if (!ReadName(image, chunk.U32(pos + 4), &name)) return false;
      r.localIndices.push_back(chunk.I32(pos));
      r.localNames.push_back(name);
    }
    g_CodeLocals.push_back(std::move(r));
  }
  // Runs for a list of zero records too, but not when the list is absent.
  Call(g_GameDataHooks.Code_Variable_LoadCodeLocals, g_CodeLocals.data(), int(g_CodeLocals.size()));
  return true;
}

}  // namespace

bool FUNC_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  g_GameFunctions.clear();
  ByteRange chunk{data, length};
  if (!g_GameHeader.format15) {
    if (length % 12 != 0) {
      GameData_ReportDamage("its length %u is not a whole number of function entries", length);
      return false;
    }
    return ReadFunctions(chunk, 0, length / 12, image);
  }
  // The first test must stay first, since the second reads the count. For 3 functions the chunk
  // needs 4 + 36 bytes, and the locals start at 40.
  if (!chunk.Has(0, 4) || !chunk.Has(4, uint64_t(chunk.U32(0)) * 12)) {
    GameData_ReportDamage("its function count is larger than the chunk");
    return false;
  }
  const uint32_t count = chunk.U32(0);
  if (!ReadFunctions(chunk, 4, count, image)) return false;
  return ReadCodeLocals(chunk, 4 + count * 12, image);
}
