// current_time on a fake clock for the library's tests: while a FakeCurrentTime lives,
// the built-in variable reads g_nowMs, which only the test moves. Make it after the game
// has started (the start registers the built-in variables anew).
#pragma once
#include <gtest/gtest.h>

#include "core/rvalue.h"
#include "vm/variable_registry.h"

namespace inkstand_test {

inline double g_nowMs = 1000;

class FakeCurrentTime {
 public:
  FakeCurrentTime() : record_(Variable_BuiltIn_GetRecord(Variable_BuiltIn_Find("current_time"))) {
    EXPECT_NE(record_, nullptr);
    if (!record_) return;
    saved_ = record_->getter;
    record_->getter = Now;
  }
  ~FakeCurrentTime() {
    if (record_) record_->getter = saved_;
  }
  FakeCurrentTime(const FakeCurrentTime&) = delete;
  FakeCurrentTime& operator=(const FakeCurrentTime&) = delete;

 private:
  static bool Now(CInstance*, int, RValue* result) {
    *result = RValue(g_nowMs);
    return true;
  }
  BuiltinVariableRecord* record_;
  TBuiltinVariableGetter saved_ = nullptr;
};

}  // namespace inkstand_test
