// Calls, returns, branches, with-blocks and the break operations of the interpreter,
// and the try hooks of byte code.
#include <cstring>
#include <vector>

#include "core/accessor.h"
#include "core/console.h"
#include "core/memory_manager.h"

#include "core/hook.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/frame_header.h"
#include "vm/function_registry.h"
#include "vm/function_table.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/interp_internal.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/runtime_hooks.h"
#include "vm/script_ref.h"
#include "vm/script_stack.h"
#include "vm/structs.h"
#include "vm/vm_verify.h"

namespace {

constexpr uint32_t kCodeFlagArgumentsObject = 0x1;
// VM_CallScript gives code with this flag null locals that already count as given, so none are
// made later; CallValue likewise makes none for it.
constexpr uint32_t kCodeFlagNoLocals = 0x2;
// For the length of a call to such code, self's prototype is the code's staticStruct.
// VM_CallScript swaps it in and VM_ReturnFromScript puts the earlier one back from the header.
constexpr uint32_t kCodeFlagConstructor = 0x80000000u;

void SetUndefined(RValue* v) {
  v->kind = KIND_UNDEFINED;
  v->flags = 0;
  v->v64 = 0;
}

// Built-in call: the result replaces the highest argument slot (or is pushed).
uint8_t* CallBuiltin(int32_t index, int32_t argc, uint8_t* sp, VMExecFrame* frame, bool nullOwner) {
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  if (!record || !record->routine) {
    VM_ReleaseSlots(sp, argc);  // the arguments are the call's, which raises
    VM_FatalError(frame, "DoCall :: Execution Engine type error");
    return sp;
  }
  if (g_ProfilerOn && g_ProfilerPush) g_ProfilerPush(0, index);
  const int64_t savedOwner = Array_CurrentOwner;
  // The link lives in this native frame, so g_ScriptStackHead must be put back before CallBuiltin
  // returns or throws; restore does that on both ways out.
  ScriptStackFrame link{g_ScriptStackHead, record->name, -1};
  ScriptStackFrame* savedHead = g_ScriptStackHead;
  g_ScriptStackHead = &link;
  const void* savedBuiltin = VX_CurrentBuiltin;
  VX_CurrentBuiltin = record;
  RValue result;
  uint8_t* const savedArgumentsEnd = g_VMBuiltinArgumentsEnd;
  // The end is taken from sp as the stack has it, before VM_AlignArguments may hand back another
  // address. TryHook reads it to record where the stack stands once its own arguments are gone.
  g_VMBuiltinArgumentsEnd = sp + size_t(argc) * sizeof(RValue);
  RValue* args = VM_AlignArguments(sp, argc);
  // This root is paired with the GC_PopRoots(1) in restore, under the same condition, so the root
  // count is balanced on every path.
  if (nullOwner) GC_PushRoot(nullptr);
  // Puts back the interpreter's global state. It runs before the arguments are released, on normal
  // return, on unwinding and on a C++ exception alike. The current frame is set again because the
  // routine may have left another one there.
  auto restore = [&]() {
    g_VMBuiltinArgumentsEnd = savedArgumentsEnd;
    if (nullOwner) GC_PopRoots(1);
    g_VMCurrentFrame = frame;
    VX_CurrentBuiltin = savedBuiltin;
    StringScratch_Reset();
    if (g_ProfilerOn && g_ProfilerPop) g_ProfilerPop();
    Array_CurrentOwner = savedOwner;
    g_ScriptStackHead = savedHead;
  };
  // The arguments are this call's to release however it ends: an error raised by the
  // routine leaves them to no one else.
  auto release = [&]() {
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseSlot(&args[i]);
  };
  // A routine can fail in two ways: by a C++ exception, caught here and thrown on after the
  // clean-up, or by returning with g_VMException.unwinding set, which is tested below.
  try {
    function_table::Invoke(record->routine, record->argumentCount, result, frame->self,
                           frame->other, argc, args);
  } catch (...) {
    restore();
    release();
    RValue_Free(&result);
    throw;
  }
  restore();
  // While unwinding, no result is stored and sp goes back unchanged, with the argument slots
  // already released.
  if (g_VMException.unwinding) {
    release();
    RValue_Free(&result);
    return sp;
  }
  release();
  // The stack grows downwards and the first argument is lowest. With 3 arguments the result lands
  // at sp + 2 slots, so the two slots below it are dropped; with none it takes a new slot just
  // under sp.
  uint8_t* top = argc > 0 ? sp + (argc - 1) * sizeof(RValue) : sp - sizeof(RValue);
  VM_MoveToSlot(top, &result);
  return top;
}

// Gives null both when a hook is not installed and when the index names no script. CallValue
// relies on this to tell whether a script index can be called.
CCode* ScriptCode(int32_t functionIndex) {
  if (!g_RunnerHooks.Script_Data || !g_RunnerHooks.Script_GetCode) return nullptr;
  CScript* script = g_RunnerHooks.Script_Data(functionIndex - kFunctionIndexScriptBase);
  return script ? g_RunnerHooks.Script_GetCode(script) : nullptr;
}

uint8_t* CallByIndex(int32_t index, int32_t argc, uint8_t* sp, VMExecFrame* frame, bool fast);

// A missing script is a fatal error, but a script without code is not: VM_CallScript takes the
// null code and leaves undefined as the result.
uint8_t* CallScriptIndex(int32_t index, int32_t argc, uint8_t* sp, VMExecFrame* frame) {
  // One look-up of the script record serves both the existence check and its code.
  CScript* script = g_RunnerHooks.Script_Data
                        ? g_RunnerHooks.Script_Data(index - kFunctionIndexScriptBase)
                        : nullptr;
  if (!script) {
    VM_ReleaseSlots(sp, argc);
    VM_FatalError(frame, "call to non-existent script\n");
    return sp;
  }
  CCode* code = Ask(g_RunnerHooks.Script_GetCode, nullptr, script);
  return VM_CallScript(code, argc, sp, frame, nullptr, nullptr);
}

// Sorts an index by range: from 0 up to the script base it is a built-in, from the extension base
// up an extension function, in between a script, and a negative one is an error. The index just
// below the extension base is tested before the script range, which would otherwise take it. The
// fast flag matters to built-ins alone, where it becomes nullOwner.
uint8_t* CallByIndex(int32_t index, int32_t argc, uint8_t* sp, VMExecFrame* frame, bool fast) {
  if (index >= 0 && index < kFunctionIndexScriptBase)
    return CallBuiltin(index, argc, sp, frame, fast);
  if (index >= kFunctionIndexExtensionBase) {
    RValue result;
    RValue* args = VM_AlignArguments(sp, argc);
    Call(g_RunnerHooks.Extension_CallFunction, index - kFunctionIndexExtensionBase, argc, args,
         &result);
    g_VMCurrentFrame = frame;
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseSlot(args + i);
    // Same result slot as in CallBuiltin: the highest argument, or a new slot when there are no
    // arguments.
    uint8_t* top = argc > 0 ? sp + (argc - 1) * sizeof(RValue) : sp - sizeof(RValue);
    VM_MoveToSlot(top, &result);
    return top;
  }
  if (index == kFunctionIndexExtensionBase - 1) {
    // The slot that names the target is itself counted in argc, so a count of 0 means there is
    // nothing to read it from.
    if (argc < 1) {
      VM_FatalError(frame, "call to non-existent script\n");
      return sp;
    }
    // The target index is read before its slot is released. With argc 3, the slot at sp gives the
    // target and the two slots above it are passed on as its arguments.
    const int32_t target = RValue_ToInt32(VMSlotCopy(sp));
    VM_ReleaseSlot(VMSlot(sp));
    // The named script takes the remaining arguments; the name's slot goes away.
    return CallByIndex(target, argc - 1, sp + sizeof(RValue), frame, fast);
  }
  if (index >= kFunctionIndexScriptBase) return CallScriptIndex(index, argc, sp, frame);
  VM_ReleaseSlots(sp, argc);
  VM_FatalError(frame, "DoCall :: Execution Engine type error");
  return sp;
}

// The this object of a call through a function value.
VXObjectBase* ThisObject(const RValue& v, VMExecFrame* frame) {
  // An object or pointer is used as it stands. Anything else is turned into a number: -1 is the
  // frame's self, -2 its other, and from 100000 up it is an instance id to look up. Any other
  // number raises an error, as does an id when no look-up hook is installed.
  if (v.Kind() == KIND_OBJECT || v.Kind() == KIND_PTR) return static_cast<VXObjectBase*>(v.ptr);
  const int32_t code = RValue_ToInt32(&v);
  if (code == -1) return frame->self;
  if (code == -2) return frame->other;
  if (code >= 100000 && g_RunnerHooks.InstanceIdMap_Find)
    return g_RunnerHooks.InstanceIdMap_Find(code);
  VM_ThrowError("Unable to get object for index %d\n", code);
}

// Calls a function value. From sp upwards the stack holds the function, the this value and then
// argc arguments. A numeric function is an index into built-ins or scripts; a method object runs
// its script code, its built-in or its compiled function, or else goes through VM_CallMethod.
// Script code is only entered here and runs in the interpreter loop afterwards, while the other
// forms are finished on return.
uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExecFrame* frame) {
  const int32_t argc = VM_Low16(word) & 0xFFFF;
  // Both slots are consumed here, before the call writes the stack below them.
  VMSlotCopy function(sp);
  VMSlotCopy thisValue(sp + sizeof(RValue));
  uint8_t* args = sp + 2 * sizeof(RValue);
  const uint32_t kind = function->Kind();
  if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL) {
    const int32_t index = RValue_ToInt32(function);
    // A built-in index is checked against the real number of registered functions and a script
    // index by looking for its code, so an index in the right range that names nothing is refused
    // before the stack is touched.
    const bool builtin = index >= 0 && index < Code_Function_GetCount();
    const bool script = index >= kFunctionIndexScriptBase && ScriptCode(index) != nullptr;
    if (!builtin && !script)
      VM_ThrowError("attempting to call invalid function with script index %d", index);
    // The object is worked out while the this slot still holds its value; the slot is released
    // only afterwards.
    VXObjectBase* self = ThisObject(*thisValue, frame);
    VM_ReleaseSlot(thisValue);
    CInstance* savedSelf = frame->self;
    if (builtin) {
      // CallBuiltin passes frame->self to the routine, so the this object has to stand there
      // during the call. The caller's self is put back once it returns.
      frame->self = AsInstance(self);
      uint8_t* r = CallBuiltin(index, argc, args, frame, true);
      frame->self = savedSelf;
      return r;
    }
    uint8_t* r = VM_CallScript(ScriptCode(index), argc, args, frame, nullptr, nullptr);
    // Set after VM_CallScript, which on entry saves the caller's self in the header; set sooner,
    // this object would be saved as the caller's. A null object leaves self as it was.
    if (self) frame->self = AsInstance(self);
    return r;
  }
  if (kind == KIND_OBJECT && function->obj && function->obj->objectKind == OBJECT_KIND_METHOD) {
    auto* ref = static_cast<CScriptRef*>(function->obj);
    // A self bound to the method wins over the this value from the stack, which is looked at only
    // when nothing is bound.
    VXObjectBase* self = ref->boundSelf.Kind() == KIND_OBJECT && ref->boundSelf.obj
                             ? ref->boundSelf.obj
                             : ThisObject(*thisValue, frame);
    RValue method;
    // Moves the reference out of the slot: the bits are copied without taking a new reference and
    // the slot is made undefined, so the value is released once. Release does that when CallValue
    // ends, also by an exception, and until then method keeps hold of the object that ref points
    // into.
    memcpy(static_cast<void*>(&method), static_cast<RValue*>(function), sizeof(RValue));
    SetUndefined(function);
    VM_ReleaseSlot(thisValue);
    struct Release {
      RValue* v;
      ~Release() { RValue_Free(v); }
    } release{&method};
    CCode* code = nullptr;
    // Script code is looked for only when the method has neither a compiled nor a built-in
    // function. If the script's byte code is missing or empty, control falls through to
    // VM_CallMethod below.
    if (!ref->compiledFunction && !ref->builtinFunction && ref->scriptRecord &&
        g_RunnerHooks.Script_GetCode)
      code = g_RunnerHooks.Script_GetCode(ref->scriptRecord);
    if (code && code->byteCode && code->byteCode->size > 0) {
      // A script method: its own locals, whose parent scope is the method's scope.
      VXObjectBase* locals = nullptr;
      if (!(code->flags & kCodeFlagNoLocals)) {
        // The locals are made now, not on first use as for plain script calls, because their
        // enclosingScope must point at the method's scope before the callee runs.
        locals = VM_NewLocals(code);
        if (ref->scope.Kind() == KIND_OBJECT) locals->enclosingScope = ref->scope.obj;
      }
      uint8_t* callee = VM_CallScript(code, argc, args, frame, locals, nullptr);
      // VM_CallScript sets localsGiven to 1 for locals passed to it. These belong to this one
      // call, so they get 0, the value it also uses for locals made on first use.
      if (locals) frame->localsGiven = 0;
      // As in the numeric case, self changes only after the caller's state has been saved in the
      // header.
      frame->self = AsInstance(self);
      return callee;
    }
    RValue* argv[256];
    // argv has room for 256 pointers, so at most 256 arguments reach the function. A call with 300
    // passes the first 256, yet all 300 slots are released below and the result slot is still
    // found from 300.
    const int32_t n = argc < 256 ? argc : 256;
    RValue* aligned = VM_AlignArguments(args, argc);
    for (int32_t i = 0; i < n; ++i) argv[i] = aligned + i;
    RValue result;
    if (ref->builtinFunction) {
      GC_PushRoot(nullptr);
      // A destructor pops the root, so the root count stays balanced when the built-in throws.
      struct Pop {
        ~Pop() { GC_PopRoots(1); }
      } pop;
      function_table::Invoke(ref->builtinFunction, -1, result, AsInstance(self), frame->other, n,
                             aligned);
    } else if (ref->compiledFunction) {
      ref->compiledFunction(AsInstance(self), frame->other, result, n, argv);
    } else {
      // Function objects of the object runtime go through its call.
      VM_CallMethod(AsInstance(self), frame->other, &result, n, &method, argv);
    }
    g_VMCurrentFrame = frame;
    if (g_VMException.unwinding) return args;
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseSlot(aligned + i);
    uint8_t* top = argc > 0 ? args + (argc - 1) * sizeof(RValue) : args - sizeof(RValue);
    VM_MoveToSlot(top, &result);
    return top;
  }
  if (kind == KIND_UNSET) {
    VM_ReleaseSlot(thisValue);
    VM_ThrowReferenceError("Invalid callv target");
  }
  if (g_VMBadRefsIgnore) {
    VM_ReleaseSlot(function);
    return sp + sizeof(RValue);
  }
  // Both slots were this instruction's: the error leaves them to no one else.
  VM_ReleaseSlot(function);
  VM_ReleaseSlot(thisValue);
  VM_ThrowTypeError("Invalid callv target #2");
}

}  // namespace

// Picks the kind of call from the instruction word. An int32 type with bit 0x40000000 set carries
// the function index in its inline operand; a variable type takes the function from the stack. The
// low 16 bits hold the argument count in both forms, masked so that it lies in 0 to 65535.
uint8_t* DoCall(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  const uint32_t type = VM_Type1(word);
  if (type == VM_TYPE_INT32 && (word & 0x40000000u))
    return CallByIndex(VM_Int32At(operand), VM_Low16(word) & 0xFFFF, sp, frame, false);
  if (type == VM_TYPE_VARIABLE) return CallValue(word, sp, frame);
  VM_ReleaseSlots(sp, VM_Low16(word) & 0xFFFF);  // the arguments it takes
  VM_FatalError(frame, "DoCall :: Execution Engine type error");
  return sp;
}

// For words whose index is a built-in: it skips the range tests of CallByIndex and passes
// nullOwner as true. CallBuiltin still raises an error for an index without a routine.
uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  return CallBuiltin(VM_Int32At(operand), VM_Low16(word) & 0xFFFF, sp, frame, true);
}

// The script counterpart: it goes straight to the record look-up, so the operand must be a full
// function index with the script base still added.
uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, uint8_t* operand, VMExecFrame* frame) {
  return CallScriptIndex(VM_Int32At(operand), VM_Low16(word) & 0xFFFF, sp, frame);
}

// Switches the frame to the callee but does not run it: the interpreter loop goes on with the
// callee's code, and the result appears when DoRet or DoExit leaves it. The pointer returned is
// then the new header, the callee's empty stack top. Code without byte code is never entered; its
// arguments are dropped and undefined is the result at once.
uint8_t* VM_CallScript(CCode* code, int32_t argc, uint8_t* sp, VMExecFrame* frame,
                       VXObjectBase* locals, VXObjectBase* argumentsObject) {
  if (!code || !code->byteCode || code->byteCode->size <= 0) {
    VM_ReleaseSlots(sp, argc);
    uint8_t* top = argc > 0 ? sp + (argc - 1) * sizeof(RValue) : sp - sizeof(RValue);
    VM_PutUndefined(top);
    return top;
  }
  // Code checked sound once is not checked again (the check caches its verdict).
  bool sound = code->verifiedByteCode == code->byteCode->byteCode && code->verifyState == 1;
  if (!sound) {
    try {
      sound = VM_VerifyCode(code, frame);
    } catch (...) {
      VM_ReleaseSlots(sp, argc);  // the arguments left the stack with the call
      throw;
    }
  }
  if (!sound) {
    // Raised while errors are suppressed: the frame has been stopped.
    VM_ReleaseSlots(sp, argc);
    VM_StopFrame(frame);
    return sp;
  }
  const char* name = code->name ? code->name : (code->codeName ? code->codeName : "");
  if (g_VMTrace && DebugConsole) DebugConsole->Output("script call = %s\n", name);
  const int32_t declared = code->argumentCount;
  const int32_t slots = argc > declared ? argc : declared;
  // Counts only what is still to be added below sp, as the passed arguments are there already.
  // With 1 argument passed and 4 declared, that is the header, 3 slots of 16 bytes and 4 bytes
  // over.
  const int32_t need = int32_t(sizeof(VMFrameHeader)) + 16 * (slots - argc) + 4;
  // Grow until the new header and the padding fit with the guard room above the start.
  while (sp - need < frame->block + 1024) {
    // Growing may replace the block, so sp is carried over by handing in the lowest address needed
    // and adding need to what comes back. If the block is still the same one, no growth took place
    // and the loop must end rather than spin.
    uint8_t* before = frame->block;
    sp = VM_GrowStack(sp - need, frame) + need;
    if (frame->block == before) break;
  }
  if (slots > argc) {
    const int32_t extra = slots - argc;
    // Argument 0 is lowest, so missing arguments belong above the passed ones: these move down and
    // the gap is filled with undefined. With 1 of 4 passed, it moves down 48 bytes and slots 1 to
    // 3 become undefined. The ranges can overlap, hence memmove.
    memmove(sp - 16 * extra, sp, size_t(16 * argc));
    sp -= 16 * extra;
    for (int32_t i = argc; i < slots; ++i) VM_PutUndefined(sp + 16 * i);
  }
  // The callee reaches its arguments and this header through pointers: both aligned.
  const uint8_t* unaligned = sp;
  RValue* arguments = VM_AlignArguments(sp, slots);
  sp = reinterpret_cast<uint8_t*>(arguments);
  // The header sits directly under the first argument. VM_ReturnFromScript depends on that when it
  // finds the arguments by stepping over the header.
  auto* header = reinterpret_cast<VMFrameHeader*>(sp - sizeof(VMFrameHeader));
  const VMIndex* callerIndex = frame->index;
  // Turns the caller's byte offset into an instruction number through the per-word table. The
  // bound includes words itself, so a pc just past the last word has an entry too; outside the
  // table the number is -1.
  const int32_t returnNumber = frame->pc >= 0 && frame->pc / 4 <= callerIndex->words
                                   ? callerIndex->numbers[frame->pc / 4]
                                   : -1;
  // Must come before VM_EnterCallee, which takes the frame over for the callee. The return
  // instruction is stored only if it really starts at pc; otherwise null is stored. The last
  // argument is how far alignment moved sp down, which the return has to add back.
  VM_SaveCallerInHeader(header, frame, frame->header, frame->argumentBase, frame->pc,
                        returnNumber >= 0 && returnNumber < callerIndex->count &&
                                callerIndex->ops[returnNumber].at == frame->pc
                            ? &callerIndex->ops[returnNumber]
                            : nullptr,
                        int32_t(unaligned - sp));
  header->constructorCall = (code->flags & kCodeFlagConstructor) ? 1 : 0;
  // Saved before the prototype is replaced further down; in the other order the header would hold
  // the callee's staticStruct and the old prototype would be lost.
  if ((code->flags & kCodeFlagConstructor) && frame->self)
    header->prototypeLink = frame->self->prototype;
  frame->localsPending = false;
  frame->pendingArgumentsCell = false;

  VMBuffer* calleeBuffer = code->byteCode;
  VM_EnterCallee(frame, code, header, arguments, slots,
                 calleeBuffer->jumpTable ? static_cast<VMIndex*>(calleeBuffer->jumpTable)
                                         : VM_PrepareIndexFor(calleeBuffer));
  if ((code->flags & kCodeFlagConstructor) && frame->self)
    frame->self->prototype = code->staticStruct;
  // An entry offset is used only if it is positive, lies before the end of the code and falls on a
  // 4-byte word. An offset of 6, for instance, is ignored and the callee starts where
  // VM_EnterCallee put it.
  const int32_t start = int32_t(code->extraWord);
  if (start > 0 && start < frame->end && (start & 3) == 0) VM_Jump(frame, start);
  if (code->flags & kCodeFlagNoLocals) {
    frame->locals = nullptr;
    frame->localsGiven = 1;
  } else if (locals) {
    frame->locals = locals;
    frame->localsGiven = 1;
    // Cell 0 of the given locals receives the arguments object. Its old content is released first,
    // and a null argumentsObject is stored as an object value with a null pointer.
    if (g_VMStructRuntime) {
      RValue* cell = locals->GetValueCell(0);
      if (cell) {
        RValue_Free(cell);
        cell->kind = KIND_OBJECT;
        cell->flags = 0;
        cell->obj = argumentsObject;
      }
    }
  } else {
    // Made when the callee first reaches its locals.
    frame->locals = nullptr;
    frame->localsGiven = 0;
    frame->localsPending = true;
  }
  // Counts the script calls open above the outermost code. VM_ReturnFromScript takes it down
  // again, and DoRet and DoExit read 0 as the end of the whole run.
  ++frame->callDepth;
  if (g_ProfilerOn && g_ProfilerPush) g_ProfilerPush(1, code->codeIndex);
  return reinterpret_cast<uint8_t*>(header);
}

// Undoes VM_CallScript and gives the caller's stack top with the arguments gone but no result
// pushed; DoRet and DoExit add that. The stack pointer passed in is ignored, since the position
// follows from the header, so values the callee left on its stack need not be counted.
uint8_t* VM_ReturnFromScript(uint8_t*, VMExecFrame* frame) {
  if (g_ProfilerOn && g_ProfilerPop) g_ProfilerPop();
  VMFrameHeader* header = frame->header;
  // The header lies among stack data, so its marker is checked before any pointer in it is used to
  // restore the caller.
  if (!header || header->marker != kVMHeaderMarker) {
    VM_ThrowErrorText("Interpreter stack is corrupt: frame header without its marker");
  }
  --frame->callDepth;
  uint8_t* above = reinterpret_cast<uint8_t*>(header) + sizeof(VMFrameHeader);
  if (!header->caller.code) return above;
  // Needs frame->code to be the callee still, so it has to come before the caller is restored.
  if ((frame->code->flags & kCodeFlagConstructor) && header->caller.self)
    header->caller.self->prototype = header->prototypeLink;
  // Leaving a script from inside a try skips its TryUnhook, so the records still chained to this
  // header are freed here.
  while (header->tryRecord) {
    VMTryRecord* r = header->tryRecord;
    header->tryRecord = r->previous;
    delete r;
  }
  // Read before the restore, which puts the caller's values in the frame; the callee's count is
  // needed to step over its arguments.
  const int32_t calleeArgs = frame->argumentCount;
  VM_RestoreCallerFromHeader(frame, header);
  // Where the loop takes up the caller again (the number is only its first guess).
  frame->instructionNumber = header->returnOp ? int32_t(header->returnOp - frame->index->ops)
                             : frame->index   ? frame->index->count
                                              : 0;
  // With 4 argument slots and a shift of 4 this is 68 bytes above the end of the header, which is
  // where the arguments ended before padding and alignment. A result pushed from here lands in the
  // highest argument slot, as with built-ins.
  return above + 16 * calleeArgs + header->argumentShift;
}

// At depth 0 the value is left on the stack, resultReady is set and the frame stops. In a nested
// call the value is taken off the callee's stack first, then the caller is restored, and only then
// is the value pushed, since restoring moves to another part of the stack.
uint8_t* DoRet(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  const uint32_t type = (word >> 16) & 0xFF;
  if (frame->callDepth == 0) {
    // The result is handed out as a full value whatever the slot's type.
    RValue value;
    SetUndefined(&value);
    if (type <= VM_TYPE_STRING) sp = VM_PopAsValue(&value, type, sp);
    sp -= sizeof(RValue);
    memcpy(sp, static_cast<void*>(&value), sizeof(RValue));
    value.kind = KIND_UNDEFINED;  // moved onto the stack
    frame->resultReady = true;
    VM_StopFrame(frame);
    return sp;
  }
  RValue value;
  SetUndefined(&value);
  if (type == VM_TYPE_IMMEDIATE) {
    // Nothing on the stack: the call returns undefined.
  } else if (type == VM_TYPE_VARIABLE) {
    // The bits are moved with their ownership and the slot is not released; the callee's stack is
    // abandoned right after.
    memcpy(static_cast<void*>(&value), sp, sizeof(RValue));
  } else if (type <= VM_TYPE_STRING) {
    VM_PopAsValue(&value, type, sp);
  }
  uint8_t* caller = VM_ReturnFromScript(sp, frame);
  caller -= sizeof(RValue);
  memcpy(caller, static_cast<void*>(&value), sizeof(RValue));
  value.kind = KIND_UNDEFINED;  // moved onto the stack
  return caller;
}

// Leaves without a value: a nested call still gives its caller undefined, because the caller
// expects one result slot. At depth 0 nothing is pushed and resultReady is not set.
uint8_t* DoExit(uint32_t, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  if (frame->callDepth > 0) {
    sp = VM_ReturnFromScript(sp, frame) - sizeof(RValue);
    VM_PutUndefined(sp);
    return sp;
  }
  VM_StopFrame(frame);
  return sp;
}

// ---- Branches -------------------------------------------------------------------------

namespace {

// The offset counts 4-byte words from the branch instruction itself, not from the one after it. At
// offset 40, a distance of 3 goes to 52 and one of -2 goes back to 32.
inline void Branch(uint32_t word, VMExecFrame* frame) {
  VM_CountBranch();
  VM_Jump(frame, frame->currentOffset + 4 * VM_BranchOffset(word));
}

}  // namespace

uint8_t* DoB(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  Branch(word, frame);
  return sp;
}
// The condition is a 4-byte integer, not a full value, so 4 bytes are popped on either path. A
// branch not taken is counted as well; DoBF does the same with the test reversed.
uint8_t* DoBT(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  const bool b = VM_Int32At(sp) != 0;
  if (b)
    Branch(word, frame);
  else
    VM_CountBranch();
  return sp + 4;
}
uint8_t* DoBF(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  const bool b = VM_Int32At(sp) != 0;
  if (!b)
    Branch(word, frame);
  else
    VM_CountBranch();
  return sp + 4;
}

// ---- With-blocks ------------------------------------------------------------------------
// Entries are pointer-sized words: a run of instances ended by 0, or -1 with a cursor
// and a heap list; below them the saved other and self.

namespace {

using Word = intptr_t;

// Copied bytewise because sp also moves in steps of 4 bytes and so need not be aligned for a
// pointer-sized word. WordAt reads the same way.
uint8_t* PushWord(uint8_t* sp, Word w) {
  sp -= sizeof(Word);
  memcpy(sp, &w, sizeof(Word));
  return sp;
}
Word WordAt(const uint8_t* sp) {
  Word w;
  memcpy(&w, sp, sizeof(Word));
  return w;
}

bool Live(CInstance* i) {
  // Deactivated (bit 0) and marked (bit 1) instances take no part.
  return i && (i->instanceFlags & 0x3) == 0;
}

// Makes the first instance self and stores the others for DoPopEnv. The list must not be empty,
// which DoPushEnv sees to, and the saved self and other must already be on the stack. One instance
// leaves just 0; two leave the second on top of 0; more go to a heap array described by three
// words.
uint8_t* EnterWithList(uint8_t* sp, VMExecFrame* frame, std::vector<CInstance*>& list) {
  CInstance* oldSelf = frame->self;
  if (list.size() == 1) {
    sp = PushWord(sp, 0);
    frame->self = list[0];
  } else if (list.size() == 2) {
    sp = PushWord(sp, 0);
    sp = PushWord(sp, Word(list[1]));
    frame->self = list[0];
  } else {
    const size_t count = list.size();
    auto* array = static_cast<Word*>(
        MemoryManager_Alloc(uint32_t(count * sizeof(Word)), __FILE__, __LINE__, true));
    // The array is read backwards, with 0 in front as its end mark. For A, B, C it holds 0, A, B
    // while C becomes self at once; the cursor starts one past B, so the next rounds give B, then
    // A, then the 0.
    array[0] = 0;
    for (size_t i = 0; i + 1 < count; ++i) array[i + 1] = Word(list[i]);
    sp = PushWord(sp, Word(array));
    sp = PushWord(sp, Word(array + count));  // cursor one past the last entry
    sp = PushWord(sp, -1);
    frame->self = list[count - 1];
  }
  frame->other = oldSelf;
  return sp;
}

}  // namespace

// Starts a with-block. It saves self and then other, stores the instances still to visit above
// them, and sets self to the first and other to the former self. DoPopEnv relies on exactly this
// order. With no instance to visit, the body is jumped over.
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  CInstance* oldSelf = frame->self;
  CInstance* oldOther = frame->other;
  const int32_t skipTo = frame->currentOffset + 4 * VM_BranchOffset(word);
  // A lone 0 above the saved pair is what DoPopEnv reads as a finished list, so the skipped block
  // leaves the stack in the layout it expects. Self and other have not been changed by then.
  auto skip = [&](uint8_t* s) {
    s = PushWord(s, 0);
    VM_Jump(frame, skipTo);
    return s;
  };
  // With this bit set, the operand is a full object value instead of a 4-byte instance code, and
  // the block runs for that one object.
  if (word & 0x800000u) {
    RValue v;
    memcpy(static_cast<void*>(&v), sp, sizeof(RValue));
    if (v.Kind() != KIND_OBJECT || !v.obj) {
      VM_ReleaseSlot(VMSlot(sp));  // the operand is this routine's
      VM_FatalError(frame, "FOo");
      return sp;
    }
    VXObjectBase* target = v.obj;
    sp += sizeof(RValue);
    RValue_Free(&v);
    sp = PushWord(sp, Word(oldSelf));
    sp = PushWord(sp, Word(oldOther));
    sp = PushWord(sp, 0);
    frame->self = AsInstance(target);
    frame->other = oldSelf;
    return sp;
  }
  int32_t code = VM_Int32At(sp);
  sp += 4;
  VXObjectBase* object = nullptr;
  if (code == -9 && VM_StackCodeUnfixed(frame)) {
    // The check of the code took it to name no stack target.
    VM_FatalError(frame, "Instance code -9 from the stack at %d, which the code does not fix",
                  frame->currentOffset);
    return sp;
  }
  // Code -9 says that the real target is a full value lying under the code. A number such as
  // 100005 replaces the code and is handled below like any other, while an object is entered
  // directly.
  if (code == -9) {
    RValue v;
    memcpy(static_cast<void*>(&v), sp, sizeof(RValue));
    sp += sizeof(RValue);
    switch (v.Kind()) {
      case KIND_NUMBER:
      case KIND_STRING:
      case KIND_INT32:
      case KIND_INT64:
      case KIND_BOOL:
        code = RValue_ToInt32(&v);
        break;
      case KIND_OBJECT:
        object = v.obj;
        break;
      default:
        RValue_Free(&v);
        VM_ThrowError("invalid with reference");
    }
    // An object value with a null pointer also ends up here. The code then stays -9, which matches
    // no case below, so the list remains empty and the block is skipped.
    if (!object) RValue_Free(&v);
  }
  sp = PushWord(sp, Word(oldSelf));
  sp = PushWord(sp, Word(oldOther));
  if (object) {
    sp = PushWord(sp, 0);
    // Self may be any object here (a struct too): the pointer is carried, not downcast.
    frame->self = AsInstance(object);
    frame->other = oldSelf;
    return sp;
  }
  switch (code) {
    // Self stays as it is, but other still becomes the former self, as in every block that is
    // entered.
    case -1:
    case -6:
      sp = PushWord(sp, 0);
      frame->other = oldSelf;
      return sp;
    // Self and other change places for the length of the block.
    case -2:
      sp = PushWord(sp, 0);
      frame->self = oldOther;
      frame->other = oldSelf;
      return sp;
    case -5:
      VM_FatalError(frame, "Cannot use global in with statement");
      return sp;
    case -7:
      VM_FatalError(frame, "Cannot use local in with statement");
      return sp;
    default:
      break;
  }
  // All targets are gathered before the body first runs, so what the body does to the set of
  // instances neither adds rounds nor removes them.
  std::vector<CInstance*> list;
  if (code == -3) {
    if (g_RunnerHooks.Room_ForEachActiveInstance)
      g_RunnerHooks.Room_ForEachActiveInstance(
          [](CInstance* i, void* c) {
            if (Live(i)) static_cast<std::vector<CInstance*>*>(c)->push_back(i);
            return true;
          },
          &list);
  } else if (code >= 100000) {
    // From 100000 up the code is one instance's id, while 0 to 99999 is an object index that can
    // stand for many. An id that is not found, or whose instance is not live, leaves the list
    // empty.
    CInstance* i = Ask(g_RunnerHooks.InstanceIdMap_Find, nullptr, code);
    if (Live(i)) list.push_back(i);
  } else if (code >= 0) {
    if (!g_RunnerHooks.Object_Exists || g_RunnerHooks.Object_Exists(code)) {
      WithList_AddObjectInstances(code);
      WithList_AddPending(code);
      const int32_t n = WithList_Count();
      if (n > 0) {
        // Entries are read from element 1 on, which is why there is one element more than the
        // count. The entry handed back through last is added at the end and so, in a list of three
        // or more, becomes the first self.
        std::vector<VXObjectBase*> drained(size_t(n) + 1);
        VXObjectBase* last = nullptr;
        VXObjectBase** end = WithList_Drain(drained.data(), &last);
        for (VXObjectBase** p = drained.data() + 1; p < end; ++p)
          list.push_back(static_cast<CInstance*>(*p));
        if (last) list.push_back(static_cast<CInstance*>(last));
      }
      VM_ClearWithList();
    }
  }
  if (list.empty()) return skip(sp);
  return EnterWithList(sp, frame, list);
}

// Ends one round of a with-block: it makes the next stored instance self and branches back, or
// restores the saved pair when none is left. A word with 0xF0 in bits 16 to 23 leaves early and
// drops whatever is still to be visited.
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame) {
  auto leave = [&](uint8_t* s) {
    // The reverse of the push order in DoPushEnv: other went last and so lies lower, with self one
    // word above it.
    frame->other = reinterpret_cast<CInstance*>(WordAt(s));
    frame->self = reinterpret_cast<CInstance*>(WordAt(s + sizeof(Word)));
    return s + 2 * sizeof(Word);
  };
  if (((word >> 16) & 0xFF) == 0xF0) {
    // No instance pointer equals -1, so this word marks the heap form. The array is freed through
    // its base, two words up, because the cursor beside it moves as rounds are taken.
    if (WordAt(sp) == -1) {
      MemoryManager_Free(reinterpret_cast<void*>(WordAt(sp + 2 * sizeof(Word))));
      sp += 3 * sizeof(Word);
    } else {
      while (WordAt(sp) != 0) sp += sizeof(Word);
      sp += sizeof(Word);
    }
    return leave(sp);
  }
  const Word top = WordAt(sp);
  if (top == -1) {
    Word* cursor = reinterpret_cast<Word*>(WordAt(sp + sizeof(Word)));
    // Moved before it is read, as it starts one past the last entry. Reaching the 0 in front means
    // that every entry has been used: the array is freed and its three words are dropped.
    --cursor;
    if (*cursor == 0) {
      MemoryManager_Free(reinterpret_cast<void*>(WordAt(sp + 2 * sizeof(Word))));
      return leave(sp + 3 * sizeof(Word));
    }
    const Word next = Word(cursor);
    // The new cursor is written back into its stack slot, and sp stays where it is because the
    // three words serve the next round too.
    memcpy(sp + sizeof(Word), &next, sizeof(Word));
    frame->self = reinterpret_cast<CInstance*>(*cursor);
    Branch(word, frame);
    return sp;
  }
  sp += sizeof(Word);
  // On the short form each round takes one word. For two instances the first pass finds the second
  // one and branches back; the next pass finds 0 and restores the saved pair.
  if (top == 0) return leave(sp);
  frame->self = reinterpret_cast<CInstance*>(top);
  Branch(word, frame);
  return sp;
}

// ---- Break ------------------------------------------------------------------------------

uint8_t* DoBreak(uint32_t word, uint8_t* sp, uint8_t*, VMExecFrame* frame, bool dispatched) {
  const uint32_t op = word & 0xFFFF;
  switch (op) {
    case 0: {
      auto* address = reinterpret_cast<uint32_t*>(frame->byteCode + frame->currentOffset);
      const VMBreakpoint* bp = Debug_FindBreakpoint(address);
      bool stop = true;
      // The debugger stops unless the condition was evaluated successfully and gave at most 0.5. A
      // condition that cannot be evaluated therefore still stops.
      if (bp && bp->conditionSize > 0 && g_VMDebuggerHooks.EvaluateCondition) {
        double value = 0;
        if (g_VMDebuggerHooks.EvaluateCondition(bp->conditionData, bp->conditionSize, &value) &&
            value <= 0.5)
          stop = false;
      }
      // A dispatched break has pc already past its word. It is set back so that, once the
      // breakpoints are disarmed, the instruction that belongs there is read from the same place.
      if (dispatched) frame->pc = frame->currentOffset;
      Debug_DisarmBreakpoints();
      // The debugger may look at the locals while it holds the game.
      VM_FrameLocals(frame);
      if (stop && g_VMDebuggerHooks.IsConnected && g_VMDebuggerHooks.IsConnected() &&
          g_VMDebuggerHooks.WaitWhilePaused)
        g_VMDebuggerHooks.WaitWhilePaused(frame);
      const uint32_t restored = uint32_t(VM_Int32At(frame->byteCode + frame->pc));
      if ((restored >> 24) == VM_OP_BREAK && (restored & 0xFFFF) == 0) {
        // Still a break word (no saved instruction behind it): step past it and its
        // operand, as the check of the code does.
        frame->pc += 4 + VM_InlineOperandSize(restored);
        Call(g_VMDebuggerHooks.ArmBreakpoints);
        return sp;
      }
      g_VMCurrentFrame = frame;
      // Sets the frame up as a handler expects it, before calling the handler, since a branch
      // changes pc itself. For a word at 40 with a 4-byte operand, currentOffset is 40, the
      // operand pointer is at 44 and pc is 48.
      frame->currentOffset = frame->pc;
      frame->pc += 4 + VM_InlineOperandSize(restored);
      uint8_t* r = g_VMHandlers[(restored >> 24) & 0x1F](
          restored, sp, frame->byteCode + frame->currentOffset + 4, frame);
      g_VMCurrentFrame = frame;
      // Armed again only after the real instruction has run, so that it could be read and executed
      // in place of the break word.
      Call(g_VMDebuggerHooks.ArmBreakpoints);
      return r;
    }
    case VM_BREAK_RESTOREAREF:
      // There is one saved array, not a stack of them: a second save replaces the first, and
      // restoring empties the place.
      g_VMCurrentArray = g_VMSavedArray;
      g_VMSavedArray = nullptr;
      return sp;
    case VM_BREAK_SAVEAREF:
      g_VMSavedArray = g_VMCurrentArray;
      return sp;
    case VM_BREAK_SETSTATIC:
      if (frame->code) {
        if (!frame->code->staticStruct) {
          // The static struct is made on first need and registered as a root, since the code
          // object's pointer to it is what both this case and the test below go by.
          frame->code->staticStruct = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
          GC_AddRootObject(frame->code->staticStruct);
        }
        // Cell 99999 of the static struct is the mark that VM_BREAK_ISSTATICOK looks for.
        RValue* cell = frame->code->staticStruct->GetValueCell(99999);
        RValue_Free(cell);
        cell->kind = KIND_NUMBER;
        cell->flags = 0;
        cell->val = 1;
      }
      return sp;
    case VM_BREAK_ISSTATICOK: {
      bool ok = false;
      if (frame->code) {
        if (!frame->code->staticStruct) {
          frame->code->staticStruct = VXObject_Allocate(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
          GC_AddRootObject(frame->code->staticStruct);
        }
        RValue* cell = frame->code->staticStruct->GetValueCellIfExists(99999);
        // A cell that is absent and one that is still unset both count as not done. The answer is
        // pushed as a 4-byte integer, the form DoBT and DoBF read.
        ok = cell && cell->Kind() != KIND_UNSET;
      }
      sp -= 4;
      VM_PutInt32(sp, ok);
      return sp;
    }
    case VM_BREAK_SETOWNER:
      Array_CurrentOwner = int64_t(VM_Int32At(sp));
      return sp + 4;
    case VM_BREAK_PUSHAC: {
      // One step into a nested array for writing: a 4-byte index lies on top of the container,
      // which is either the array itself or a reference to it. The container's slot becomes a
      // reference to the entry, ready for the next index.
      const int32_t index = VM_Int32At(sp);
      sp += 4;
      VMSlot container(sp);
      RValue* target = container;
      if (RValue_IsReference(*container)) target = static_cast<RValue*>(container->ptr);
      if (target->Kind() != KIND_ARRAY || !target->arr) VM_ThrowError("variable is not an array");
      if (index < 0)
        VM_ThrowError("Variable Index [%d] out of range [%d]", index, Array_Length(target->arr));
      Array_StampOwner(target->arr);
      // Grows the array to take in the index: index 7 in an array of length 3 makes it 8 long. The
      // entry's address is fetched only afterwards, as resizing may move the entries.
      if (Array_Length(target->arr) < index + 1) Array_Resize(target->arr, index + 1);
      RValue* entry = Array_Entry(target->arr, index);
      // The entry is about to be indexed itself, so whatever other value it held is released and
      // replaced with a new array.
      if (entry->Kind() != KIND_ARRAY) {
        RValue_Free(entry);
        RValue_MakeArray(entry);
      }
      g_VMCurrentArray = target->arr;
      if (container == target) RValue_Free(container);
      container->kind = KIND_PTR;
      container->flags = RVALUE_FLAG_REFERENCE;
      container->ptr = entry;
      return sp;
    }
    case VM_BREAK_POPAF: {
      // Stores through a reference. From the top the stack holds a 4-byte index, the reference and
      // the value, and all three are gone afterwards.
      const int32_t index = VM_Int32At(sp);
      sp += 4;
      VMSlotCopy pointer(sp);
      if (!RValue_IsReference(*pointer)) {
        VM_ReleaseSlots(sp, 2);  // the pointer and the value are this routine's
        VM_ThrowError("Array setup incorrect");
      }
      auto* target = static_cast<RValue*>(pointer->ptr);
      sp += sizeof(RValue);
      VMSlot value(sp);
      // Index errors are reported through this global, so it is cleared before the store and read
      // after it. The value is released before the error is raised.
      ArrayIndexError.error = 0;
      try {
        RValue_SetIndexed(target, value, frame->self, index);
      } catch (...) {
        VM_ReleaseSlot(value);
        throw;
      }
      VM_ReleaseSlot(value);
      g_VMCurrentArray = nullptr;
      if (ArrayIndexError.error)
        VM_ThrowError("Variable Index [%d] out of range [%d]", ArrayIndexError.index,
                      ArrayIndexError.length);
      return sp + sizeof(RValue);
    }
    case VM_BREAK_PUSHAF: {
      const int32_t index = VM_Int32At(sp);
      sp += 4;
      VMSlot container(sp);
      // Reads an entry from either a referenced array or one held in the slot itself, and the
      // entry takes the container's place on the stack.
      RValue* source = RValue_IsReference(*container) ? static_cast<RValue*>(container->ptr)
                                                      : static_cast<RValue*>(container);
      RValue out;
      RValue_SetUnset(&out);
      ArrayIndexError.error = 0;
      const bool ok = RValue_GetArrayEntry(&out, source, frame->self, index, false, false);
      if (!ok && ArrayIndexError.error)
        VM_ThrowError("Variable Index [%d] out of range [%d]", ArrayIndexError.index,
                      ArrayIndexError.length);
      // Only a container that holds the array itself is released here; a referenced one belongs
      // elsewhere. The entry is already in out by now, so letting go of the array does not disturb
      // the read.
      if (source == container) RValue_Free(container);
      memcpy(static_cast<void*>(static_cast<RValue*>(container)), &out, sizeof(RValue));
      out.kind = KIND_UNDEFINED;
      return sp;
    }
    case VM_BREAK_CHKINDEX: {
      // Checks the index and leaves it on the stack for the instruction that uses it. Valid values
      // are 0 to 31999.
      const int32_t index = VM_Int32At(sp);
      if (index < 0)
        VM_FatalError(frame, "Array index must be positive");
      else if (index >= 32000)
        VM_FatalError(frame, "Array index must be < %d", 32000);
      return sp;
    }
    default:
      VM_FatalError(frame, "Unhandled break instruction %08x", word);
      return sp;
  }
}

// ---- Try hooks of byte code ----------------------------------------------------------------

namespace {

RValue* g_hookArgs = nullptr;

// Installs a try handler for the frame that called this built-in. The record is chained to the
// frame's header, innermost first, and is freed by TryUnhook or, when the script is left early, by
// VM_ReturnFromScript.
void TryHook(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  VMExecFrame* f = g_VMCurrentFrame;
  if (!f || !f->header || f->header->marker != kVMHeaderMarker) return;
  // An offset that was not passed counts as -1.
  const int32_t catchOffset = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
  const int32_t finallyOffset = argc > 1 ? RValue_ToInt32(&args[1]) : -1;
  if (!VM_TryHandlerFixed(f, catchOffset, finallyOffset)) {
    // Its handler's code was never checked for the stack it would resume on.
    VM_FatalError(
        f, "The try handler (catch %d, finally %d) installed at %d of %s is not one the code fixes",
        catchOffset, finallyOffset, f->currentOffset, VM_FrameName(f));
    return;
  }
  auto* r = new VMTryRecord{};
  r->previous = f->header->tryRecord;
  r->self = f->self;
  r->other = f->other;
  // Kept as a distance from the end of the stack, not as a pointer, because VM_GrowStack can
  // replace the block while the try is open. The place meant is just past this hook's own
  // arguments, so they are no longer on the stack when a handler resumes.
  r->stackPosition =
      VM_OffsetFromEnd(f, g_VMBuiltinArgumentsEnd ? g_VMBuiltinArgumentsEnd
                                                  : reinterpret_cast<uint8_t*>(args) + 16 * argc);
  r->catchOffset = catchOffset;
  r->finallyOffset = finallyOffset;
  r->argumentCount = f->argumentCount;
  r->argumentBase = VM_OffsetFromEnd(f, f->argumentBase);
  f->header->tryRecord = r;
  (void)result;
}

// Closes the innermost try: self and other return to what they were when it was installed, and the
// enclosing record becomes the current one.
void TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) {
  VMExecFrame* f = g_VMCurrentFrame;
  if (!f || !f->header || !f->header->tryRecord) return;
  VMTryRecord* r = f->header->tryRecord;
  f->self = r->self;
  f->other = r->other;
  f->header->tryRecord = r->previous;
  delete r;
}

// Marks the exception as dealt with, so a FinishFinally that follows finds nothing pending and
// lets execution go on.
void FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {
  g_VMException.pending = false;
  g_VMException.target = nullptr;
}

// The value is copied because CallBuiltin releases the arguments however the call ends. Without an
// argument a default value is thrown. The interpreter's own path is taken only when a frame is
// current.
void Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  RValue value;
  if (argc > 0) value = args[0];
  if (g_VMCurrentFrame) {
    VM_ThrowInInterpreter(value);
    return;
  }
  VM_ThrowValue(value);
}

// Throws a still pending exception again once the finally code is done; otherwise it does nothing.
// The value is copied first, so the new throw does not depend on the global record it may rewrite.
void FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (!g_VMException.pending) return;
  RValue copy = g_VMException.value;
  VM_ThrowInInterpreter(copy);
  result = copy;
}

}  // namespace

// Fills only the hooks that are still empty, so one installed earlier stays in place and calling
// this again changes nothing.
void VMInterp_RegisterExceptionHooks() {
  (void)g_hookArgs;
  if (!g_ObjectRuntimeHooks.TryHook) g_ObjectRuntimeHooks.TryHook = TryHook;
  if (!g_ObjectRuntimeHooks.TryUnhook) g_ObjectRuntimeHooks.TryUnhook = TryUnhook;
  if (!g_ObjectRuntimeHooks.FinishCatch) g_ObjectRuntimeHooks.FinishCatch = FinishCatch;
  if (!g_ObjectRuntimeHooks.FinishFinally) g_ObjectRuntimeHooks.FinishFinally = FinishFinally;
  if (!g_ObjectRuntimeHooks.Throw) g_ObjectRuntimeHooks.Throw = Throw;
}
