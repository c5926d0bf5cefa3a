// Error objects (ECMA-262 5.1 clause 15.11), throw and the exception state of byte code.
#include "vm/js/js_error.h"

#include <cstring>
#include <string>

#include "core/hook.h"
#include "core/value_convert.h"
#include "vm/gc_hooks.h"
#include "vm/js/js_convert.h"
#include "vm/js/js_global.h"
#include "vm/js/js_internal.h"
#include "vm/js/js_object.h"
#include "vm/runtime_error.h"
#include "vm/script_ref.h"

using js_internal::AsSelf;
using js_internal::RootGuard;

// The prototypes are null until JS_InitErrorObjects fills them, so errors must not be created or
// thrown before that.
VXObjectBase* JS_ErrorPrototype = nullptr;
VXObjectBase* JS_EvalErrorPrototype = nullptr;
VXObjectBase* JS_RangeErrorPrototype = nullptr;
VXObjectBase* JS_ReferenceErrorPrototype = nullptr;
VXObjectBase* JS_SyntaxErrorPrototype = nullptr;
VXObjectBase* JS_TypeErrorPrototype = nullptr;
VXObjectBase* JS_URIErrorPrototype = nullptr;
JSExceptionState JS_Exception;
// While the hooks are null, FindByteCodeHandler finds nothing and each throw goes the way of an
// unhandled exception.
JSTryFrameHooks JS_TryFrames = {};

namespace {

// The construct hook of a class: the class routine, with the function object in the self
// position (which the routine does not use).
template <TBuiltinRoutine Routine>
void ConstructError(RValue& result, VXObjectBase* function, CInstance* other, int argc,
                    RValue* args) {
  Routine(result, AsSelf(function), other, argc, args);
}

}  // namespace

// Builds the prototype, stores it through `prototype`, and builds the constructor that refers to
// it. Prototype and constructor point at each other: slot 0 of the constructor holds the
// prototype, whose "constructor" property leads back.
CScriptRef* JS_MakeErrorClass(const char* className, TBuiltinRoutine routine,
                              VXObjectBase** prototype, VXObjectBase* prototypePrototype,
                              TConstructHook construct) {
  VXObjectBase* proto = JS_NewStandardObject();
  *prototype = proto;
  // The prototype is made a collector root before the method and the constructor are allocated, so
  // a collection during those steps cannot take it.
  GC_AddRootObject(proto);
  // Instances carry the class name "Error", which is what JS_Error_toString tests for; the
  // prototype carries a different one.
  proto->className = "[[Error]]";
  JS_SetPrototype(proto, prototypePrototype);
  proto->AddString("name", className, JS_ATTR_METHOD);
  proto->AddString("message", "", JS_ATTR_METHOD);
  JS_AddMethod(proto, "toString", JS_Error_toString, 0);

  CScriptRef* constructor = JS_NewBuiltinFunction(routine, 0, false);
  constructor->constructHook = construct;
  JS_SetInternalSlotObject(constructor, JS_SLOT_0, proto, JS_ATTR_METHOD);
  proto->AddObject("constructor", constructor, 0);
  return constructor;
}

void JS_InitErrorObjects() {
  struct ErrorClass {
    const char* name;
    TBuiltinRoutine routine;
    TConstructHook construct;
    VXObjectBase** prototype;
  };
  // "Error" must stay first. The other six entries take JS_ErrorPrototype as their parent, and it
  // is set while the first entry is processed.
  const ErrorClass classes[] = {
      {"Error", JS_Error, ConstructError<JS_Error>, &JS_ErrorPrototype},
      {"EvalError", JS_EvalError, ConstructError<JS_EvalError>, &JS_EvalErrorPrototype},
      {"RangeError", JS_RangeError, ConstructError<JS_RangeError>, &JS_RangeErrorPrototype},
      {"ReferenceError", JS_ReferenceError, ConstructError<JS_ReferenceError>,
       &JS_ReferenceErrorPrototype},
      {"SyntaxError", JS_SyntaxError, ConstructError<JS_SyntaxError>, &JS_SyntaxErrorPrototype},
      {"TypeError", JS_TypeError, ConstructError<JS_TypeError>, &JS_TypeErrorPrototype},
      {"URIError", JS_URIError, ConstructError<JS_URIError>, &JS_URIErrorPrototype},
  };
  for (const ErrorClass& c : classes) {
    VXObjectBase* parent =
        c.prototype == &JS_ErrorPrototype ? JS_ObjectPrototype : JS_ErrorPrototype;
    CScriptRef* constructor =
        JS_MakeErrorClass(c.name, c.routine, c.prototype, parent, c.construct);
    // Without a global object the classes and prototypes are still set up, but their constructors
    // are not published by name.
    if (GlobalObject) GlobalObject->AddObject(c.name, constructor, 0);
  }
}

// Shared by the constructors and by the native throw functions. The first argument becomes the
// message; without arguments the message is empty.
void JS_CreateErrorObject(const char* className, VXObjectBase* prototype, RValue& result,
                          CInstance*, CInstance*, int argc, RValue* args) {
  VXObjectBase* error = JS_NewStandardObject();
  js_internal::SetObjectValue(&result, error);
  // The error stays rooted through the allocations below, which include the call-stack text and a
  // second struct.
  RootGuard root(error);
  JS_SetPrototype(error, prototype);
  error->className = "Error";
  error->AddString("message", argc > 0 ? VXGetString(args, 0) : "", 0);
  error->AddString("name", className, 0);
  // The text is taken when the error is created, not when it is thrown. JS_DispatchException
  // prints it if no handler is found.
  error->AddString("callstack", VM_GetCallStackText(), 0);
  VXObjectBase* inner = VXObject_Allocate(2, KIND_UNSET, OBJECT_KIND_STRUCT, false);
  JS_SetPrototype(inner, JS_ObjectPrototype);
  inner->AddObject("constructor", error, JS_ATTR_METHOD);
  JS_SetInternalSlotObject(error, JS_SLOT_0, inner, JS_ATTR_METHOD);
}

// Each routine reads its prototype variable when it is called, so the routines can be put into the
// class table before the prototypes exist.
#define JS_ERROR_ROUTINE(Routine, Name, Prototype)                                          \
  void Routine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) { \
    JS_CreateErrorObject(Name, Prototype, result, self, other, argc, args);                 \
  }
JS_ERROR_ROUTINE(JS_Error, "Error", JS_ErrorPrototype)
JS_ERROR_ROUTINE(JS_EvalError, "EvalError", JS_EvalErrorPrototype)
JS_ERROR_ROUTINE(JS_RangeError, "RangeError", JS_RangeErrorPrototype)
JS_ERROR_ROUTINE(JS_ReferenceError, "ReferenceError", JS_ReferenceErrorPrototype)
JS_ERROR_ROUTINE(JS_SyntaxError, "SyntaxError", JS_SyntaxErrorPrototype)
JS_ERROR_ROUTINE(JS_TypeError, "TypeError", JS_TypeErrorPrototype)
JS_ERROR_ROUTINE(JS_URIError, "URIError", JS_URIErrorPrototype)
#undef JS_ERROR_ROUTINE

void JS_Error_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  VXObjectBase* object = self;
  // Accepts any object whose class name is "Error", whichever of the seven classes made it.
  if (!object || !object->className || strcmp(object->className, "Error") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue name, message, nameText, messageText;
  JS_Get(object, &name, "name");
  JS_Get(object, &message, "message");
  if (JS_IsUnset(name)) name.kind = KIND_UNDEFINED;
  if (JS_IsUnset(message)) message.kind = KIND_UNDEFINED;
  nameText.kind = messageText.kind = KIND_UNSET;
  // When a conversion fails, `result` is left alone and the function returns at once.
  if (F_JS_ToString(&nameText, &name) != JS_OK) return;
  if (F_JS_ToString(&messageText, &message) != JS_OK) return;
  const char* n = RValue_GetStringOrEmpty(&nameText);
  const char* m = RValue_GetStringOrEmpty(&messageText);
  // An empty part drops the separator as well: "TypeError" with message "bad" gives "TypeError:
  // bad", with an empty message just "TypeError". If both are empty the result is the empty name.
  if (!*m) {
    RValue_SetString(&result, n);
  } else if (!*n) {
    RValue_SetString(&result, m);
  } else {
    std::string text = std::string(n) + ": " + m;
    RValue_SetString(&result, text.c_str());
  }
}

// ---- throw ---------------------------------------------------------------------------------

namespace {

// Makes the error as a constructor call with one string argument would, then throws it. JS_Throw
// copies the value, so the locals may go out of scope afterwards.
void ThrowError(const char* className, VXObjectBase* prototype, const char* message) {
  RValue text;
  RValue_SetString(&text, message);
  RValue error;
  JS_CreateErrorObject(className, prototype, error, nullptr, nullptr, 1, &text);
  JS_Throw(&error);
}

}  // namespace

void JS_ThrowRangeError(const char* m) {
  ThrowError("RangeError", JS_RangeErrorPrototype, m);
}
void JS_ThrowReferenceError(const char* m) {
  ThrowError("ReferenceError", JS_ReferenceErrorPrototype, m);
}
void JS_ThrowSyntaxError(const char* m) {
  ThrowError("SyntaxError", JS_SyntaxErrorPrototype, m);
}

void JS_ThrowTypeError(const char* m) {
  // Without the object runtime the message is raised directly as a runtime error, and no error
  // object is built.
  if (!JS_ObjectRuntimeEnabled) VM_ThrowErrorText(m);
  ThrowError("TypeError", JS_TypeErrorPrototype, m);
}

// Records the value as the pending exception and looks for a handler. If this returns, the caller
// must return too, so that the interpreter can go on at the chosen handler.
void JS_Throw(const RValue* value) {
  // The copy keeps the source apart from the state, even if `value` points at JS_Exception.value
  // itself.
  RValue copy(*value);
  JS_Exception.value = copy;
  JS_Exception.pending = true;
  JS_DispatchException();
}

namespace {

// Walks the interpreter frames outwards for a try record with a catch or finally offset;
// true when a handler was chosen (the frames above it are then being left).
bool FindByteCodeHandler() {
  const JSTryFrameHooks& h = JS_TryFrames;
  // All four of these hooks are needed for the search. The nested-call hooks are optional and are
  // tested where they are used.
  if (!h.currentFrame || !h.previousFrame || !h.frameTryList || !h.resumeAt) return false;
  for (void* frame = h.currentFrame(); frame; frame = h.previousFrame(frame)) {
    JSTryRecord** list = h.frameTryList(frame);
    // A frame with an empty try list may still have script calls nested in it. They are left one
    // at a time, from the innermost, until a record appears or the depth reaches 0. The list is
    // fetched again after each step because leaving a call can change it.
    while (list && !*list && h.callDepth && h.leaveNestedCall && h.callDepth(frame) > 0) {
      JS_Exception.savedStackPointer = h.leaveNestedCall(frame);
      list = h.frameTryList(frame);
    }
    // JS_CallFunction turns this flag into JS_UNWINDING, which tells native callers to stop. It is
    // also set on frames without a handler; JS_DispatchException clears it if the whole search
    // fails.
    JS_Exception.unwinding = true;
    const JSTryRecord* record = list ? *list : nullptr;
    if (!record) continue;
    // The catch block wins over the finally block. Offsets 120 and 200 resume at 120; -1 and 200
    // resume at 200; with -1 for both the search moves to the next frame outwards.
    const int32_t offset = record->catchOffset != -1 ? record->catchOffset : record->finallyOffset;
    if (offset == -1) continue;
    h.resumeAt(frame, offset, record);
    JS_Exception.targetFrame = frame;
    return true;
  }
  return false;
}

}  // namespace

// Returns normally when a byte-code handler was chosen. Otherwise it turns the exception into a
// runtime error with its text and call stack.
void JS_DispatchException() {
  if (FindByteCodeHandler()) return;
  // Cleared before the text conversion, since JS_CallFunction would report JS_UNWINDING for as
  // long as the flag is set.
  JS_Exception.unwinding = false;
  RValue text;
  text.kind = KIND_UNSET;
  // A local copy, so the value being reported does not depend on the shared state during the
  // conversion.
  RValue exception(JS_Exception.value);
  if (F_JS_ToString(&text, &exception) != JS_OK || text.Kind() != KIND_STRING) return;
  std::string callstack = "NO CALLSTACK";
  // Any value can be thrown, and a thrown number or string has no "callstack" property. The
  // placeholder text is printed for those.
  if (exception.Kind() == KIND_OBJECT && exception.obj &&
      exception.obj->HasOwnVariable("callstack")) {
    RValue stack;
    JS_Get(exception.obj, &stack, "callstack");
    callstack = RValue_GetStringOrEmpty(&stack);
  }
  VM_ThrowError("Unable to find a handler for exception %s\n%s\n", RValue_GetStringOrEmpty(&text),
                callstack.c_str());
}

// ---- try records -------------------------------------------------------------------------------

void JS_Exception_TryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Pushes a record on the running frame's list, so the innermost try block is found first.
  // Without a list or a capture hook nothing is recorded.
  JSTryRecord** head = Ask(JS_TryFrames.currentTryList, nullptr);
  if (!head || !JS_TryFrames.captureFrame) return;
  auto* record = new JSTryRecord{};
  record->previous = *head;
  JS_TryFrames.captureFrame(&record->self, &record->other, &record->stackPosition,
                            &record->argumentCount, &record->argumentBase);
  // A missing argument gives -1, the mark for "no such block" that the handler search tests.
  record->catchOffset = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
  record->finallyOffset = argc > 1 ? RValue_ToInt32(&args[1]) : -1;
  *head = record;
}

void JS_Exception_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) {
  JSTryRecord** head = Ask(JS_TryFrames.currentTryList, nullptr);
  if (!head || !*head) return;
  JSTryRecord* record = *head;
  // Self and other go back to what they were when the try block was entered. This must come before
  // the delete, as the values live in the record.
  Call(JS_TryFrames.restoreSelf, record->self, record->other);
  *head = record->previous;
  delete record;
}

void JS_Exception_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // A throw without an argument throws a default-constructed RValue.
  RValue value;
  if (argc > 0) value = args[0];
  JS_Throw(&value);
}

void JS_Exception_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {
  // Clearing `pending` marks the exception as handled, so a following finally block ends normally
  // instead of throwing it again.
  JS_Exception.pending = false;
  JS_Exception.targetFrame = nullptr;
}

void JS_Exception_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // If nothing is pending, the try block completed or its catch block handled the exception, and
  // execution simply goes on. Otherwise the exception was only interrupted by the finally block,
  // and the search for a handler starts again.
  if (!JS_Exception.pending) return;
  JS_DispatchException();
  // A copy that holds its own references: the caller releases its result.
  result = JS_Exception.value;
}
