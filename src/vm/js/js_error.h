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

// The interpreter frames as the try hooks and the handler search see them, registered
// by the byte-code interpreter (built after this layer). A frame is the interpreter's
// own record; while currentFrame is null no byte-code frame runs.
struct JSTryFrameHooks {
  // The running frame's try-record list head; null when it has no frame header.
  JSTryRecord** (*currentTryList)();
  // The running frame's self, other, stack position (after the hook's two arguments),
  // argument count and argument base, the last two as offsets in its stack block.
  void (*captureFrame)(VXObjectBase** self, VXObjectBase** other, int32_t* stackPosition,
                       int32_t* argumentCount, int32_t* argumentBase);
  void (*restoreSelf)(VXObjectBase* self, VXObjectBase* other);
  // The frame chain, from the running frame outwards.
  void* (*currentFrame)();
  void* (*previousFrame)(void* frame);
  // A frame's try-record list head; null when the frame has no header.
  JSTryRecord** (*frameTryList)(void* frame);
  // Script calls nested inside the frame, and leaving the innermost one (the
  // interpreter's script return), which gives the stack position reached.
  int32_t (*callDepth)(void* frame);
  void* (*leaveNestedCall)(void* frame);
  // Points the frame at the handler offset (pc and instruction number) and fills the
  // exception state's saved stack pointer, argument count and argument base from the
  // record against the frame's stack block.
  void (*resumeAt)(void* frame, int32_t offset, const JSTryRecord* record);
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
