// The disassembler: one text line per instruction, for traces and the debugger.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/string_builder.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/interp_internal.h"
#include "vm/variable_registry.h"

// Turns byte code into text, one line per instruction with its offset, raw bytes, mnemonic, type
// suffixes and operand. VM_DisassembleCode walks a buffer and checks that each instruction fits
// before handing it to VM_Disassemble, which formats it and returns the offset of the next one.
// Both take the operand size from the same flag bit and type, so the check and the step agree.
// Names for functions, variables and strings come from registries and hooks, with a plain fallback
// where a lookup finds nothing.
const char* VM_OpcodeName(uint32_t opcode, uint32_t low16) {
  switch (opcode & 0xFF) {
    case 0x05:
      return "popv";
    case 0x07:
      return "conv";
    case 0x08:
      return "mul";
    case 0x09:
      return "div";
    case 0x0A:
      return "rem";
    case 0x0B:
      return "mod";
    case 0x0C:
      return "add";
    case 0x0D:
      return "sub";
    case 0x0E:
      return "and";
    case 0x0F:
      return "or";
    case 0x10:
      return "xor";
    case 0x11:
      return "neg";
    case 0x12:
      return "not";
    case 0x13:
      return "shl";
    case 0x14:
      return "shr";
    case 0x15:
      return "set";
    case 0x45:
      return "pop";
    case 0x80:
      return "pushv";
    case 0x84:
      return "push.i";
    case 0x86:
      return "dup";
    case 0x99:
    // The same operation with the 0x40 bit set, which marks an inline operand in the full word.
    case 0xD9:
      return "call";
    case 0x9C:
      return "ret";
    case 0x9D:
      return "exit";
    case 0x9E:
      return "popz";
    case 0xB6:
      return "b";
    case 0xB7:
      return "bt";
    case 0xB8:
      return "bf";
    case 0xBA:
      return "pushenv";
    case 0xBB:
      return "popenv";
    case 0xC0:
      return "push";
    case 0xC1:
      return "push.l";
    case 0xC2:
      return "push.g";
    case 0xC3:
      return "push.b";
    case 0xFF:
      // All of these share opcode 0xFF and are told apart by the low half of the word.
      switch (low16 & 0xFFFF) {
        case 0xFFF7:
          return "restorearef";
        case 0xFFF8:
          return "savearef";
        case 0xFFF9:
          return "setstatic";
        case 0xFFFA:
          return "isstaticok";
        case 0xFFFB:
          return "setowner";
        case 0xFFFC:
          return "pushac";
        case 0xFFFD:
          return "popaf";
        case 0xFFFE:
          return "pushaf";
        case 0xFFFF:
          return "chkindex";
        default:
          return "break";
      }
    default:
      return "unknown";
  }
}

// Sizes as stored in the code, not on the value stack: a variable or string is a 4-byte reference
// here, while VM_DataTypeSize gives a variable a full RValue.
int VM_OperandSizeOfType(uint32_t type) {
  switch (type & 0xF) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      return 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
    case VM_TYPE_VARIABLE:
    case VM_TYPE_STRING:
      return 4;
    default:
      return 0;
  }
}

const char* VM_TypeSuffix(uint32_t type) {
  // All 16 values of the masked type have an entry, so the index stays in range; types without a
  // suffix give an empty string.
  static const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                          ".~", ".u", "",   "",   "",   "",   "",   ".e"};
  return kSuffix[type & 0xF];
}

namespace {

void Appendf(StringBuilder& sb, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(StringBuilder& sb, const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  // Text beyond the buffer is cut off, still with its terminator.
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  sb.Append(buffer);
}

void PadTo(StringBuilder& sb, int used, int column) {
  for (int i = used; i < column; ++i) sb.Append(" ");
}

// Ids from 100000 are looked up through the code first, lower ones among the built-ins first.
// Whatever is still unnamed gets a last try through the code, then "unknown".
const char* VariableName(int32_t id, int32_t code) {
  const char* n = nullptr;
  if (id >= 100000) n = Code_Variable_GetName(nullptr, code, id);
  if (!n && id >= 0 && id < Variable_BuiltIn_GetCount()) n = Variable_BuiltIn_GetName(id);
  if (!n) n = Code_Variable_GetName(nullptr, code, id);
  return n ? n : "unknown";
}

}  // namespace

// Reads the operand without knowing the buffer's size, so the caller must make sure the whole
// instruction is there. A null console prints nothing but still returns the next offset.
int32_t VM_Disassemble(const char*, const uint8_t* byteCode, int32_t offset, tagIConsole* console) {
  const uint32_t word = uint32_t(VM_Int32At(byteCode + offset));
  const uint32_t opcode = word >> 24;
  const int32_t operandSize = (word & 0x40000000u) ? VM_OperandSizeOfType(VM_Type1(word)) : 0;
  const int32_t bytes = 4 + operandSize;
  StringBuilder sb;
  Appendf(sb, "[%08x] %08x : ", uint32_t(offset), word);
  for (int32_t i = 0; i < bytes; ++i) Appendf(sb, "%02x", byteCode[offset + i]);
  // Lines up the mnemonics whatever the length: a 4-byte instruction counts as 19 and gets 17
  // spaces, a 12-byte one counts as 35 and gets 1. The 11 is not the width of the prefix, which is
  // the same on each line.
  PadTo(sb, 11 + 2 * bytes, 36);
  const char* mnemonic = VM_OpcodeName(opcode, word & 0xFFFF);
  sb.Append(mnemonic);
  int used = int(strlen(mnemonic));
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  // With bit 0x80 set and 0x20 clear the instruction shows one type; with both clear it shows two.
  // An add of two variables reads "add.v.v", 7 characters, and is padded by 3. Opcodes with 0x20
  // set get no suffix.
  if ((opcode & 0xA0) == 0x80) {
    sb.Append(VM_TypeSuffix(t1));
    used += 2;
  } else if ((opcode & 0xA0) == 0) {
    sb.Append(VM_TypeSuffix(t1));
    sb.Append(VM_TypeSuffix(t2));
    used += 4;
  }
  PadTo(sb, used, 10);
  const uint8_t* operand = byteCode + offset + 4;
  if (opcode == VM_OP_PUSHI) {
    Appendf(sb, "%d", VM_Low16(word));
  } else if (word & 0x40000000u) {
    switch (t1) {
      case VM_TYPE_DOUBLE: {
        double d;
        // Copied rather than read in place, because code is aligned to 4 bytes only.
        memcpy(&d, operand, 8);
        Appendf(sb, "%f", d);
        break;
      }
      case VM_TYPE_FLOAT: {
        float f;
        memcpy(&f, operand, 4);
        Appendf(sb, "%f", double(f));
        break;
      }
      case VM_TYPE_INT32: {
        const int32_t v = VM_Int32At(operand);
        // Only calls to numbers below 100000 are looked up as built-ins; others print the number.
        BuiltinFunctionRecord* record =
            opcode == VM_OP_CALL && v < 100000 ? Code_Function_GetRecord(v) : nullptr;
        if (record)
          Appendf(sb, "%s", record->name);
        else
          Appendf(sb, "%d", v);
        break;
      }
      case VM_TYPE_INT64: {
        int64_t v;
        memcpy(&v, operand, 8);
        Appendf(sb, "%" PRId64, v);
        break;
      }
      case VM_TYPE_BOOL:
        sb.Append(VM_Int32At(operand) == 1 ? "true" : "false");
        break;
      case VM_TYPE_VARIABLE: {
        // Bit 29 must be set for the name to be looked up. The low 27 bits are the id, and bit 30
        // adds 100000 to the code from the word's low half: 0x60000005 with -7 gives id 5 and code
        // 99993.
        const uint32_t ref = uint32_t(VM_Int32At(operand));
        if (!(ref & (1u << 29))) {
          sb.Append("$unknown$");
        } else {
          int32_t code = VM_Low16(word);
          if (ref & (1u << 30)) code += 100000;
          Appendf(sb, "$%s$", VariableName(int32_t(ref & 0x07FFFFFF), code));
        }
        break;
      }
      case VM_TYPE_STRING: {
        // The hook may be unset or return null; both print an empty string.
        const char* text = g_VMGameString ? g_VMGameString(VM_Int32At(operand)) : nullptr;
        Appendf(sb, "\"%s\"", text ? text : "");
        break;
      }
      case VM_TYPE_DEBUG_STRING: {
        const char* text = g_VMDebugString ? g_VMDebugString(VM_Int32At(operand)) : nullptr;
        Appendf(sb, "\"%s\"", text ? text : "");
        break;
      }
      default:
        break;
    }
  } else if (t1 == VM_TYPE_IMMEDIATE && (opcode & 0x20) == 0) {
    Appendf(sb, "%d", VM_Low16(word));
  } else if (opcode & 0x20) {
    // Branch offsets count words from the branch itself: at offset 16, a value of -3 gives 16 -
    // 12, printed as 0x00000004.
    Appendf(sb, "0x%08x", uint32_t(offset + 4 * VM_BranchOffset(word)));
  }
  sb.Append("\n");
  // Passed through "%s" so that a percent sign in a script string is not read as a format.
  if (console) console->Output("%s", sb.CStr());
  return offset + bytes;
}

void VM_DisassembleCode(const char* codeName, const VMBuffer* buffer, tagIConsole* console) {
  if (!buffer || !buffer->byteCode) return;
  for (int32_t at = 0; at + 4 <= buffer->size;) {
    const uint32_t word = uint32_t(VM_Int32At(buffer->byteCode + at));
    const int32_t operand = (word & 0x40000000u) ? VM_OperandSizeOfType(VM_Type1(word)) : 0;
    // Stops before an operand that is cut off. With size 8, a word at 4 with a 4-byte operand
    // would need 12 bytes, so it is not printed.
    if (at + 4 + operand > buffer->size) break;
    at = VM_Disassemble(codeName, buffer->byteCode, at, console);
  }
}
