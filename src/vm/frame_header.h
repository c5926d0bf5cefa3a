// The header a script call writes below its callee's arguments, the callee's entry and
// what the return restores, shared by the loop's own call and return and the full
// routines.
#pragma once

#include "vm/instance.h"
#include "vm/interp_internal.h"

// A call keeps its caller's state in the header it writes below the callee's arguments:
// all that the return restores. `argumentShift`: bytes the arguments moved to be aligned;
// `returnNumber`: the instruction number of `returnPc` in the caller's tables (its count
// when `returnPc` starts no instruction).
inline void VM_SaveCallerInHeader(VMFrameHeader* header, const VMExecFrame* frame, int32_t returnPc,
                                  int32_t returnNumber, int32_t argumentShift) {
  header->marker = kVMHeaderMarker;
  header->argumentShift = argumentShift;
  header->returnPc = returnPc;
  header->returnNumber = returnNumber;
  header->argumentCount = frame->argumentCount;
  header->headerPosition = frame->header ? VM_OffsetFromEnd(frame, frame->header) : -1;
  header->localsGiven = frame->localsGiven;
  header->argumentBase = VM_OffsetFromEnd(frame, frame->argumentBase);
  header->self = frame->self;
  header->other = frame->other;
  header->code = frame->code;
  header->buffer = frame->buffer;
  header->debugBuffer = frame->debugBuffer;
  header->source = frame->source;
  header->name = frame->name;
  header->tryRecord = nullptr;
  header->locals = frame->locals;
  header->prototypeLink = frame->self ? frame->self->prototype : nullptr;
  header->localsPending = (frame->localsPending ? 1 : 0) | (frame->pendingArgumentsCell ? 2 : 0);
  header->cellBase = frame->cellBase;
  header->index = frame->index;
  header->end = frame->end;
}

// The call's half after the header: the frame runs the callee from its first word over
// `argc` arguments at `arguments`, by the callee's tables `index`. Its locals, a
// constructor's prototype and a start past the first word are the caller's to set.
inline void VM_EnterCallee(VMExecFrame* frame, CCode* code, VMFrameHeader* header,
                           RValue* arguments, int32_t argc, VMIndex* index) {
  VMBuffer* buffer = code->byteCode;
  frame->code = code;
  frame->buffer = buffer;
  frame->byteCode = buffer->byteCode;
  frame->debugBuffer = code->debugBuffer;
  frame->source = g_VMCodeSource ? g_VMCodeSource(code) : nullptr;
  frame->name = code->name ? code->name : (code->codeName ? code->codeName : "");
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
  frame->self = header->self;
  frame->other = header->other;
  frame->code = header->code;
  frame->buffer = header->buffer;
  frame->debugBuffer = header->debugBuffer;
  frame->source = header->source;
  frame->name = header->name;
  frame->byteCode = header->buffer->byteCode;
  if (!frame->localsGiven && frame->locals) VM_FreeLocals(frame->locals);
  frame->locals = header->locals;
  frame->localsGiven = header->localsGiven;
  frame->localsPending = (header->localsPending & 1) != 0;
  frame->pendingArgumentsCell = (header->localsPending & 2) != 0;
  g_VMCellTop = frame->cellBase;
  frame->cellBase = header->cellBase;
  // The caller's tables as they were at the call (they live as long as its buffer).
  VMIndex* index = header->index;
  frame->index = index;
  frame->end = header->end;
  frame->pc = header->returnPc;
  frame->instructionNumber = header->returnNumber;
  // Plain arguments own nothing: only the others go through the release.
  for (int32_t i = 0; i < calleeArgs; ++i)
    if (!VM_PlainKind(calleeBase[i].Kind())) VM_ReleaseSlot(calleeBase + i);
  frame->argumentBase = reinterpret_cast<RValue*>(VM_FromEnd(frame, header->argumentBase));
  frame->argumentCount = header->argumentCount;
  frame->header = header->headerPosition < 0
                      ? nullptr
                      : reinterpret_cast<VMFrameHeader*>(VM_FromEnd(frame, header->headerPosition));
  g_VMArgumentBase = frame->argumentBase;
  g_VMArgumentCount = frame->argumentCount;
  Array_CurrentOwner = int64_t(intptr_t(frame->self));
}
