// The game-state dump taken while byte code runs: the frame piece of the running script
// and the call stack's record of the code that called it.
#include <gtest/gtest.h>

#include <vector>

#include "assets/game_header.h"
#include "core/runtime_flags.h"
#include "debug/debug_dumps.h"
#include "debug/debug_reply.h"
#include "vm/interp_fixture.h"
#include "vm/interp_internal.h"

namespace {

using kvtest::DebugReplyReader;

// Runs small assembled programs whose built-in calls dump the debugger's view of the running code,
// then decodes the dumps field by field. The capture has to happen inside the call, while the
// frames of the running script and its caller still exist. A built-in gets no pointer for results
// of its own, so it leaves the bytes in these globals, and the test reads them after Run returns.
// The readers move forward with each call, so the order of the checks is the order of the fields.
std::vector<uint8_t> g_callStackFrame;
std::vector<uint8_t> g_callStackRecord;

// A built-in that dumps the frame piece and the call stack of the code that calls it.
void CallStackCapture(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Both dumps are made in the same call and therefore describe the same moment.
  g_callStackFrame = kvtest::DebugWritten([](IBuffer* b) {
                       Debug_WriteGameState(b, kDebugStateCallStack | kDebugStateLocals);
                     }).bytes;
  g_callStackRecord = kvtest::DebugWritten([](IBuffer* b) {
                        Debug_WriteCallStack(b, g_VMCurrentFrame, true);
                      }).bytes;
  // The calling code takes a value from the stack after the call, so one must be returned.
  result = RValue(0.0);
}

// Gives the address of the code's first byte; adding a position from a dump names an instruction.
uint64_t DebugCallStackAddress(const CCode* code) {
  return Debug_CodeAddressOf(code->byteCode->byteCode, 0);
}

// Adds nothing to InterpWorld but gives these tests a suite name of their own.
class DebugCallStack : public kvtest::InterpWorld {};

TEST_F(DebugCallStack, TheCallerOfTheRunningScriptIsOneRecord) {
  Function_Add("capture_state", CallStackCapture, 0);
  // inner makes the capture, drops that result and returns its argument, so the 5 that outer
  // pushes comes back as the result of Run.
  Script("inner", "call.i capture_state 0\npopz.v\npush.v arg.0\nret.v", 1);
  CCode* outer = Code("push.d 5\nconv.d.v\ncall.i inner 1\nret.v");
  // Emptied so that bytes from an earlier capture cannot be read as this one's.
  g_callStackFrame.clear();
  EXPECT_DOUBLE_EQ(Run(outer).val, 5);
  ASSERT_FALSE(g_callStackRecord.empty());

  DebugReplyReader frame;
  frame.bytes = g_callStackFrame;
  // inner is the only script defined here, so it is entry 0.
  EXPECT_EQ(frame.U64(), DebugCallStackAddress(kvtest::InterpScripts()[0].code));
  const uint32_t at = frame.U32();
  {
    // The frame's code address and position name the instruction a debugger would set a
    // breakpoint on: the breakpoint list takes it.
    const uint64_t address = DebugCallStackAddress(kvtest::InterpScripts()[0].code) + at;
    kvtest::DebugRequestBytes list;
    list.U32(1).U64(address).U32(1);
    DebugRequest request{list.bytes.data(), uint32_t(list.bytes.size()), 0};
    // The request is written in the older layout, without a condition size, so the flag is off for
    // this one call and put back straight after it.
    const bool newer = g_NewerRuntime;
    g_NewerRuntime = false;
    Debug_SetBreakpoints(&request);
    g_NewerRuntime = newer;
    // The table is searched by pointer, which means the address from the dump has to be turned
    // into a code word first.
    EXPECT_NE(Debug_FindBreakpoint(Debug_CodeWordOfAddress(address)), nullptr);
    // Taking the break word out before the list is emptied leaves inner's code as it was.
    Debug_DisarmBreakpoints();
    Debug_ClearBreakpoints();
  }
  // Self and other are each a value and a kind; with neither present both pairs read 0xFFFFFFFF
  // and KIND_UNSET.
  EXPECT_EQ(frame.U32(), 0xFFFFFFFFu) << "no self";
  EXPECT_EQ(frame.U32(), uint32_t(KIND_UNSET));
  EXPECT_EQ(frame.U32(), 0xFFFFFFFFu) << "no other";
  EXPECT_EQ(frame.U32(), uint32_t(KIND_UNSET));

  DebugReplyReader r;
  r.bytes = g_callStackRecord;
  // The record starts with the running script's arguments. After them come the number of frames
  // below and, for each, the code address, position, self, other, arguments and locals.
  ASSERT_EQ(r.U32(), 1u) << "the running script's one argument";
  EXPECT_EQ(r.Number(), 5);
  ASSERT_EQ(r.U32(), 1u) << "one call frame below";
  EXPECT_EQ(r.U64(), DebugCallStackAddress(outer));
  const uint32_t position = r.U32();
  // outer has already executed its push and is inside its call, so the position is past 0 but
  // still within the code, whose size is in bytes.
  EXPECT_GT(position, 0u);
  EXPECT_LT(position, uint32_t(outer->byteCode->size));
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.U32(), uint32_t(KIND_UNSET));
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.U32(), uint32_t(KIND_UNSET));
  EXPECT_EQ(r.U32(), 0u) << "the outer code has no arguments";
  // The end of the record is checked only when the locals block starts with 0; otherwise what
  // follows is left unread.
  if (r.U32() == 0) {
    EXPECT_TRUE(r.AtEnd()) << "an empty locals block ends the record";
  }
}

void CallStackCaptureSelf(RValue& result, CInstance*, CInstance*, int, RValue*) {
  g_callStackFrame =
      kvtest::DebugWritten([](IBuffer* b) { Debug_WriteGameState(b, kDebugStateSelf); }).bytes;
  result = RValue(0.0);
}

TEST_F(DebugCallStack, SelfIsDumpedOnlyWhenItIsAnInstance) {
  Function_Add("capture_self", CallStackCaptureSelf, 0);
  CCode* code = Code("call.i capture_self 0\nret.v");
  CInstance* instance = Instance(100007);
  // A plain struct, not an instance. It is passed as self through a cast, so the dump has to tell
  // the two apart by looking at the object.
  VXObjectBase* record = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  struct Case {
    CInstance* self;
    bool objectValues;  // the game file's option bit 15
  };
  const Case cases[] = {
      {instance, false},
      {instance, true},
      {reinterpret_cast<CInstance*>(record), true},
  };
  for (const Case& c : cases) {
    // Chooses how self and other are written: as kind, handle and object kind when on, or as a
    // bare instance id when off.
    g_GameHeader.jsMode = c.objectValues;
    Run(code, {}, c.self);
    DebugReplyReader r;
    r.bytes = g_callStackFrame;
    // Skips the code address and the position, which the test above checks.
    r.U64();
    r.U32();
    for (int i = 0; i < 2; ++i) {  // self, then other (the same here)
      if (c.objectValues) {
        EXPECT_EQ(r.U32(), uint32_t(KIND_OBJECT));
        EXPECT_EQ(r.U64(), Debug_HandleOf(c.self));
        EXPECT_EQ(r.S32(), c.self->objectKind);
      } else {
        EXPECT_EQ(r.U32(), 100007u);
      }
    }
    EXPECT_EQ(r.U32(), 0u) << "no locals asked for";
    const bool isInstance = c.self == instance;
    // A count of dumped instances follows. It is 0 for the struct, even though the struct was
    // written as self just before.
    ASSERT_EQ(r.U32(), isInstance ? 1u : 0u);
    if (isInstance) {
      EXPECT_EQ(r.U32(), 100007u) << "the dump starts with the id";
    }
  }
  // The header is global, so the setting is switched off again for the tests that follow.
  g_GameHeader.jsMode = false;
}

TEST_F(DebugCallStack, WithoutTheBitTheRecordIsTheMarkerAlone) {
  // Without the bit no frame is looked at, so a null frame is enough and only the four marker
  // bytes come out.
  EXPECT_EQ(kvtest::DebugWritten([](IBuffer* b) { Debug_WriteCallStack(b, nullptr, false); }).bytes,
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
