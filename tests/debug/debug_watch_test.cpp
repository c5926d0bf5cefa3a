// Watches on the interpreter: compiled expression records run on the scratch instance or
// the stopped frame, with failures answered "Unable to evaluate" and no error shown, and
// patches checked before any word changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "debug/debug_link.h"
#include "debug/debug_watch.h"
#include "vm/interp_asm.h"
#include "vm/interp_fixture.h"
#include "vm/interp_internal.h"

namespace {

void DebuggerPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void DebuggerPutText(std::vector<uint8_t>& out, const std::string& text) {
  DebuggerPut32(out, uint32_t(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

struct DebuggerRecord {
  std::vector<uint8_t> code;
  std::vector<std::string> strings;
  std::vector<uint32_t> stringUses;
  std::vector<uint32_t> functionOffsets;  // of one function "no_such_function"

  void AppendTo(std::vector<uint8_t>& out) const {
    DebuggerPutText(out, "watch source");
    DebuggerPut32(out, uint32_t(code.size()));
    out.insert(out.end(), code.begin(), code.end());
    DebuggerPut32(out, 0);  // variables
    DebuggerPut32(out, functionOffsets.empty() ? 0 : 1);
    if (!functionOffsets.empty()) {
      DebuggerPutText(out, "no_such_function");
      DebuggerPut32(out, uint32_t(functionOffsets.size()));
      for (uint32_t o : functionOffsets) DebuggerPut32(out, o);
    }
    DebuggerPut32(out, uint32_t(strings.size()));
    for (const std::string& s : strings) DebuggerPutText(out, s);
    DebuggerPut32(out, uint32_t(stringUses.size()));
    for (uint32_t o : stringUses) DebuggerPut32(out, o);
  }
};

}  // namespace

class DebugWatches : public kvtest::InterpWorld {
 protected:
  // Sends the records as one command 10 and reads back {id, value} per watch.
  std::vector<std::pair<uint32_t, std::string>> Evaluate(
      const std::vector<DebuggerRecord>& records) {
    std::vector<uint8_t> request;
    DebuggerPut32(request, uint32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
      DebuggerPut32(request, uint32_t(10 + i));
      records[i].AppendTo(request);
    }
    DebugRequest r{request.data(), uint32_t(request.size()), 0};
    IBuffer reply(64, buffer_grow, 1);
    Debug_NewEvaluationAllowance();  // as every packet does
    Debug_EvaluateWatches(&r, &reply);
    std::vector<std::pair<uint32_t, std::string>> out;
    uint32_t n;
    memcpy(&n, reply.data, 4);
    int32_t at = 4;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t id, kind;
      memcpy(&id, reply.data + at, 4);
      memcpy(&kind, reply.data + at + 4, 4);
      at += 8;
      std::string value;
      if (kind == KIND_NUMBER) {
        double d;
        memcpy(&d, reply.data + at, 8);
        at += 8;
        value = std::to_string(d);
      } else if (kind == KIND_STRING) {
        uint32_t length;
        memcpy(&length, reply.data + at, 4);
        value = std::string(reinterpret_cast<const char*>(reply.data + at + 4), length - 1);
        at += 4 + int32_t(length);
      } else {
        value = "kind " + std::to_string(kind);
      }
      out.emplace_back(id, value);
    }
    EXPECT_EQ(at, reply.cursor);
    return out;
  }

 public:
  // Two watches of the stopped frame: its local x and its instance's hp.
  std::vector<std::pair<uint32_t, std::string>> EvaluateAtStop() {
    return Evaluate({{Bytes("push.v local.x\nret.v"), {}, {}, {}},
                     {Bytes("push.v self.hp\nret.v"), {}, {}, {}}});
  }
  std::vector<uint8_t> Bytes(const std::string& listing) {
    return kvtest::Assembler().Assemble(listing);
  }
};

TEST_F(DebugWatches, OutsideTheInterpreterAWatchRunsOnTheScratchInstance) {
  ASSERT_EQ(g_VMCurrentFrame, nullptr);
  DebuggerRecord r{Bytes("push.d 2.5\nconv.d.v\nret.v"), {}, {}, {}};
  const auto got = Evaluate({r, r});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(10u, std::to_string(2.5)));
  EXPECT_EQ(got[1], std::make_pair(11u, std::to_string(2.5)));
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
  EXPECT_EQ(g_VMStep.mode, -1);
}

TEST_F(DebugWatches, AnUnsetLocalIsUnableToEvaluateAndShowsNoError) {
  int dialogs = 0;
  static int* counter;
  counter = &dialogs;
  g_RunnerHooks.ErrorDialog_Show = [](const char*) {
    ++*counter;
    return 0;
  };
  DebuggerRecord r{Bytes("push.v local.never\nret.v"), {}, {}, {}};
  const auto got = Evaluate({r});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, "Unable to evaluate");
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(g_ErrorsSuppressed);
}

TEST_F(DebugWatches, APatchOutsideTheCodeChangesNothingAndIsUnableToEvaluate) {
  const std::vector<uint8_t> code = Bytes("push.d 2.5\nconv.d.v\nret.v");
  const DebuggerRecord cases[] = {
      {code, {"abc"}, {uint32_t(code.size())}, {}},  // string use past the end
      {code, {"abc"}, {0}, {}},                      // no word before it
      {code, {}, {4}, {}},                           // a string number with no table entry
      {code, {}, {}, {uint32_t(code.size()) + 8}},   // function offset past the end
      {code, {}, {}, {2}},                           // not on a word boundary
  };
  for (const DebuggerRecord& r : cases) {
    const auto got = Evaluate({r});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, "Unable to evaluate");
  }
}

TEST_F(DebugWatches, ABranchBackIsRefusedAndAForwardOneRuns) {
  // A loop in a watch would hang the game being watched: it is not run at all.
  const auto loop = Evaluate({{Bytes("top:\npush.d 1\nconv.d.v\nb top\nret.v"), {}, {}, {}}});
  ASSERT_EQ(loop.size(), 1u);
  EXPECT_EQ(loop[0].second, "Unable to evaluate");
  const auto forward = Evaluate(
      {{Bytes("push.d 2.5\nconv.d.v\nb end\npush.d 1\nconv.d.v\nend:\nret.v"), {}, {}, {}}});
  ASSERT_EQ(forward.size(), 1u);
  EXPECT_EQ(forward[0].second, std::to_string(2.5));
}

TEST_F(DebugWatches, ATruncatedRecordAndAHugeCountAnswerOnlyWhatThePacketHolds) {
  std::vector<uint8_t> request;
  DebuggerPut32(request, 0x7FFFFFFF);
  DebuggerPut32(request, 1);
  DebuggerPut32(request, 0xFFFFFFFF);  // a source text longer than the packet
  DebugRequest r{request.data(), uint32_t(request.size()), 0};
  IBuffer reply(64, buffer_grow, 1);
  Debug_EvaluateWatches(&r, &reply);
  uint32_t n;
  memcpy(&n, reply.data, 4);
  EXPECT_LE(n, 2u);
}

TEST_F(DebugWatches, AConditionIsItsNumberAndAFailedOneReportsFailure) {
  std::vector<uint8_t> good;
  DebuggerRecord{Bytes("push.d 0.6\nconv.d.v\nret.v"), {}, {}, {}}.AppendTo(good);
  double value = 0;
  ASSERT_TRUE(Debug_EvaluateBreakCondition(good.data(), int32_t(good.size()), &value));
  EXPECT_DOUBLE_EQ(value, 0.6);
  std::vector<uint8_t> bad;
  DebuggerRecord{Bytes("push.v local.never\nret.v"), {}, {}, {}}.AppendTo(bad);
  EXPECT_FALSE(Debug_EvaluateBreakCondition(bad.data(), int32_t(bad.size()), &value));
}

TEST_F(DebugWatches, CodeThatRunsWithoutEndIsEndedAndCheapWatchesStillAnswer) {
  Script("watch_spins", "top:\nb top\nexit.i");
  // The routine is picked by an opcode's low five bits: 0xF6 is a branch as 0xB6 is.
  std::vector<uint8_t> alias = Bytes("push.d 1\nconv.d.v");
  const uint32_t back = 0xF6000000u | (uint32_t(-2) & 0x7FFFFFu);
  for (int i = 0; i < 4; ++i) alias.push_back(uint8_t(back >> (8 * i)));
  const std::vector<uint8_t> ret = Bytes("ret.v");
  alias.insert(alias.end(), ret.begin(), ret.end());
  const DebuggerRecord spins{Bytes("call.i watch_spins 0\nret.v"), {}, {}, {}};
  const DebuggerRecord cheap{Bytes("push.d 2.5\nconv.d.v\nret.v"), {}, {}, {}};
  // More spinning watches than the packet's allowance covers, then a cheap one.
  std::vector<DebuggerRecord> records(12, spins);
  records.insert(records.begin(), DebuggerRecord{alias, {}, {}, {}});
  records.push_back(cheap);
  const auto got = Evaluate(records);
  ASSERT_EQ(got.size(), records.size());
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].second, "Unable to evaluate") << i;
  EXPECT_EQ(got.back().second, std::to_string(2.5));
  EXPECT_FALSE(g_VMRunBudget.armed);
  EXPECT_FALSE(g_ErrorsSuppressed);
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

namespace {
DebugWatches* g_watchFixture = nullptr;
std::vector<std::pair<uint32_t, std::string>> g_watchSeen;
// Stands for the stop: the debugger's watches arrive while the script's frame is current.
void WatchAtStop(RValue& result, CInstance*, CInstance*, int, RValue*) {
  g_watchSeen = g_watchFixture->EvaluateAtStop();
  result = RValue(0.0);
}
}  // namespace

TEST_F(DebugWatches, TwoWatchesSeeTheStoppedFrame) {
  g_watchFixture = this;
  Function_Add("watch_at_stop", WatchAtStop, 0);
  CInstance* self = Instance(100001);
  Run("push.d 7\nconv.d.v\npop.v.v local.x\npush.d 40\nconv.d.v\npop.v.v self.hp\n"
      "call.i watch_at_stop 0\npopz.v\nexit.i",
      {}, self);
  ASSERT_EQ(g_watchSeen.size(), 2u);
  EXPECT_EQ(g_watchSeen[0].second, std::to_string(7.0));
  EXPECT_EQ(g_watchSeen[1].second, std::to_string(40.0));
  EXPECT_EQ(g_VMCurrentFrame, nullptr);
}
