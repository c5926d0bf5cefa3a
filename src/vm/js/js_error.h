// Error objects of the seven ECMAScript classes, the throw operations, and the
// pending-exception state with the try records of byte code.
#pragma once
#include <cstdint>

#include "core/rvalue.h"
#include "vm/object_base.h"
#include "vm/script_ref.h"

class CInstance;

extern VXObjectBase* JS_ErrorPrototype;
extern VXObjectBase* JS_EvalErrorPrototype;
extern VXObjectBase* JS_RangeErrorPrototype;
extern VXObjectBase* JS_ReferenceErrorPrototype;
extern VXObjectBase* JS_SyntaxErrorPrototype;
extern VXObjectBase* JS_TypeErrorPrototype;
extern VXObjectBase* JS_URIErrorPrototype;

void JS_InitErrorObjects();
CScriptRef* JS_MakeErrorClass(const char* className, TBuiltinRoutine routine,
                              VXObjectBase** prototype, VXObjectBase* prototypePrototype,
                              TConstructHook construct);
void JS_CreateErrorObject(const char* className, VXObjectBase* prototype, RValue& result,
                          CInstance* self, CInstance* other, int argc, RValue* args);

void JS_Error(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_EvalError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RangeError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ReferenceError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_SyntaxError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TypeError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_URIError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Error_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Each makes an error of its class with the message and throws it. With no byte-code
// handler the throw becomes a runtime error (which does not return); otherwise they
// return and the caller returns at once.
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowTypeError(const char* message);

void JS_Throw(const RValue* value);
void JS_DispatchException();

// The pending-exception state (main thread).
struct JSExceptionState {
  RValue value;
  bool pending = false;
  bool unwinding = false;
  void* targetFrame = nullptr;
  void* savedStackPointer = nullptr;
  int32_t savedArgumentCount = 0;
  void* savedArgumentBase = nullptr;
};
extern JSExceptionState JS_Exception;

// One "@@try_hook@@": the handler offsets and where the frame resumes.
struct JSTryRecord {
  JSTryRecord* previous;
  VXObjectBase* self;
  VXObjectBase* other;
  int32_t stackPosition;  // offset from the start of the frame's stack block
  int32_t catchOffset;    // -1: none
  int32_t finallyOffset;  // -1: none
  int32_t argumentCount;
  int32_t argumentBase;  // offset from the start of the frame's stack block
};

// The frame-side services of the try hooks, registered by the byte-code interpreter:
// the running frame's try-record list head (null without a frame header), and the
// frame's self, other, stack position, argument count and argument base.
struct JSTryFrameHooks {
  JSTryRecord** (*currentTryList)();
  void (*captureFrame)(VXObjectBase** self, VXObjectBase** other, int32_t* stackPosition,
                       int32_t* argumentCount, int32_t* argumentBase);
  void (*restoreSelf)(VXObjectBase* self, VXObjectBase* other);
};
extern JSTryFrameHooks JS_TryFrames;

// The object runtime's routines behind "@@try_hook@@", "@@try_unhook@@", "@@throw@@",
// "@@finish_catch@@" and "@@finish_finally@@" (the registered hooks forward to them).
void JS_Exception_TryHook(RValue& result, CInstance* self, CInstance* other, int argc,
                          RValue* args);
void JS_Exception_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args);
void JS_Exception_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Exception_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc,
                              RValue* args);
void JS_Exception_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc,
                                RValue* args);
