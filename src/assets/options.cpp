// The game's options from the OPTN chunk and the defaults before it is read.
#include "assets/options.h"

#include <cstdlib>
#include <cstring>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "core/hook.h"

// Fills the global options record, first with defaults and then from the options chunk. The chunk
// comes in two layouts, told apart by the sign of its first word: a packed one with a word of flag
// bits, and an older-style one with a whole word per setting. Both end in the same list of named
// constants, where reserved names go to hooks instead of the lists. Defaults must be set before
// loading, since loading overwrites only what the chunk holds.
GameOptions g_Options;
OptionsHooks g_OptionsHooks = {};

void Options_SetDefaults() {
  // Assigning a fresh record also empties the constant lists and resets the version numbers.
  g_Options = GameOptions{};
  for (int bit : {kOptionShowCursor, kOptionAltEnter, 10, 11, 12, 13, 14, 16, 18})
    g_Options.option[bit] = true;
  g_Options.settingD = true;  // 255
}

namespace {

// Parsing stops at the first character that is no digit: "12abc" gives 12, and a null or
// non-numeric text gives 0.
int32_t DecimalOf(const char* text) {
  return text ? int32_t(std::strtol(text, nullptr, 10)) : 0;
}

void ReadConstants(const ByteRange& chunk, uint32_t at, const GameImage& image) {
  // The product is taken in 64 bits because a damaged count could wrap in 32: 0x20000000 entries
  // of 8 bytes would come out as 0 and pass. A list that fails here leaves the earlier constants
  // in place.
  if (!chunk.Has(at, 4) || !chunk.Has(at + 4, uint64_t(chunk.U32(at)) * 8)) {
    GameData_ReportDamage("the constant list is larger than the chunk");
    return;
  }
  const uint32_t count = chunk.U32(at);
  g_Options.constantNames.clear();
  g_Options.constantValues.clear();
  for (uint32_t i = 0; i < count; ++i) {
    // An entry is two words, the name reference and then the value reference. With the count at
    // 60, entry 1 has its name at 72 and its value at 76.
    const char* name = AssetName_Read(image, chunk.U32(at + 4 + 8 * i));
    const char* value = AssetName_Read(image, chunk.U32(at + 8 + 8 * i));
    if (name && std::strcmp(name, "@@SleepMargin") == 0) {
      Call(g_OptionsHooks.SetSleepMargin, DecimalOf(value));
      continue;
    }
    if (name && std::strcmp(name, "@@DrawColour") == 0) {
      // Base 0 lets the text choose its notation: "0x10" gives 16, "10" gives 10 and "010" gives
      // 8.
      const uint32_t colour = value ? uint32_t(std::strtoul(value, nullptr, 0)) : 0;
      Call(g_OptionsHooks.SetDrawColour, colour);
      continue;
    }
    // Unlike the reserved names above, the version constants are also kept in the lists. Name and
    // value are pushed together, so both lists share one index.
    if (name && std::strcmp(name, "VersionMajor") == 0) g_Options.versionMajor = DecimalOf(value);
    if (name && std::strcmp(name, "VersionMinor") == 0) g_Options.versionMinor = DecimalOf(value);
    g_Options.constantNames.push_back(name ? name : "");
    g_Options.constantValues.push_back(value ? value : "");
  }
}

}  // namespace

bool Options_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  ByteRange chunk{data, length};
  if (!chunk.Has(0, 4)) return true;
  GameOptions& o = g_Options;
  // A negative first word marks the packed layout; otherwise that word is itself the first
  // setting.
  if (chunk.I32(0) < 0) {
    if (!chunk.Has(0, 64)) {
      GameData_ReportDamage("the options are cut short");
      return true;
    }
    // This is the one case reported as failure. A chunk that is cut short is reported as damage
    // but still returns true, leaving the options as they were.
    if (chunk.U32(4) != 2) return false;
    const uint32_t bits = chunk.U32(8);
    for (int b :
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 24, 25, 28})
      o.option[b] = (bits >> b & 1) != 0;
    o.option[23] = g_GameHeader.version >= 5 && (bits >> 23 & 1) != 0;
    o.settingA = chunk.I32(16);
    o.windowColour = chunk.U32(20);
    o.depthCode = chunk.I32(24);
    o.resolutionCode = chunk.I32(28);
    o.refreshCode = chunk.I32(32);
    o.settingB = chunk.I32(36);
    o.settingC = chunk.I32(40);
    o.imageBlock = chunk.U32(52);
    o.settingD = chunk.U32(56) != 0;
    Call(g_OptionsHooks.SetWindowColour, o.windowColour);
    ReadConstants(chunk, 60, image);
    return true;
  }
  if (!chunk.Has(0, 144)) {
    GameData_ReportDamage("the options are cut short");
    return true;
  }
  // Turns a field number into a byte offset: field 34 is the word at byte 136.
  auto on = [&](int field) { return chunk.U32(uint32_t(field) * 4) != 0; };
  // Pairs of field number and option number. They drift apart because fields such as 5 and 8 hold
  // numbers rather than switches.
  static const int kFieldOption[][2] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {6, 5},
                                        {7, 6},   {9, 7},   {13, 8},  {15, 9},  {16, 10}, {17, 11},
                                        {18, 12}, {19, 13}, {20, 14}, {22, 15}, {23, 16}, {27, 17},
                                        {29, 18}, {31, 20}, {32, 21}, {33, 22}};
  for (auto& fo : kFieldOption) o.option[fo[1]] = on(fo[0]);
  o.option[23] = g_GameHeader.version >= 5 && on(34);
  o.option[24] = o.option[25] = false;
  o.settingA = chunk.I32(5 * 4);
  o.windowColour = chunk.U32(8 * 4);
  o.depthCode = chunk.I32(10 * 4);
  o.resolutionCode = chunk.I32(11 * 4);
  o.refreshCode = chunk.I32(12 * 4);
  o.settingB = chunk.I32(14 * 4);
  o.settingC = chunk.I32(21 * 4);
  o.imageBlock = chunk.U32(26 * 4);
  o.settingD = on(28);
  Call(g_OptionsHooks.SetWindowColour, o.windowColour);
  // The 144 bytes checked above end right after the count word at 140.
  ReadConstants(chunk, 35 * 4, image);
  return true;
}
