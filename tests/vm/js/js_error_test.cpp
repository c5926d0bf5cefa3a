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

// Follows error objects from their constructors on the global object, through their text, to the
// point where they are thrown. A throw can end in two ways: with no usable try record it surfaces
// as a VMError whose text the tests compare, and with one the frame hooks are told where to
// resume. JS_Exception carries the pending exception from one step to the next, and JS_TryFrames
// decides which frames are searched. Both are global, so the tests that install hooks clear them
// again at the end.
class JsErrors : public jstest::JsTest {
 protected:
  // Returns the text of a VMError, or a marker when f returns normally, so a missing throw shows
  // up as a mismatch of texts. Other exception types pass through.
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
    // The expectation above does not stop the test, and the cast is unchecked: name must be a
    // global that holds a function object.
    return static_cast<CScriptRef*>(c.obj);
  }
  static std::string ToStringOf(VXObjectBase* error) {
    RValue fn = Get(error, "toString"), text;
    // The error travels as self, which is what toString works on. The cast only satisfies the
    // parameter type of the call interface.
    EXPECT_EQ(JS_CallMethod(reinterpret_cast<CInstance*>(error), &text, &fn, 0, nullptr), JS_OK);
    return Text(text);
  }
};

const char* const kClasses[] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                "SyntaxError", "TypeError", "URIError"};

TEST_F(JsErrors, ClassesCalledAndConstructed) {
  // Internal slot 0 of a constructor holds the prototype that its instances receive.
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
    // The class is first called as a plain function, without self, and then through its construct
    // hook. The loop below demands the same kind of object from both routes.
    c->builtinFunction(called, nullptr, nullptr, 1, &message);
    c->constructHook(constructed, c, nullptr, 1, &message);
    for (RValue* e : {&called, &constructed}) {
      ASSERT_EQ(e->Kind(), KIND_OBJECT);
      EXPECT_STREQ(e->obj->className, "Error");
      EXPECT_EQ(e->obj->prototype, prototype);
      EXPECT_EQ(Text(Get(e->obj, "message")), "Привет");
      EXPECT_EQ(Text(Get(e->obj, "name")), cls);
      // The property exists but is empty here. It still matters for the text of an uncaught error,
      // which has a line for it.
      EXPECT_EQ(Text(Get(e->obj, "callstack")), "");
      EXPECT_EQ(ToStringOf(e->obj), std::string(cls) + ": Привет");
      // instanceof the class and instanceof Error.
      EXPECT_EQ(c->instanceOfHook(c, e), 1);
      CScriptRef* base = Constructor("Error");
      EXPECT_EQ(base->instanceOfHook(base, e), 1);
    }
    // Error is left out because its own prototype is JS_ErrorPrototype itself, and because it is
    // the base of the others.
    if (strcmp(cls, "Error") != 0) {
      EXPECT_EQ(prototype->prototype, JS_ErrorPrototype);
      // The negative check needs a class other than the one under test, so TypeError is checked
      // against RangeError and the others against TypeError.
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
  // An empty name leaves only the message and an empty message leaves only the name. With both
  // present they are joined, as in "E: m".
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
    // FindValueByName gives a pointer to the stored property, so the name is changed in place
    // after construction, just as the Node expression assigns e.name afterwards.
    RValue* name = error.obj->FindValueByName("name");
    RValue_SetString(name, cases[i].name);
    EXPECT_EQ(ToStringOf(error.obj), expected[i]);
  }
  RValue empty;
  // With a count of 0 the argument pointer may be null. The message is then empty and the text is
  // the bare class name.
  JS_Error(empty, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Text(Get(empty.obj, "message")), "");
  EXPECT_EQ(ToStringOf(empty.obj), "Error");
}

TEST_F(JsErrors, ToStringOfAPrototypeIsATypeError) {
  RValue fn = Get(JS_ErrorPrototype, "toString"), text;
  const std::string thrown = Thrown([&] {
    JS_CallMethod(reinterpret_cast<CInstance*>(JS_ErrorPrototype), &text, &fn, 0, nullptr);
  });
  EXPECT_EQ(thrown, "Unable to find a handler for exception TypeError: NoMessage\n\n");
}

TEST_F(JsErrors, ThrowsWithoutAHandler) {
  // The text is built from a fixed prefix, the error text, a line break, the callstack and another
  // line break. An empty callstack therefore leaves two line breaks at the end.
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
  // An uncaught throw leaves the exception pending even after the VMError was caught in C++.
  // JS_Exception_FinishCatch is what clears it.
  EXPECT_TRUE(JS_Exception.pending);
  RValue result;
  JS_Exception_FinishCatch(result, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(JS_Exception.pending);
  // With the object runtime off, the TypeError is a plain runtime error.
  JS_ObjectRuntimeEnabled = false;
  EXPECT_EQ(Thrown([] { JS_ThrowTypeError("bad"); }), "bad");
  JS_ObjectRuntimeEnabled = true;
}

// Two interpreter frames: the inner one has a nested script call but no try record
// until that call is left; the outer one has a record with only a finally block.
struct FakeFrame {
  JSTryRecord* tries = nullptr;
  // Becomes the frame's try list once its nested call has been left; until then the record stays
  // invisible to the search.
  JSTryRecord* triesAfterReturn = nullptr;
  int32_t depth = 0;
  FakeFrame* previous = nullptr;
  // Holds the offset passed to the resume hook; -1 means the frame was not resumed.
  int32_t resumedAt = -1;
};
// The hooks below are lambdas without captures, so the frames they work on must live at namespace
// scope.
FakeFrame g_outer, g_inner;
// Only supplies a recognisable address for the saved stack pointer.
char g_stackBlock[64];

// The search starts at g_inner and follows previous until it is null. The entries are positional
// and must stay in the order of the struct's fields.
const JSTryFrameHooks kFakeFrames = {
    nullptr,
    nullptr,
    nullptr,
    [] { return static_cast<void*>(&g_inner); },
    [](void* f) { return static_cast<void*>(static_cast<FakeFrame*>(f)->previous); },
    [](void* f) { return &static_cast<FakeFrame*>(f)->tries; },
    [](void* f) { return static_cast<FakeFrame*>(f)->depth; },
    [](void* f) {
      auto* frame = static_cast<FakeFrame*>(f);
      // Leaving a nested call lowers the depth and uncovers the records beneath it. The returned
      // address is later expected in JS_Exception.savedStackPointer.
      --frame->depth;
      frame->tries = frame->triesAfterReturn;
      return static_cast<void*>(g_stackBlock + 8);
    },
    [](void* f, int32_t offset, const JSTryRecord* record) {
      // Nothing really jumps: the offset is noted for the test, and copying the argument count
      // shows which record was chosen.
      static_cast<FakeFrame*>(f)->resumedAt = offset;
      JS_Exception.savedArgumentCount = record->argumentCount;
    },
};

void ThrowingBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {
  JS_ThrowTypeError("caught");
}

TEST_F(JsErrors, ThrowsToAByteCodeHandler) {
  // The last four numbers matter here: no catch block (-1), a finally block at 40, and an argument
  // count of 3.
  JSTryRecord finallyOnly{nullptr, nullptr, nullptr, 0, -1, 40, 3, 0};
  JSTryRecord none{nullptr, nullptr, nullptr, 0, -1, -1, 0, 0};
  g_outer = FakeFrame{};
  g_outer.tries = &finallyOnly;
  g_inner = FakeFrame{};
  g_inner.tries = nullptr;
  g_inner.previous = &g_outer;
  JS_TryFrames = kFakeFrames;

  CScriptRef* f = JS_NewBuiltinFunction(ThrowingBuiltin, 0, false);
  RValue result;
  // The inner frame has no records and no nested call to leave, so the search moves on to g_outer
  // and takes its finally offset. JS_UNWINDING tells the caller that a handler was found and the
  // call did not complete normally.
  EXPECT_EQ(JS_CallFunction(nullptr, nullptr, &result, f, 0, nullptr), JS_UNWINDING);
  EXPECT_EQ(g_outer.resumedAt, 40);
  EXPECT_EQ(JS_Exception.targetFrame, &g_outer);
  EXPECT_EQ(JS_Exception.savedArgumentCount, 3);
  ASSERT_EQ(JS_Exception.value.Kind(), KIND_OBJECT);
  EXPECT_EQ(Text(Get(JS_Exception.value.obj, "message")), "caught");
  EXPECT_EQ(JS_Exception.value.obj->prototype, JS_TypeErrorPrototype);
  // The test clears this flag itself, as no interpreter runs here to do so. The exception stays
  // pending, which the next step needs.
  JS_Exception.unwinding = false;

  // The finally block ends with the exception pending: it goes to the next handler,
  // here the record that the inner frame's nested call leaves behind; the hook answers
  // the exception value.
  JSTryRecord catchRecord{nullptr, nullptr, nullptr, 0, 12, -1, 1, 0};
  // With a depth of 1 the frame can still leave a nested call. Doing so replaces its empty list
  // with catchRecord, and the search then resumes at catch offset 12.
  g_inner.depth = 1;
  g_inner.triesAfterReturn = &catchRecord;
  RValue finallyResult;
  JS_Exception_FinishFinally(finallyResult, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(finallyResult.obj, JS_Exception.value.obj);
  EXPECT_EQ(g_inner.resumedAt, 12);
  EXPECT_EQ(JS_Exception.savedStackPointer, g_stackBlock + 8);
  JS_Exception_FinishCatch(result, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(JS_Exception.pending);
  JS_Exception.unwinding = false;

  // Records without offsets offer no handler: the throw leaves as a runtime error.
  g_inner = FakeFrame{};
  // Resetting g_inner also cut its link to g_outer, so the finally record there cannot be reached
  // and only the record without offsets is looked at.
  g_inner.tries = &none;
  EXPECT_EQ(Thrown([] { JS_ThrowRangeError("out"); }),
            "Unable to find a handler for exception RangeError: out\n\n");
  EXPECT_FALSE(JS_Exception.unwinding);
  JS_Exception_FinishCatch(result, nullptr, nullptr, 0, nullptr);
  JS_TryFrames = {};
}

// A frame with a try-record list of its own.
JSTryRecord* g_tryList = nullptr;
// Stands for the current self: CaptureFrame reads it when a record is made, and RestoreSelf writes
// it back.
VXObjectBase* g_frameSelf = nullptr;
// Hands out the address of the list head, so that hooking and unhooking can change the head
// itself.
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
  JS_TryFrames = JSTryFrameHooks{};
  JS_TryFrames.currentTryList = CurrentTryList;
  JS_TryFrames.captureFrame = CaptureFrame;
  JS_TryFrames.restoreSelf = RestoreSelf;
  VXObjectBase* self = JS_NewStandardObject();
  g_frameSelf = self;
  // The catch offset comes first and the finally offset second, both as numbers; -1 means there is
  // no catch block.
  RValue offsets[2] = {RValue(-1.0), RValue(40.0)};
  RValue result;
  JS_Exception_TryHook(result, nullptr, nullptr, 2, offsets);
  ASSERT_NE(g_tryList, nullptr);
  EXPECT_EQ(g_tryList->catchOffset, -1);
  EXPECT_EQ(g_tryList->finallyOffset, 40);
  EXPECT_EQ(g_tryList->self, self);
  EXPECT_EQ(g_tryList->stackPosition, 16);
  // Clearing self makes the restore visible: only JS_Exception_TryUnhook can bring the old value
  // back, from the record it removes.
  g_frameSelf = nullptr;
  JS_Exception_TryUnhook(result, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(g_tryList, nullptr);
  EXPECT_EQ(g_frameSelf, self);
  JS_TryFrames = {};
}

}  // namespace
