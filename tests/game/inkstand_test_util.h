// Shared pieces of the library's tests: a started fixture game whose own global script
// makes the font registry (as the library's start-up does), and small value helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accessor.h"
#include "core/value_array.h"
#include "game/inkstand/inkstand_code.h"
#include "support/builtin_call.h"
#include "support/inkstand_fixture.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace inkstand_test {

// Stores a new map in the registry variable of self. The built-in and the variable are function
// statics, set up on the first call and reused by later games in the same process.
inline RValue& MakeFontRegistry(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_test_registry", self, result);
  static kvc::Builtin ds_map_create("ds_map_create");
  static kvc::Var registry("__inkstand_font_data");
  kvc::Set(self, registry, kvc::Call(ds_map_create, self, other));
  return result;
}

class InkstandCoreTest : public ::testing::Test {
 protected:
  // Builds the game without starting it; that waits for SetUp. A derived fixture passes its extra
  // scripts through `more`, and the registry script is added here, so it need not list it.
  explicit InkstandCoreTest(gamedata::InkstandOptions options = {},
                            std::vector<kvtest::InkstandTestCode> more = {})
      : game(WithRegistry(std::move(more)), std::move(options)) {}
  static std::vector<kvtest::InkstandTestCode> WithRegistry(
      std::vector<kvtest::InkstandTestCode> more) {
    // Goes to the front, ahead of whatever entries the test supplies.
    more.insert(more.begin(), {"kvl_GlobalScript_test_registry", MakeFontRegistry, false, true});
    return more;
  }
  void SetUp() override {
    // A failed start is a fatal failure, so gtest skips the test body. The lines are cleared after
    // the start, which keeps those it produced out of a test's checks.
    ASSERT_TRUE(game.Start());
    game.ClearLines();
  }
  // A built-in called with the global object as self.
  RValue Builtin(const char* name, std::vector<RValue> args) {
    return kvtest::CallBuiltin(name, std::move(args), game.Global(), game.Global());
  }
  RValue Array(std::vector<RValue> values) { return Builtin("@@NewKVLArray@@", std::move(values)); }
  RValue NewFont(const RValue& name, const RValue& type) {
    RValue constructor = game.GetGlobal("__inkstand_class_font");
    return kvc::NewWith(game.Global(), game.Global(), constructor, name, type);
  }
  // Passes one argument instead of a second undefined one, so the constructor sees a different
  // argument count than with NewFont.
  RValue NewFontOneArgument(const RValue& name) {
    RValue constructor = game.GetGlobal("__inkstand_class_font");
    return kvc::NewWith(game.Global(), game.Global(), constructor, name);
  }
  // target.name(args...), as compiled code calls a method read from a struct.
  static RValue Call(const RValue& target, const char* name, std::vector<RValue> args = {}) {
    // The method is read from the target, which then serves as both self and other. The arguments
    // are taken by value and the pointers refer to this function's own vector, which must not grow
    // once they are collected.
    const RValue method = Member(target, name);
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    return kvc::CallMethod(AsInstance(target.obj), AsInstance(target.obj), method,
                           int(pointers.size()), pointers.data());
  }
  // new <constructor held by the global>(args...)
  RValue New(const char* global, std::vector<RValue> args = {}) {
    // The built-in expects the constructor as its first argument, with the constructor's own
    // arguments after it.
    args.insert(args.begin(), game.GetGlobal(global));
    return Builtin("@@NewKVLObject@@", std::move(args));
  }
  static RValue Member(const RValue& target, const char* name) {
    return kvc::Get(target, Code_Variable_Resolve(name));
  }
  static void SetMember(const RValue& target, const char* name, const RValue& value) {
    kvc::Set(target, Code_Variable_Resolve(name), value);
  }
  // gtest makes a new fixture for each test, so each test gets a game of its own.
  kvtest::InkstandGame game;
};

// A value that is not a string becomes its kind number in angle brackets, for example "<5>" for
// kind 5, so a failed comparison shows what came instead of text.
inline std::string Text(const RValue& v) {
  return v.Kind() == KIND_STRING ? RValue_GetStringOrEmpty(&v)
                                 : "<" + std::to_string(v.Kind()) + ">";
}

}  // namespace inkstand_test
