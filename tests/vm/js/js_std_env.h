// Fixture of the standard-object tests: the standard objects registered before the
// global environment is built, and small helpers to call and construct.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "js_node_peer.h"
#include "js_test_env.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/js/js_object_ctor.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"

namespace jstest {

// Registered at load time: the environment is built once per process, by whichever
// test runs first.
inline const bool kStandardObjectsRegistered = (JS_RegisterStandardObjects(), true);

class JsStd : public JsTest {
 protected:
  void SetUp() override {
    JS_RegisterStandardObjects();
    JsTest::SetUp();
    JS_Exception.pending = false;
  }

  static RValue Global(const char* name) { return Get(GlobalObject, name); }
  static RValue Num(double d) { return RValue(d); }

  // value.method(args...) with the value wrapped as an object when it is a primitive.
  static RValue Call(const RValue& self, const char* method, std::vector<RValue> args = {}) {
    RValue object;
    if (self.Kind() == KIND_OBJECT) {
      object = self;
    } else {
      object.kind = KIND_UNSET;
      EXPECT_EQ(F_JS_ToObject(&object, &self), JS_OK);
    }
    RValue fn;
    JS_Get(object.obj, &fn, method);
    EXPECT_TRUE(JS_IsCallable(&fn)) << method;
    RValue result;
    JS_CallMethod(reinterpret_cast<CInstance*>(object.obj), &result, &fn,
                  static_cast<int>(args.size()), args.data());
    return result;
  }
  // A global constructor's function (Name.f(args...)) called with the constructor as this.
  static RValue Static(const char* ctor, const char* f, std::vector<RValue> args = {}) {
    return Call(Global(ctor), f, std::move(args));
  }
  // new Name(args...)
  static RValue New(const char* ctor, std::vector<RValue> args = {}) {
    RValue fn = Global(ctor);
    auto* f = static_cast<CScriptRef*>(fn.obj);
    RValue result;
    f->constructHook(result, f, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  }
  // Name(args...) called as a function.
  static RValue CallGlobal(const char* name, std::vector<RValue> args = {}) {
    RValue fn = Global(name), result;
    JS_CallMethod(nullptr, &result, &fn, static_cast<int>(args.size()), args.data());
    return result;
  }
  // An Array object of the values.
  static RValue Arr(std::vector<RValue> values) {
    RValue out;
    JS_StandardObjects.createArrayObject(&out, static_cast<int>(values.size()), values.data());
    return out;
  }
  // String(v) as the layer converts it.
  static std::string S(const RValue& v) {
    RValue text;
    text.kind = KIND_UNSET;
    F_JS_ToString(&text, &v);
    return Text(text);
  }
  // The message of the error thrown by f (no handler: it becomes a runtime error).
  static std::string Thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const VMError& e) {
      return e.what();
    }
    return "<nothing thrown>";
  }
  // Compares each actual text with node's String() of its expression, in one run.
  static void ExpectNode(const std::vector<std::pair<std::string, std::string>>& cases) {
    std::vector<std::string> expressions;
    for (const auto& c : cases) expressions.push_back(c.first);
    const std::vector<std::string> expected = NodeEval(expressions);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(cases[i].second, expected[i]) << cases[i].first;
  }
};

}  // namespace jstest
