// The code list (CODE): the entries that name the compiled code, and the opcode upgrade
// of programs in the old byte-code format.
#include "assets/chunk_walker.h"
#include "assets/code_tables.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "vm/code_object.h"

// Reads the code list into g_CodeEntries and publishes the entry addresses through g_GameFileCode.
// CODE_Load runs Code_ReadEntries first and, for a file without format15, then rewrites the listed
// byte code in place, using VM_OperandSize to step over operand data. The format15 flag in
// g_GameHeader must be set before either reader runs, since it decides the entry layout.
int VM_OperandSize(uint32_t instruction) {
  if (!((instruction >> 24) & 0x40)) return 0;
  switch ((instruction >> 16) & 0xff) {
    case 0:
    case 3:
      return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      return 4;
    default:
      return 0;
  }
}

// The low five bits of the top byte pick the new opcode; its upper three bits and the type byte
// stay, so the operand size is the same before and after.
uint32_t VM_UpgradeOldInstruction(uint32_t instruction) {
  static constexpr uint8_t kNewOpcode[32] = {
      0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
      0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
      0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1f,
  };
  const uint32_t top = instruction >> 24;
  const uint32_t old = top & 0x1f;
  // Old opcodes 0x11 to 0x16 all become 0x15, so which one it was moves into bits 8 to 15 as 1 to
  // 6: 0x13550000 becomes 0x15550300.
  if (old >= 0x11 && old <= 0x16) instruction = (instruction & 0xffff00ffu) | ((old - 0x10) << 8);
  return (instruction & 0x00ffffffu) | (((top & 0xe0) | kNewOpcode[old]) << 24);
}

bool Code_ReadEntries(uint8_t* data, uint32_t length, const GameImage& image) {
  g_CodeEntries.clear();
  g_CodeChunk = ByteRange{data, length};
  ByteRange chunk{data, length};
  // The product is 64-bit because a count of 0x40000000 times 4 would wrap to 0 and pass.
  if (!chunk.Has(0, 4) || !chunk.Has(4, uint64_t(chunk.U32(0)) * 4)) {
    GameData_ReportDamage("its code entry count is larger than the chunk");
    return false;
  }
  const uint32_t count = chunk.U32(0);
  const bool format15 = g_GameHeader.format15;
  g_CodeEntries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.U32(4 + 4 * i);
    if (at == 0 || !image.Has(at, format15 ? 20 : 8)) {
      GameData_ReportDamageAt(data + 4 + 4 * i, "code entry %u at offset %u lies outside the file",
                              i, at);
      return false;
    }
    CodeEntry e{};
    e.entry = image.data + at;
    if (!image.String(image.U32(at), &e.name)) {
      GameData_ReportDamage("the name of code entry %u lies outside the file", i);
      return false;
    }
    e.length = image.U32(at + 4);
    int64_t code = int64_t(at) + 8;
    if (format15) {
      e.localCount = LoadU16(image.data + at + 8);
      e.argumentWord = LoadU16(image.data + at + 10);
      // The offset is signed and counts from its own field: an entry at 1000 holding -200 has its
      // code at 812.
      code = int64_t(at) + 12 + image.I32(at + 12);
      e.sharedStart = image.U32(at + 16);
    }
    // The range test comes before the narrowing to uint32_t, which would otherwise wrap a negative
    // position.
    if (code < 0 || code > int64_t(image.length) || !image.Has(uint32_t(code), e.length)) {
      GameData_ReportDamage("the byte code of code entry %u runs past the end of the file", i);
      return false;
    }
    e.code = image.data + code;
    g_CodeEntries.push_back(e);
  }
  // The checked entries are what code objects without a compiled function load their
  // byte code from.
  static std::vector<const uint8_t*> addresses;
  // g_GameFileCode keeps a pointer into this vector, so it is static; the next successful read
  // refills it.
  addresses.clear();
  for (const CodeEntry& e : g_CodeEntries) addresses.push_back(e.entry);
  g_GameFileCode.hasCodeChunk = true;
  g_GameFileCode.version15 = format15;
  g_GameFileCode.entryCount = int32_t(addresses.size());
  g_GameFileCode.entries = addresses.data();
  g_GameFileCode.imageBase = image.data;
  g_GameFileCode.imageSize = int32_t(image.length);
  return true;
}

namespace {

// Rewrites one old-format program through the opcode table, skipping operands.
bool UpgradeOldCode(const CodeEntry& e, uint32_t index) {
  uint32_t pos = 0;
  while (pos < e.length) {
    if (e.length - pos < 4) {
      GameData_ReportDamage("code entry %u ends inside an instruction", index);
      return false;
    }
    const uint32_t word = LoadU32(e.code + pos);
    // This overwrites the image, so a second run over the same code would remap opcodes already
    // converted.
    StoreU32(e.code + pos, VM_UpgradeOldInstruction(word));
    const uint32_t operand = uint32_t(VM_OperandSize(word));
    // Keeps pos from passing e.length, so the unsigned subtractions cannot wrap.
    if (e.length - pos - 4 < operand) {
      GameData_ReportDamage("code entry %u ends inside an operand", index);
      return false;
    }
    pos += 4 + operand;
  }
  return true;
}

}  // namespace

bool CODE_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  // Answers true even after damage: the walk ignores the answer and fails through the mark
  // GameData_ReportDamage sets.
  if (!Code_ReadEntries(data, length, image)) return true;
  if (g_GameHeader.format15) return true;
  for (size_t i = 0; i < g_CodeEntries.size(); ++i)
    if (!UpgradeOldCode(g_CodeEntries[i], uint32_t(i))) break;
  return true;
}
