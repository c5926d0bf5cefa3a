// Breakpoints, line tables, the disassembler and debug_get_callstack.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/value_array.h"
#include "interp_fixture.h"
#include "vm/script_stack.h"

namespace kvtest {
namespace {

// These tests drive the debugger side of the interpreter through global state: a breakpoint table,
// hook functions, a step request and the script stack head. InterpDebug empties the breakpoint
// table after the base set-up and again before the base tear-down, so no record passes from one
// test to the next. Breakpoint tests add a record, write the break word over the code with ArmAll,
// run, and count pauses through a hook. The others call the line lookup, disassembler, opcode and
// callstack functions directly and compare exact results.
class InterpDebug : public InterpWorld {
 protected:
  void SetUp() override {
    InterpWorld::SetUp();
    Debug_InitBreakpoints();
  }
  void TearDown() override {
    Debug_InitBreakpoints();
    InterpWorld::TearDown();
  }
};

// A global because the hooks are lambdas without captures; each test that counts pauses sets it to
// 0 first.
int g_pauses = 0;

// An entry with a null address is free and is skipped. No copy is kept here of the word being
// overwritten; Debug_DisarmBreakpoints is what puts it back.
void ArmAll() {
  for (VMBreakpoint& b : g_VMBreakpoints)
    if (b.address) *b.address = VM_BREAKPOINT_WORD;
}

TEST_F(InterpDebug, BreakpointsAreHitAndCleared) {
  g_pauses = 0;
  g_VMDebuggerHooks.IsConnected = [] { return true; };
  g_VMDebuggerHooks.WaitWhilePaused = [](VMExecFrame*) { ++g_pauses; };
  g_VMDebuggerHooks.ArmBreakpoints = ArmAll;
  CCode* code = Code("push.i 2\nconv.i.v\npush.i 3\nconv.i.v\nadd.v.v\nret.v");
  // The add is at byte 24 (two 8-byte pushes, two conversions).
  auto* add = reinterpret_cast<uint32_t*>(code->byteCode->byteCode + 24);
  // Read before arming, while the word is still the real add instruction.
  const uint32_t addWord = *add;
  Debug_AddBreakpoint(add, 0, nullptr);
  ArmAll();
  EXPECT_DOUBLE_EQ(Run(code).val, 5);
  EXPECT_EQ(g_pauses, 1);
  // The second run must pause as well, so the break word has to be in place again after the first
  // hit, and the add must still execute for the sum to be 5.
  EXPECT_DOUBLE_EQ(Run(code).val, 5);
  EXPECT_EQ(g_pauses, 2);
  Debug_DisarmBreakpoints();
  EXPECT_EQ(*add, addWord);
  Debug_RemoveBreakpoint(add);
  // With the record removed ArmAll finds no address to write to, so the count stays at 2.
  ArmAll();
  EXPECT_DOUBLE_EQ(Run(code).val, 5);
  EXPECT_EQ(g_pauses, 2);
}

TEST_F(InterpDebug, ConditionsAtOrBelowOneHalfSkipTheStop) {
  g_pauses = 0;
  g_VMDebuggerHooks.IsConnected = [] { return true; };
  g_VMDebuggerHooks.WaitWhilePaused = [](VMExecFrame*) { ++g_pauses; };
  // The result is exactly one half, the upper edge of the values that skip the stop. The condition
  // block is ignored here, so its content does not matter.
  g_VMDebuggerHooks.EvaluateCondition = [](const void*, int32_t, double* out) {
    *out = 0.5;
    return true;
  };
  CCode* code = Code("push.i 2\nconv.i.v\nret.v");
  auto* first = reinterpret_cast<uint32_t*>(code->byteCode->byteCode);
  // The table owns the condition block and releases it when the record goes.
  auto* condition = new uint8_t[1]{'x'};
  Debug_AddBreakpoint(first, 1, condition);
  ArmAll();
  EXPECT_DOUBLE_EQ(Run(code).val, 2);
  EXPECT_EQ(g_pauses, 0);
}

TEST_F(InterpDebug, TableKeepsOneEntryPerAddressAndAtMost255) {
  static uint32_t words[300];
  Debug_AddBreakpoint(&words[0], 0, nullptr);
  Debug_AddBreakpoint(&words[0], 0, nullptr);
  int used = 0;
  for (const VMBreakpoint& b : g_VMBreakpoints) used += b.address != nullptr;
  EXPECT_EQ(used, 1);
  // Asks for 300 distinct addresses in total. The first 255, words[0] to words[254], fill the
  // table, which makes words[255] the first one that cannot be found.
  for (int i = 1; i < 300; ++i) Debug_AddBreakpoint(&words[i], 0, nullptr);
  used = 0;
  for (const VMBreakpoint& b : g_VMBreakpoints) used += b.address != nullptr;
  EXPECT_EQ(used, 255);
  EXPECT_EQ(Debug_FindBreakpoint(&words[255]), nullptr);
  Debug_RemoveBreakpoint(&words[299]);  // not in the table: nothing changes
  used = 0;
  for (const VMBreakpoint& b : g_VMBreakpoints) used += b.address != nullptr;
  EXPECT_EQ(used, 255);
  Debug_ClearBreakpoints();
  Debug_DisarmBreakpoints();  // nothing armed: nothing written
  for (uint32_t w : words) EXPECT_EQ(w, 0u);
}

TEST_F(InterpDebug, LineTablesFollowLineMarkers) {
  static const char source[] = "a = 1;\nb = 2;\n#line other.kvl 10\nc = 3;\nd = 4;\n";
  const int32_t positions[] = {0, 8, 16, 36, 43};
  const int expected[] = {1, 2, 10, 11, 12};
  for (size_t i = 0; i < std::size(positions); ++i) {
    VMDebugLineEntry e{0, positions[i]};
    char* file = nullptr;
    EXPECT_EQ(VMDebugInfo_GetSourceLine(&e, source, &file), expected[i]) << positions[i];
    if (i >= 2) {
      ASSERT_NE(file, nullptr);
      EXPECT_STREQ(file, "other.kvl");
    } else {
      EXPECT_EQ(file, nullptr);
    }
    // The caller releases the name; before the marker the pointer is still null here.
    MemoryManager_Free(file);
  }
  // Position 1000 is past the end of the text, which gives -1; a null file argument is accepted.
  VMDebugLineEntry outside{0, 1000};
  EXPECT_EQ(VMDebugInfo_GetSourceLine(&outside, source, nullptr), -1);
  VMDebugLineEntry second{0, 9};
  EXPECT_STREQ(VMDebugInfo_GetSourceLineText(&second, source), "b = 2;");
  EXPECT_STREQ(VMDebugInfo_GetSourceLineText(nullptr, source), "<unknown source line>");
}

TEST_F(InterpDebug, LineEntriesNeedEightBytes) {
  // Pairs of code offset and source position: (0, 5) and (16, 9). A lookup takes the last entry at
  // or before the offset, so 20 finds 9 and 4 finds 5.
  int32_t data[4] = {0, 5, 16, 9};
  VMBuffer buffer;
  buffer.byteCode = reinterpret_cast<uint8_t*>(data);
  buffer.size = 16;
  const VMDebugLineEntry* e = VMDebugInfo_FindLineEntry(&buffer, 20);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->position, 9);
  EXPECT_EQ(VMDebugInfo_FindLineEntry(&buffer, 4)->position, 5);
  buffer.size = 4;
  EXPECT_EQ(VMDebugInfo_FindLineEntry(&buffer, 20), nullptr);
  buffer.byteCode = nullptr;  // not owned
}

struct CaptureConsole : tagIConsole {
  std::string text;
  void Output(const char* format, ...) override {
    // One call's text is cut at 4095 characters, while the collected text grows over all calls.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
  }
};

TEST_F(InterpDebug, DisassemblerText) {
  void (*seven)(RValue&, CInstance*, CInstance*, int,
                RValue*) = [](RValue& r, CInstance*, CInstance*, int, RValue*) { r = RValue(7.0); };
  Function_Add("seven", seven, 0);
  // Disassembled but not run, so the branch to itself cannot hang the test.
  CCode* code = Code(
      "push.i.e 5\npush.i 70000\nadd.i.i\npush.s \"hi\"\npop.v.v self.x\n"
      "call.i seven 0\nloop:\nb loop\npush.d 1.5\nchkindex\n");
  CaptureConsole console;
  VM_DisassembleCode("kvl_Test", code->byteCode, &console);
  // The index depends on what else is registered, so the call line is built at run time. The index
  // is printed as the first byte of a little-endian operand, which fits values below 256.
  int seven_index = -1;
  ASSERT_TRUE(Code_Function_Find("seven", &seven_index));
  char call[128];
  snprintf(call, sizeof(call), "[00000020] d9020000 : 000002d9%02x000000         call.i    seven\n",
           seven_index);
  // Columns: bytes padded to 36 (counted from 11), mnemonic and suffixes padded to 46.
  const std::string expected =
      std::string(
          "[00000000] 840f0005 : 05000f84                 push.i.e  5\n"
          "[00000004] c0020000 : 000002c070110100         push.i    70000\n"
          "[0000000c] 0c220000 : 0000220c                 add.i.i   \n"
          "[00000010] c0060000 : 000006c000000000         push.s    \"hi\"\n"
          "[00000018] 4555ffff : ffff5545a08601a0         pop.v.v   $x$\n") +
      call +
      "[00000028] b6000000 : 000000b6                 b         0x00000028\n"
      "[0000002c] c0000000 : 000000c0000000000000f83f push.d    1.500000\n"
      "[00000038] ffffffff : ffffffff                 chkindex  \n";
  // The second column is the instruction word, the third its bytes in memory order: 840f0005
  // becomes 05000f84. The constant 70000 is 0x11170, hence the operand bytes 70110100.
  EXPECT_EQ(console.text, expected);
}

TEST_F(InterpDebug, OpcodeNamesAndSuffixes) {
  // Opcode 0xFF covers several mnemonics, told apart by the second argument.
  EXPECT_STREQ(VM_OpcodeName(0xFF, 0xFFFC), "pushac");
  EXPECT_STREQ(VM_OpcodeName(0xFF, 0x0000), "break");
  EXPECT_STREQ(VM_OpcodeName(0x01, 0), "unknown");
  EXPECT_STREQ(VM_TypeSuffix(7), ".ds");
  EXPECT_STREQ(VM_TypeSuffix(12), "");
  EXPECT_EQ(VM_DataTypeSize(VM_TYPE_VARIABLE), 16);
  EXPECT_EQ(VM_DataTypeSize(VM_TYPE_BOOL), 4);
  EXPECT_EQ(VM_DataTypeSize(9), 0);
}

TEST_F(InterpDebug, OldOpcodesAreRemappedByTheSharedTable) {
  // Old 17..22 become set with kinds 1..6; the rest of the word is kept.
  EXPECT_EQ(VM_UpgradeOldInstruction(0x11220000u), 0x15220100u);
  // 0x16 is 22, so the kind is 22 - 16 = 6, stored in bits 8 to 15.
  EXPECT_EQ(VM_UpgradeOldInstruction(0x16220000u), 0x15220600u);
  EXPECT_EQ(VM_UpgradeOldInstruction(0x41C50000u | 0x00), 0x45C50000u);
  EXPECT_EQ(VM_UpgradeOldInstruction(0x1F000000u), 0x1F000000u);
}

TEST_F(InterpDebug, CallstackListsTheChain) {
  // The stored line is zero-based, so 4 is listed as 5; -1 lists the name without a line.
  ScriptStackFrame outer{nullptr, "kvl_Script_outer", 4};
  ScriptStackFrame inner{&outer, "builtin", -1};
  ScriptStackFrame* saved = g_ScriptStackHead;
  g_ScriptStackHead = &inner;
  RValue all, none;
  RValue zero(0.0);
  F_DebugGetCallstack(all, nullptr, nullptr, 0, nullptr);
  F_DebugGetCallstack(none, nullptr, nullptr, 1, &zero);
  // The frames are locals, so the head is restored before any ASSERT can return early.
  g_ScriptStackHead = saved;
  ASSERT_EQ(all.Kind(), KIND_ARRAY);
  ASSERT_EQ(Array_Length(all.arr), 3);
  EXPECT_EQ(Text(*Array_Entry(all.arr, 0)), "builtin");
  EXPECT_EQ(Text(*Array_Entry(all.arr, 1)), "kvl_Script_outer:5");
  EXPECT_EQ(Array_Entry(all.arr, 2)->Kind(), KIND_NUMBER);
  ASSERT_EQ(Array_Length(none.arr), 1);
  // A depth of 0 leaves just the closing number 0.
  EXPECT_EQ(Array_Entry(none.arr, 0)->val, 0);
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

std::vector<int32_t> g_stops;

TEST_F(InterpDebug, StepIntoStopsWhenTheLineChanges) {
  g_stops.clear();
  g_VMDebuggerHooks.IsConnected = [] { return true; };
  // Each stop asks for the next step into.
  g_VMDebuggerHooks.WaitWhilePaused = [](VMExecFrame*) {
    g_stops.push_back(g_VMStep.lastLine);
    // Without this new request the run would not stop again at the next line.
    g_VMStep.mode = 0;
  };
  static const char source[] = "x = 1;\ny = 2;\nreturn x + y;\n";
  g_VMCodeSource = [](CCode*) -> const char* { return source; };
  // Each assignment takes 8 + 4 + 8 = 20 bytes, so the statements begin at offsets 0, 20 and 40,
  // matching source positions 0, 7 and 14.
  CCode* code = Code(
      "push.i 1\nconv.i.v\npop.v.v local.x\npush.i 2\nconv.i.v\npop.v.v local.y\n"
      "push.v local.x\npush.v local.y\nadd.v.v\nret.v");
  // Debug information: offset -> source position (lines 1, 2 and 3).
  static int32_t info[] = {0, 0, 20, 7, 40, 14};
  auto* debug = new VMBuffer();
  debug->byteCode = reinterpret_cast<uint8_t*>(info);
  debug->size = sizeof(info);
  code->debugBuffer = debug;
  g_VMStep = VMStepRequest{};
  g_VMStep.mode = 0;
  EXPECT_DOUBLE_EQ(Run(code).val, 3);
  // The last stop left a step request behind, which would otherwise reach later runs.
  g_VMStep = VMStepRequest{};
  g_VMCodeSource = nullptr;
  EXPECT_EQ(g_stops, (std::vector<int32_t>{1, 2, 3}));
  // The entries are a static array, so the buffer lets go of them before it is deleted, and the
  // code must not keep a pointer to the deleted buffer.
  debug->byteCode = nullptr;
  code->debugBuffer = nullptr;
  delete debug;
}

}  // namespace
}  // namespace kvtest
