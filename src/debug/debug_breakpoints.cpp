// The debugger's breakpoints, steps and restart: command 9's list, arming the table
// around the game's run, command 6's step request and command 14's restart.
#include <cstring>

#include "assets/game_header.h"
#include "core/runtime_flags.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "run/event_dispatch.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"

namespace {

int32_t DebuggerCallDepth(const VMExecFrame* frame) {
  int32_t depth = 0;
  for (const VMExecFrame* f = frame; f; f = f->previous) depth += 1 + f->callDepth;
  return depth;
}

}  // namespace

void Debug_ArmBreakpoints() {
  if (!g_DebugLink.breakpointsSuspended) Debug_ArmBreakpointTable();
}

void Debug_ResumeBreakpoints() {
  DebugLink& link = g_DebugLink;
  if (!link.server || !link.breakpointsSuspended) return;
  link.breakpointsSuspended = false;
  Debug_ArmBreakpoints();
}

void Debug_SetBreakpoints(DebugRequest* request) {
  DebugLink& link = g_DebugLink;
  link.breakpointsReceived = true;
  // Each record takes at least its address and enabled words: a count beyond what the
  // packet holds is cut to that.
  uint32_t n = request->U32();
  const uint32_t room = (request->size - request->cursor) / 12;
  if (n > room) n = room;
  // The records change with the game's own words in the code.
  Debug_DisarmBreakpoints();
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t wire = request->U64();
    const uint32_t enabled = request->U32();
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (g_NewerRuntime) {
      size = request->U32();
      if (size > request->size - request->cursor) {
        // A condition longer than the packet ends the list.
        request->cursor = request->size;
        break;
      }
      if (size > 0) {
        block = new uint8_t[size];
        memcpy(block, request->data + request->cursor, size);
        request->cursor += size;
      }
    }
    // The address is a code word's only when it lies at an instruction of loaded byte
    // code; any other address from the wire is never written.
    uint32_t* address = Debug_CodeWordOfAddress(wire);
    if (!address || !Debug_IsCodeWord(address)) {
      delete[] block;
      continue;
    }
    if (enabled != 0) {
      Debug_AddBreakpoint(address, int32_t(size), block);
    } else {
      Debug_RemoveBreakpoint(address);
      delete[] block;
    }
  }
  Debug_ArmBreakpoints();
}

void Debug_Step(int32_t mode) {
  if (const VMExecFrame* frame = g_VMCurrentFrame) {
    const VMDebugLineEntry* entry =
        VMDebugInfo_FindLineEntry(VM_FrameDebugBuffer(frame), frame->currentOffset);
    const char* source = VM_FrameSource(frame);
    g_VMStep.lastLine = source ? VMDebugInfo_GetSourceLine(entry, source, nullptr) : -1;
    g_VMStep.lastCode = frame->code;
    g_VMStep.depth = DebuggerCallDepth(frame);
  } else {
    g_VMStep.ForgetStop();
    g_VMStep.depth = 0;
  }
  g_VMStep.mode = mode;
  g_DebugLink.paused = false;
}

void Debug_Restart() {
  DebugLink& link = g_DebugLink;
  link.breakpointsSuspended = true;
  Debug_DisarmBreakpoints();
  RoomChangeRequest = -200;
  if (g_NewerRuntime && g_GameHeader.debugByte == 0) Debug_OutputLine(2, "%s", "Game restarted");
  if (link.paused) Debug_SetPaused(false);
}
