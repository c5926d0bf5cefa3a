// The header a script call writes below its callee's arguments, shared by the loop's
// own call and the full call routine.
#pragma once

#include "vm/instance.h"
#include "vm/interp_internal.h"

// A call keeps its caller's state in the header it writes below the callee's arguments:
// all that the return restores. `argumentShift`: bytes the arguments moved to be aligned.
inline void VM_SaveCallerInHeader(VMFrameHeader* header, const VMExecFrame* frame, int32_t returnPc,
                                  int32_t argumentShift) {
  header->marker = kVMHeaderMarker;
  header->argumentShift = argumentShift;
  header->returnPc = returnPc;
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
