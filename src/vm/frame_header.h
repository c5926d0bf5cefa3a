// The header a script call writes below its callee's arguments, the callee's entry and
// what the return restores, shared by the loop's own call and return and the full
// routines.
#pragma once

#include "vm/instance.h"
#include "vm/interp_internal.h"

// The byte distance from a header up to a position above it on the same stack.
inline int32_t VM_HeaderDistance(const VMFrameHeader* header, const void* above) {
  return int32_t(static_cast<const uint8_t*>(above) - reinterpret_cast<const uint8_t*>(header));
}
inline uint8_t* VM_AboveHeader(const VMFrameHeader* header, int32_t distance) {
  return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(header)) + distance;
}

// A call keeps its caller's state in the header it writes below the callee's arguments:
// all that the return restores. `argumentShift`: bytes the arguments moved to be aligned;
// `returnOp`: the prepared instruction of `returnPc` in the caller's tables (null when it
// starts none). `callerHeader` and `callerArguments` are the frame's header (null at none) and
// argument base, passed as the caller knows them. The prototype link is a constructor call's
// to set (no other return reads it).
inline void VM_SaveCallerInHeader(VMFrameHeader* header, const VMExecFrame* frame,
                                  const void* callerHeader, const void* callerArguments,
                                  int32_t returnPc, const VMOp* returnOp, int32_t argumentShift) {
  header->marker = kVMHeaderMarker;
  header->returnPc = returnPc;
  header->returnOp = returnOp;
  header->callerDistance = callerHeader ? VM_HeaderDistance(header, callerHeader) : 0;
  header->argumentDistance = VM_HeaderDistance(header, callerArguments);
  header->argumentShift = argumentShift;
  header->constructorCall = 0;
  header->tryRecord = nullptr;
  header->prototypeLink = nullptr;
  memcpy(static_cast<void*>(&header->caller), VM_CallerStateOf(frame), sizeof(VMCallerState));
}

// The call's half after the header: the frame runs the callee from its first word over
// `argc` arguments at `arguments`, by the callee's tables `index`. Its locals, a
// constructor's prototype and a start past the first word are the caller's to set.
inline void VM_EnterCallee(VMExecFrame* frame, CCode* code, VMFrameHeader* header,
                           RValue* arguments, int32_t argc, VMIndex* index) {
  VMBuffer* buffer = code->byteCode;
  frame->code = code;
  frame->byteCode = buffer->byteCode;
  frame->header = header;
  frame->argumentBase = arguments;
  frame->argumentCount = argc;
  frame->index = index;
  frame->end = VM_CodeEnd(buffer->size, index);
  frame->cellBase = VM_PushCells(index->localSlots);
  frame->pc = 0;
  frame->instructionNumber = 0;
  g_VMArgumentCount = argc;
  g_VMArgumentBase = arguments;
  Array_CurrentOwner = int64_t(intptr_t(frame->self));
}

// The return's half: the caller's state back from the header of the returning call (read
// as the call wrote it: nothing is looked up), and the callee's arguments released. What else the
// callee left in the header (its try records, a constructor's prototype link) is the caller's to
// deal with first.
inline void VM_RestoreCallerFromHeader(VMExecFrame* frame, const VMFrameHeader* header) {
  const int32_t calleeArgs = frame->argumentCount;
  RValue* calleeBase = frame->argumentBase;
  if (!frame->localsGiven && frame->locals) VM_FreeLocals(frame->locals);
  g_VMCellTop = frame->cellBase;
  memcpy(VM_CallerStateOf(frame), static_cast<const void*>(&header->caller), sizeof(VMCallerState));
  frame->pc = header->returnPc;
  // Plain arguments own nothing: only the others go through the release, from the first
  // of them on (the scan for it calls nothing, so the loop's values stay where they are).
  int32_t first = 0;
  while (first < calleeArgs && VM_PlainKind(calleeBase[first].Kind())) ++first;
  if (__builtin_expect(first < calleeArgs, 0))
    VM_ReleaseArguments(calleeBase + first, calleeArgs - first);
  frame->argumentBase = reinterpret_cast<RValue*>(VM_AboveHeader(header, header->argumentDistance));
  frame->header =
      header->callerDistance == 0
          ? nullptr
          : reinterpret_cast<VMFrameHeader*>(VM_AboveHeader(header, header->callerDistance));
  g_VMArgumentBase = frame->argumentBase;
  g_VMArgumentCount = frame->argumentCount;
  Array_CurrentOwner = int64_t(intptr_t(frame->self));
}
