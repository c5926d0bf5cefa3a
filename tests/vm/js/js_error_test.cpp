// The seven error classes, their texts, and throwing without a byte-code handler.
#include <functional>

#include "js_node_peer.h"
#include "js_test_env.h"
#include "vm/instance.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_error.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"

namespace {

using jstest::JsLiteral;
using jstest::NodeEval;

class JsErrors : public jstest::JsTest {
 protected:
  static std::string Thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const VMError& e) {
      return e.what();
    }
    return "<nothing thrown>";
  }
  static CScriptRef* Constructor(const char* name) {
    RValue c = Get(GlobalObject, name);
    EXPECT_EQ(c.Kind(), KIND_OBJECT) << name;
    return static_cast<CScriptRef*>(c.obj);
  }
  static std::string ToStringOf(VXObjectBase* error) {
    RValue fn = Get(error, "toString"), text;
    EXPECT_EQ(JS_CallMethod(static_cast<CInstance*>(error), &text, &fn, 0, nullptr), JS_OK);
    return Text(text);
  }
};

const char* const kClasses[] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                "SyntaxError", "TypeError", "URIError"};

TEST_F(JsErrors, ClassesCalledAndConstructed) {
  VXObjectBase* errorPrototype = JS_InternalSlotObject(Constructor("Error"), JS_SLOT_0);
  ASSERT_EQ(errorPrototype, JS_ErrorPrototype);
  for (const char* cls : kClasses) {
    CScriptRef* c = Constructor(cls);
    VXObjectBase* prototype = JS_InternalSlotObject(c, JS_SLOT_0);
    ASSERT_NE(prototype, nullptr) << cls;
    EXPECT_STREQ(prototype->className, "[[Error]]");
    EXPECT_EQ(Get(prototype, "constructor").obj, c);
    RValue message = Str("Привет");
    RValue called, constructed;
    c->builtinFunction(called, nullptr, nullptr, 1, &message);
    c->constructHook(constructed, c, nullptr, 1, &message);
    for (RValue* e : {&called, &constructed}) {
      ASSERT_EQ(e->Kind(), KIND_OBJECT);
      EXPECT_STREQ(e->obj->className, "Error");
      EXPECT_EQ(e->obj->prototype, prototype);
      EXPECT_EQ(Text(Get(e->obj, "message")), "Привет");
      EXPECT_EQ(Text(Get(e->obj, "name")), cls);
      EXPECT_EQ(Text(Get(e->obj, "callstack")), "");
      EXPECT_EQ(ToStringOf(e->obj), std::string(cls) + ": Привет");
      // instanceof the class and instanceof Error.
      EXPECT_EQ(c->instanceOfHook(c, e), 1);
      CScriptRef* base = Constructor("Error");
      EXPECT_EQ(base->instanceOfHook(base, e), 1);
    }
    if (strcmp(cls, "Error") != 0) {
      EXPECT_EQ(prototype->prototype, JS_ErrorPrototype);
      CScriptRef* other = Constructor(strcmp(cls, "TypeError") == 0 ? "RangeError" : "TypeError");
      EXPECT_EQ(other->instanceOfHook(other, &called), 0);
    }
  }
}

TEST_F(JsErrors, ToStringTextsMatchNode) {
  struct Case {
    const char* name;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"TypeError", "x"}, {"", "only message"}, {"E", ""}, {"E", "m"}, {"Привет", "мир"}};
  std::vector<std::string> expressions;
  for (const auto& c : cases) {
    expressions.push_back("(() => { const e = new Error(" + JsLiteral(c.message) +
                          "); e.name = " + JsLiteral(c.name) + "; return e.toString(); })()");
  }
  const auto expected = NodeEval(expressions);
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    RValue message = Str(cases[i].message), error;
    JS_Error(error, nullptr, nullptr, 1, &message);
    RValue* name = error.obj->FindValueByName("name");
    RValue_SetString(name, cases[i].name);
    EXPECT_EQ(ToStringOf(error.obj), expected[i]);
  }
  RValue empty;
  JS_Error(empty, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Text(Get(empty.obj, "message")), "");
  EXPECT_EQ(ToStringOf(empty.obj), "Error");
}

TEST_F(JsErrors, ToStringOfAPrototypeIsATypeError) {
  RValue fn = Get(JS_ErrorPrototype, "toString"), text;
  const std::string thrown = Thrown(
      [&] { JS_CallMethod(static_cast<CInstance*>(JS_ErrorPrototype), &text, &fn, 0, nullptr); });
  EXPECT_EQ(thrown, "Unable to find a handler for exception TypeError: NoMessage\n\n");
}

TEST_F(JsErrors, ThrowsWithoutAHandler) {
  EXPECT_EQ(Thrown([] { JS_ThrowTypeError("Привет"); }),
            "Unable to find a handler for exception TypeError: Привет\n\n");
  EXPECT_EQ(Thrown([] { JS_ThrowRangeError("r"); }),
            "Unable to find a handler for exception RangeError: r\n\n");
  EXPECT_EQ(Thrown([] { JS_ThrowReferenceError("q"); }),
            "Unable to find a handler for exception ReferenceError: q\n\n");
  EXPECT_EQ(Thrown([] { JS_ThrowSyntaxError("s"); }),
            "Unable to find a handler for exception SyntaxError: s\n\n");
  // A thrown value without a callstack property.
  RValue value = Str("plain");
  EXPECT_EQ(Thrown([&] { JS_Throw(&value); }),
            "Unable to find a handler for exception plain\nNO CALLSTACK\n");
  EXPECT_TRUE(JS_Exception.pending);
  RValue result;
  JS_Exception_FinishCatch(result, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(JS_Exception.pending);
  // With the object runtime off, the TypeError is a plain runtime error.
  JS_ObjectRuntimeEnabled = false;
  EXPECT_EQ(Thrown([] { JS_ThrowTypeError("bad"); }), "bad");
  JS_ObjectRuntimeEnabled = true;
}

// An interpreter that always has a handler: the throw returns and unwinding is set.
bool HandlerFound() {
  JS_Exception.unwinding = true;
  return true;
}
void ThrowingBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {
  JS_ThrowTypeError("caught");
}

TEST_F(JsErrors, ThrowsToAByteCodeHandler) {
  auto saved = JS_Interpreter.findHandler;
  JS_Interpreter.findHandler = HandlerFound;
  CScriptRef* f = JS_NewBuiltinFunction(ThrowingBuiltin, 0, false);
  RValue result;
  EXPECT_EQ(JS_CallFunction(nullptr, nullptr, &result, f, 0, nullptr), JS_UNWINDING);
  ASSERT_EQ(JS_Exception.value.Kind(), KIND_OBJECT);
  EXPECT_EQ(Text(Get(JS_Exception.value.obj, "message")), "caught");
  EXPECT_EQ(JS_Exception.value.obj->prototype, JS_TypeErrorPrototype);
  JS_Exception.unwinding = false;
  // A finally block that ends with the exception pending dispatches it again and
  // answers the exception value.
  RValue finallyResult;
  JS_Exception_FinishFinally(finallyResult, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(finallyResult.obj, JS_Exception.value.obj);
  JS_Exception_FinishCatch(result, nullptr, nullptr, 0, nullptr);
  JS_Exception.unwinding = false;
  JS_Interpreter.findHandler = saved;
}

// A frame with a try-record list of its own.
JSTryRecord* g_tryList = nullptr;
VXObjectBase* g_frameSelf = nullptr;
JSTryRecord** CurrentTryList() {
  return &g_tryList;
}
void CaptureFrame(VXObjectBase** self, VXObjectBase** other, int32_t* stack, int32_t* argc,
                  int32_t* base) {
  *self = g_frameSelf;
  *other = nullptr;
  *stack = 16;
  *argc = 2;
  *base = 4;
}
void RestoreSelf(VXObjectBase* self, VXObjectBase*) {
  g_frameSelf = self;
}

TEST_F(JsErrors, TryRecords) {
  JS_TryFrames = {CurrentTryList, CaptureFrame, RestoreSelf};
  VXObjectBase* self = JS_NewStandardObject();
  g_frameSelf = self;
  RValue offsets[2] = {RValue(-1.0), RValue(40.0)};
  RValue result;
  JS_Exception_TryHook(result, nullptr, nullptr, 2, offsets);
  ASSERT_NE(g_tryList, nullptr);
  EXPECT_EQ(g_tryList->catchOffset, -1);
  EXPECT_EQ(g_tryList->finallyOffset, 40);
  EXPECT_EQ(g_tryList->self, self);
  EXPECT_EQ(g_tryList->stackPosition, 16);
  g_frameSelf = nullptr;
  JS_Exception_TryUnhook(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(g_tryList, nullptr);
  EXPECT_EQ(g_frameSelf, self);
  JS_TryFrames = {};
}

}  // namespace
