// The variable list (VARI): every variable name of the game's code, registered with the
// variable registry; the id it gets is written into each use in the byte code.
#include <cstring>

#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_data_hooks.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/load_error.h"
#include "assets/use_chain.h"
#include "core/console.h"
#include "core/hook.h"

namespace {

constexpr int kArgumentsIndex = 10000000;

// A zero offset counts as damage here. The newer layout ends its list on zero before calling, so
// only an old entry can fail that way. `entry` is just the position quoted in the report.
bool ReadName(const GameImage& image, uint32_t offset, size_t entry, const char** name) {
  if (offset != 0 && image.String(offset, name)) return true;
  GameData_ReportDamage("the name of variable %zu lies outside the file", entry);
  return false;
}

// Gives the entry its id and writes the id into its uses. False when the load has to
// stop.
bool Bind(VariableEntry& v, int id, const GameImage& image, UseChainKind kind, UseBudget* budget) {
  // Stored before the check, so an entry that could not be resolved keeps its negative id in the
  // table.
  v.id = id;
  if (id < 0) {
    GameData_LoadError("Error on load\nUnable to find variable %s\n", v.name);
    return false;
  }
  return UseChain_Rewrite(image, kind, v.firstUse, v.uses, id, budget, v.name);
}

bool ReadOldEntries(uint8_t* data, uint32_t length, const GameImage& image) {
  ByteRange chunk{data, length};
  if (length % 12 != 0) {
    GameData_ReportDamage("its length %u is not a whole number of variable entries", length);
    return false;
  }
  UseBudget budget = UseChain_Budget(image);
  auto resolve = g_GameDataHooks.Code_Variable_Resolve;
  for (uint32_t pos = 0; pos + 12 <= length; pos += 12) {
    VariableEntry v{};
    if (!ReadName(image, chunk.U32(pos), g_GameVariables.entries.size(), &v.name)) return false;
    v.uses = chunk.U32(pos + 4);
    v.firstUse = chunk.U32(pos + 8);
    v.id = -1;
    g_GameVariables.entries.push_back(v);
    if (!resolve) continue;
    // Bind gets the element inside the vector, not the local `v`, so that the id lands in the
    // table.
    if (!Bind(g_GameVariables.entries.back(), resolve(v.name), image, UseChainKind::kVariableOld,
              &budget))
      return false;
  }
  return true;
}

}  // namespace

bool VARI_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  const GameDataHooks& h = g_GameDataHooks;
  g_GameVariables.entries.clear();
  // 32 bytes are the three counts plus one 20-byte entry. Anything shorter leaves the list empty
  // and still runs the init hook, with zero counts.
  if (length < 32) {
    g_GameVariables.globalCount = g_GameVariables.instanceCount = 0;
    Call(h.Code_Variable_Init, 0, 0);
    return false;
  }
  g_GameVariables.globalCount = g_GameVariables.instanceCount = g_GameVariables.localCount = 0;
  if (!g_GameHeader.format15) return ReadOldEntries(data, length, image);

  ByteRange chunk{data, length};
  g_GameVariables.globalCount = chunk.I32(0);
  g_GameVariables.instanceCount = chunk.I32(4);
  g_GameVariables.localCount = chunk.I32(8);
  if (g_GameVariables.instanceCount == 0) g_GameVariables.instanceCount = 2;
  Call(h.Code_Variable_Init, g_GameVariables.globalCount, g_GameVariables.instanceCount);
  TraceConsole->Output("got %d global variables\n", g_GameVariables.globalCount);
  TraceConsole->Output("got %d instance variables\n", g_GameVariables.instanceCount);
  TraceConsole->Output("got %d local variables\n", g_GameVariables.localCount);
  const bool js = g_GameHeader.jsMode;
  // Registered ahead of the entries. An entry of the same name with index -6 is later given this
  // same index again.
  if (js && h.Code_Variable_AddName) h.Code_Variable_AddName("arguments", -1, kArgumentsIndex);

  UseBudget budget = UseChain_Budget(image);
  // `length` is at least 32 here and `pos` moves only past a whole entry, so the unsigned
  // subtraction cannot wrap. With length 40 the entry at 12 is read and the 8 bytes left at 32 are
  // ignored.
  for (uint32_t pos = 12; length - pos >= 20; pos += 20) {
    const uint32_t nameAt = chunk.U32(pos);
    // A zero name offset ends the list early and is not an error.
    if (nameAt == 0) break;
    VariableEntry v{};
    if (!ReadName(image, nameAt, g_GameVariables.entries.size(), &v.name)) return false;
    v.scope = chunk.I32(pos + 4);
    v.index = chunk.I32(pos + 8);
    v.uses = chunk.U32(pos + 12);
    v.firstUse = chunk.U32(pos + 16);
    v.id = -1;
    g_GameVariables.entries.push_back(v);
    if (!h.Code_Variable_AddName) continue;
    int id;
    // For index -6 the entry's own scope is not passed on; the hook gets a fixed pair of scope and
    // index instead.
    if (v.index == -6) {
      if (js && std::strcmp(v.name, "arguments") == 0)
        id = h.Code_Variable_AddName(v.name, -1, kArgumentsIndex);
      else
        id = h.Code_Variable_AddName(v.name, -6, -6);
    } else {
      id = h.Code_Variable_AddName(v.name, v.scope, v.index);
    }
    if (!Bind(g_GameVariables.entries.back(), id, image, UseChainKind::kVariable, &budget))
      return false;
  }
  return true;
}
