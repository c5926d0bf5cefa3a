// The debugger's breakpoint list, arming, stepping and restart, driven through packets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "data/buffer.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "run/event_dispatch.h"
#include "vm/code_object.h"
#include "vm/interp.h"

namespace {

// Sends hand-made debugger packets to ProcessDebugPacket and checks their effect on a made-up
// piece of byte code 300 words long. Arming a breakpoint swaps a code word for VM_BREAKPOINT_WORD
// and keeps the original in the breakpoint's entry; disarming puts it back. The layout of a list
// packet depends on g_NewerRuntime, so each test with records sets that before calling SendList.
// Adding a word's index to this base makes each plain word different, so a restored word shows
// that it went back to its own place.
constexpr uint32_t kDebuggerAddWord = 0x0C000000u;
// An instruction with an 8-byte inline operand: the two words after it are not code words.
constexpr uint32_t kDebuggerOperandWord = 0x40000000u;

// One entry of the list sent by command 9. The condition bytes go out only for the newer runtime.
struct DebuggerBreakRecord {
  const uint32_t* address;
  uint32_t enabled;
  std::vector<uint8_t> condition;
  uint64_t wire = 0;  // sent in place of the address when set
};

}  // namespace

class DebugBreakpoints : public ::testing::Test {
 protected:
  // Sets up code whose first instruction covers words 0 to 2, followed by one-word instructions
  // from word 3 on.
  void SetUp() override {
    savedNewer = g_NewerRuntime;
    code = new CCode(0x7777, 1);
    code->byteCode = new VMBuffer;
    // The size is in bytes: 300 words are 1200.
    code->byteCode->size = 4 * kWords;
    words = static_cast<uint32_t*>(
        MemoryManager_Alloc(uint32_t(4 * kWords), __FILE__, __LINE__, false));
    code->byteCode->byteCode = reinterpret_cast<uint8_t*>(words);
    words[0] = kDebuggerOperandWord;
    // These two are operands of word 0, so their addresses lie inside the code without being
    // instructions. The patterns make an unwanted write visible.
    words[1] = 0x11111111u;
    words[2] = 0x22222222u;
    for (int i = 3; i < kWords; ++i) words[i] = kDebuggerAddWord + uint32_t(i);
  }
  // The breakpoints are cleared while the code words still exist, since that may have to write
  // saved words back. byteCode is nulled after its delete so that deleting code cannot reach it
  // again.
  void TearDown() override {
    Debug_ClearBreakpoints();
    Debug_Close();
    g_NewerRuntime = savedNewer;
    delete code->byteCode;
    code->byteCode = nullptr;
    delete code;
  }
  // Hands a command 9 packet over (no reply is sent, so no connection is needed).
  void SendList(const std::vector<DebuggerBreakRecord>& records, int64_t countOverride = -1) {
    // The first 16 bytes are kept free for the header, which can be filled in only once the total
    // size is known.
    std::vector<uint8_t> bytes(16, 0);
    auto put32 = [&](uint32_t v) {
      const size_t at = bytes.size();
      bytes.resize(at + 4);
      memcpy(bytes.data() + at, &v, 4);
    };
    // An override of 0 or more replaces the true count, which lets a test claim more records than
    // it sends.
    put32(countOverride >= 0 ? uint32_t(countOverride) : uint32_t(records.size()));
    for (const DebuggerBreakRecord& r : records) {
      const uint64_t address = r.wire ? r.wire : uint64_t(reinterpret_cast<uintptr_t>(r.address));
      put32(uint32_t(address));
      put32(uint32_t(address >> 32));
      put32(r.enabled);
      // An older record is 12 bytes: the address in two halves, then the enabled word. The newer
      // one adds a condition size and that many bytes.
      if (g_NewerRuntime) {
        put32(uint32_t(r.condition.size()));
        bytes.insert(bytes.end(), r.condition.begin(), r.condition.end());
      }
    }
    // The third word is the size of the whole packet, header included; the fourth is the command.
    const uint32_t header[4] = {kDebugMagic, 44, uint32_t(bytes.size()), 9};
    memcpy(bytes.data(), header, 16);
    ProcessDebugPacket(nullptr, &reply, bytes.data(), int32_t(bytes.size()));
  }
  void SendCommand(uint32_t command, uint32_t number) {
    // Five words, so the size field is 20.
    const uint32_t packet[5] = {kDebugMagic, 44, 20, command, number};
    ProcessDebugPacket(nullptr, &reply, reinterpret_cast<const uint8_t*>(packet), 20);
  }
  static constexpr int kWords = 300;
  CCode* code = nullptr;
  uint32_t* words = nullptr;
  bool savedNewer = false;
  IBuffer reply{4096, buffer_grow, 1};
};

TEST_F(DebugBreakpoints, AnEmptyListStillEndsTheStartUpWait) {
  // The flag is global and may still be set from earlier, which would let the check pass without
  // the packet.
  g_DebugLink.breakpointsReceived = false;
  SendList({});
  EXPECT_TRUE(g_DebugLink.breakpointsReceived);
}

TEST_F(DebugBreakpoints, ABreakpointIsArmedAndRemovingItRestoresTheWord) {
  g_NewerRuntime = false;
  SendList({{&words[3], 1, {}}});
  EXPECT_EQ(words[3], VM_BREAKPOINT_WORD);
  const VMBreakpoint* b = Debug_FindBreakpoint(&words[3]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->savedWord, kDebuggerAddWord + 3);
  // A second list sent while armed keeps the game's word as the saved one.
  SendList({{&words[3], 1, {}}, {&words[4], 1, {}}});
  // Taking the current word again at this point would save the break word itself, and the original
  // instruction would be lost.
  EXPECT_EQ(Debug_FindBreakpoint(&words[3])->savedWord, kDebuggerAddWord + 3);
  Debug_DisarmBreakpoints();
  EXPECT_EQ(words[3], kDebuggerAddWord + 3);
  EXPECT_EQ(words[4], kDebuggerAddWord + 4);
  Debug_ArmBreakpoints();
  // Enabled 0 removes only the breakpoint that is listed. words[4] is not mentioned and stays
  // armed.
  SendList({{&words[3], 0, {}}});
  EXPECT_EQ(words[3], kDebuggerAddWord + 3);
  EXPECT_EQ(Debug_FindBreakpoint(&words[3]), nullptr);
  EXPECT_EQ(words[4], VM_BREAKPOINT_WORD);
}

TEST_F(DebugBreakpoints, TheGameDatasCodeAddressPlusAnOffsetNamesThatInstruction) {
  g_NewerRuntime = false;
  // Addresses on the wire need not be pointers: this base plus a byte offset names a word, so base
  // + 24 is words[6].
  const uint64_t base = Debug_CodeAddressOf(code->byteCode->byteCode, 0);
  // Has the top bit set like a code address might, but is expected to belong to no code.
  const uint64_t nothing = (uint64_t(1) << 63) | (uint64_t(0x7FFFFFF0) << 32);
  SendList({{nullptr, 1, {}, base + 4 * 6},
            {nullptr, 1, {}, base + 4 * 1},  // the operand of word 0
            {nullptr, 1, {}, nothing + 4 * 6}});
  EXPECT_EQ(words[6], VM_BREAKPOINT_WORD);
  EXPECT_EQ(words[1], 0x11111111u);
  int used = 0;
  // Just one entry in use shows that the operand and the unknown address did not take up a place
  // in the table.
  for (const VMBreakpoint& b : g_VMBreakpoints) used += b.address != nullptr;
  EXPECT_EQ(used, 1);
}

TEST_F(DebugBreakpoints, TheSameAddressTwiceKeepsTheFirstCondition) {
  g_NewerRuntime = true;
  // The two conditions differ in length as well as content, so a size of 3 already rules out the
  // second.
  SendList({{&words[5], 1, {1, 2, 3}}, {&words[5], 1, {9, 9, 9, 9, 9}}});
  const VMBreakpoint* b = Debug_FindBreakpoint(&words[5]);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->conditionSize, 3);
  EXPECT_EQ(memcmp(b->conditionData, "\x01\x02\x03", 3), 0);
}

TEST_F(DebugBreakpoints, TheTableTakes255AndReleasesTheRestsConditions) {
  g_NewerRuntime = true;
  std::vector<DebuggerBreakRecord> records;
  // The records cover words 3 to 258, all of them plain instructions inside the 300 words.
  for (int i = 0; i < 256; ++i) records.push_back({&words[3 + i], 1, {uint8_t(i), 7}});
  SendList(records);
  int taken = 0;
  for (int i = 0; i < 256; ++i) taken += Debug_FindBreakpoint(&words[3 + i]) ? 1 : 0;
  EXPECT_EQ(taken, 255);
  EXPECT_EQ(Debug_FindBreakpoint(&words[3 + 255]), nullptr);
  // The 256th record found no room, so its word must still be the game's own.
  EXPECT_EQ(words[3 + 255], kDebuggerAddWord + 258);
}

TEST_F(DebugBreakpoints, TheOlderRuntimeReadsNoConditions) {
  g_NewerRuntime = false;
  // Two records are needed here: a reader that looked for a condition size after the first would
  // take the low half of the second address for it.
  SendList({{&words[6], 1, {}}, {&words[7], 1, {}}});
  ASSERT_NE(Debug_FindBreakpoint(&words[6]), nullptr);
  ASSERT_NE(Debug_FindBreakpoint(&words[7]), nullptr);
  EXPECT_EQ(Debug_FindBreakpoint(&words[7])->conditionSize, 0);
}

TEST_F(DebugBreakpoints, AnAddressOutsideTheCodeWordsChangesNothing) {
  g_NewerRuntime = false;
  uint32_t elsewhere = 0x12345678u;
  // Four ways to miss: memory outside the code, an operand, two bytes into an instruction, and one
  // word past the end.
  SendList(
      {{&elsewhere, 1, {}},
       {&words[1], 1, {}},  // an inline operand
       {reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(&words[8]) + 2), 1, {}},
       {&words[kWords], 1, {}}});
  EXPECT_EQ(elsewhere, 0x12345678u);
  EXPECT_EQ(words[1], 0x11111111u);
  EXPECT_EQ(words[8], kDebuggerAddWord + 8);
  for (const VMBreakpoint& b : g_VMBreakpoints) EXPECT_EQ(b.address, nullptr);
}

TEST_F(DebugBreakpoints, ACountPastThePacketIsCut) {
  g_NewerRuntime = true;
  // The claimed count is far too large, but the one record that is really there must still be
  // taken.
  SendList({{&words[9], 1, {1}}}, 0x7FFFFFFF);
  EXPECT_NE(Debug_FindBreakpoint(&words[9]), nullptr);
  // A condition size past the packet ends the list without reading beyond it.
  std::vector<uint8_t> bytes(16 + 4 + 16, 0);
  const uint32_t header[4] = {kDebugMagic, 44, uint32_t(bytes.size()), 9};
  memcpy(bytes.data(), header, 16);
  const uint32_t n = 1;
  const uint64_t address = reinterpret_cast<uintptr_t>(&words[10]);
  // Added to position 36 in 32 bits, this size wraps round to 20, so a check of the sum alone
  // would accept it.
  const uint32_t enabled = 1, size = 0xFFFFFFF0u;
  memcpy(bytes.data() + 16, &n, 4);
  memcpy(bytes.data() + 20, &address, 8);
  memcpy(bytes.data() + 28, &enabled, 4);
  memcpy(bytes.data() + 32, &size, 4);
  ProcessDebugPacket(nullptr, &reply, bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(Debug_FindBreakpoint(&words[10]), nullptr);
}

TEST_F(DebugBreakpoints, RestartSuspendsTheBreakpointsAndRequestsTheRestart) {
  g_NewerRuntime = false;
  SendList({{&words[11], 1, {}}});
  ASSERT_EQ(words[11], VM_BREAKPOINT_WORD);
  // The request is a global of the run loop, so it is put back at the end of the test.
  const int32_t savedRequest = RoomChangeRequest;
  SendCommand(14, 0);
  EXPECT_EQ(RoomChangeRequest, -200);
  EXPECT_TRUE(g_DebugLink.breakpointsSuspended);
  EXPECT_EQ(words[11], kDebuggerAddWord + 11);
  // Until the restarted game enters its first room no break word goes back in.
  Debug_ArmBreakpoints();
  EXPECT_EQ(words[11], kDebuggerAddWord + 11);
  RoomChangeRequest = savedRequest;
}

TEST_F(DebugBreakpoints, AStepWithoutAFrameStartsFromNoLine) {
  // A step has to let a paused game go on, which the check on paused below confirms.
  g_DebugLink.paused = true;
  SendCommand(6, 1);
  EXPECT_EQ(g_VMStep.mode, 1);
  EXPECT_EQ(g_VMStep.lastLine, -1);
  EXPECT_EQ(g_VMStep.lastCode, nullptr);
  EXPECT_EQ(g_VMStep.depth, 0);
  EXPECT_FALSE(g_DebugLink.paused);
  // The step state is global too; put back so that code run by a later test does not start in the
  // middle of a step.
  g_VMStep.mode = -1;
}
