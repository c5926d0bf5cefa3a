// The debugger's game-state dump: the running frame with its call stack, globals, output
// and error text, data-structure counts, instances, render states and surfaces; the state
// and image requests; and the memory figures.
#include <malloc.h>

#include "assets/game_header.h"
#include "core/hash.h"
#include "core/memory_manager.h"
#include "core/value_array.h"
#include "data/buffer.h"
#include "debug/debug_dumps.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/pixel_readback.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "net/server.h"
#include "run/runner_state.h"
#include "vm/code_object.h"
#include "vm/frame_header.h"
#include "vm/instance.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/object_base.h"

namespace {

// Call frames walked on one interpreter frame's stack at most.
constexpr int32_t kStateCallFrameLimit = 100;

// The byte code's address, as the game data gives it: a debugger's breakpoints are that
// address plus an instruction offset.
uint64_t StateCodeHandle(const VMBuffer* buffer) {
  return buffer && buffer->byteCode ? Debug_CodeAddressOf(buffer->byteCode, 0) : 0;
}

// The byte code a frame or a caller runs (none in the outermost caller record).
const VMBuffer* StateCodeBuffer(const CCode* code) {
  return code ? code->byteCode : nullptr;
}

// The count is written even when there is nothing to send: a null array or a negative count
// becomes 0 with no values after it.
void StateWriteArguments(IBuffer* b, int32_t count, const RValue* arguments) {
  if (!arguments || count < 0) count = 0;
  Debug_WriteU32(b, uint32_t(count));
  for (int32_t i = 0; i < count; ++i) Debug_WriteValue(&arguments[i], b);
}

// A locals object that is still to be made is sent as none: making it here would change
// a frame that is not the one running.
VXObjectBase* StateKnownLocals(VXObjectBase* locals, bool pending) {
  return pending ? nullptr : locals;
}

// One entry of the call stack. The fields have no tags, so their order is the format. The position
// is the current offset for an interpreter frame and the return offset for a caller found on its
// stack.
void StateWriteRecord(IBuffer* b, const VMBuffer* code, int32_t position, const void* self,
                      const void* other, int32_t argumentCount, const RValue* arguments,
                      VXObjectBase* locals) {
  Debug_WriteU64(b, StateCodeHandle(code));
  Debug_WriteU32(b, uint32_t(position));
  Debug_WriteInstanceRef(b, self);
  Debug_WriteInstanceRef(b, other);
  StateWriteArguments(b, argumentCount, arguments);
  Debug_WriteLocals(b, locals, true);
}

// Self or other of the running frame as an object value (handle and object kind).
void StateWriteObjectValue(IBuffer* b, const VXObjectBase* object) {
  Debug_WriteU32(b, KIND_OBJECT);
  Debug_WritePointer(b, object);
  Debug_WriteS32(b, object ? object->objectKind : 0);
}

// Without a running frame a single handle of all ones is written and nothing else. That differs
// from 0, which is the handle of a frame that has no byte code.
void StateWriteFrame(IBuffer* b, VMExecFrame* frame, int32_t flags) {
  if (!frame) {
    Debug_WriteU64(b, ~uint64_t(0));
    return;
  }
  Debug_WriteU64(b, StateCodeHandle(StateCodeBuffer(frame->code)));
  Debug_WriteU32(b, uint32_t(frame->currentOffset));
  // In this mode self and other go out as object values with a kind and a pointer, otherwise as
  // instance references, so the debugger has to know the mode to read on.
  if (g_GameHeader.jsMode) {
    StateWriteObjectValue(b, frame->self);
    StateWriteObjectValue(b, frame->other);
  } else {
    Debug_WriteInstanceRef(b, frame->self);
    Debug_WriteInstanceRef(b, frame->other);
  }
  if (flags & kDebugStateLocals)
    Debug_WriteLocals(b, VM_FrameLocals(frame), true);
  else
    Debug_WriteU32(b, 0);
  CInstance* self = frame->self;
  // Self is not necessarily an instance, so it is checked before being dumped as one. The word 1
  // or 0 tells the reader whether an instance follows.
  if ((flags & kDebugStateSelf) && Instance_OfSelf(self)) {
    Debug_WriteU32(b, 1);
    Debug_WriteInstance(b, self);
  } else {
    Debug_WriteU32(b, 0);
  }
  Debug_WriteCallStack(b, frame, (flags & kDebugStateCallStack) != 0);
}

}  // namespace

// Writes the running code's arguments, then one record per caller. The outer loop goes through
// nested interpreter frames, the inner one through the call headers on each frame's stack. If the
// running frame has two usable headers and the frame before it has one, that makes 2 + 1 + 1 = 4
// records.
void Debug_WriteCallStack(IBuffer* buffer, VMExecFrame* frame, bool include) {
  if (!include) {
    // All ones marks a stack that was not asked for; a 0 here would read as an argument count.
    Debug_WriteU32(buffer, 0xFFFFFFFFu);
    return;
  }
  StateWriteArguments(buffer, g_VMArgumentCount, g_VMArgumentBase);
  const int32_t at = buffer->cursor;
  Debug_WriteU32(buffer, 0);
  uint32_t records = 0;
  for (VMExecFrame* f = frame; f; f = f->previous) {
    // The running frame has already been written by StateWriteFrame, so only its callers are
    // added. Each earlier frame gets a record for itself first.
    if (f != frame) {
      StateWriteRecord(buffer, StateCodeBuffer(f->code), f->currentOffset, f->self, f->other,
                       f->argumentCount, f->argumentBase,
                       StateKnownLocals(f->locals, f->localsPending));
      ++records;
    }
    // The cap counts for each interpreter frame separately: a call depth of 250 gives at most 100
    // records, and the walk then goes on with the previous frame.
    int32_t limit = f->callDepth < kStateCallFrameLimit ? f->callDepth : kStateCallFrameLimit;
    for (const VMFrameHeader* h = f->header; h && limit > 0; --limit) {
      // A wrong marker means this is not a call header, and a caller without code is the outermost
      // one. Either ends this frame's walk before anything is read through it.
      if (h->marker != kVMHeaderMarker || !h->caller.code) break;
      const VMCallerState& c = h->caller;
      StateWriteRecord(buffer, StateCodeBuffer(c.code), h->returnPc, c.self, c.other,
                       c.argumentCount,
                       reinterpret_cast<const RValue*>(VM_AboveHeader(h, h->argumentDistance)),
                       StateKnownLocals(c.locals, c.localsPending));
      ++records;
      // A distance of 0 ends the chain, so it must be tested before it is used to find the next
      // header.
      if (h->callerDistance == 0) break;
      h = reinterpret_cast<const VMFrameHeader*>(VM_AboveHeader(h, h->callerDistance));
    }
  }
  // The number of records is known only after the walk, so it is written over the 0 left at the
  // start. The cursor then returns to the end, or the next section would overwrite the records.
  const int32_t end = buffer->cursor;
  buffer->Seek(0, at);
  Debug_WriteU32(buffer, records);
  buffer->Seek(0, end);
}

void Debug_WriteRenderStates(IBuffer* buffer, bool include) {
  if (!include) {
    Debug_WriteU32(buffer, 0);
    return;
  }
  Debug_WriteU32(buffer, 38);
  g_States.WriteRenderStates(buffer);
  // Packs alpha into the top byte over the 24 colour bits: colour 0x0000FF with alpha 128 gives
  // 0x800000FF. The alpha also follows as a word of its own.
  Debug_WriteU32(buffer, (g_DrawColour & 0xFFFFFFu) | (g_DrawAlpha << 24));
  Debug_WriteU32(buffer, g_DrawAlpha);
  Debug_WriteU32(buffer, g_ZTestWanted ? 1u : 0u);
}

// A null node makes the next step begin at the table's first entry. The walk keeps a pointer into
// the table, so surfaces must not be added or removed until it ends.
void Debug_BeginSurfaceWalk(DebugSurfaceWalk* walk) {
  walk->table = Surface_Table();
  walk->bucket = 0;
  walk->node = nullptr;
}

SurfaceRecord* Debug_NextSurface(DebugSurfaceWalk* walk) {
  using Node = Hash<SurfaceRecord>::Node;
  // The bucket of -1 marks a finished walk. Without this test a further call would find a null
  // node and start again from the first entry.
  if (!walk->table || walk->bucket < 0) return nullptr;
  // Every entry of a bucket's chain is visited before the next bucket, so that no
  // surface sharing a bucket is left out.
  Node* node =
      walk->node ? walk->table->Next(static_cast<Node*>(walk->node)) : walk->table->First();
  if (!node) {
    walk->bucket = -1;
    walk->node = nullptr;
    return nullptr;
  }
  walk->node = node;
  walk->bucket = node->key & walk->table->mask;
  return node->value;
}

// Sends the texture count, the application surface and the ids of all surfaces. A texture count of
// 0 or less ends the section there, so a 0 reads the same as a section not asked for.
void Debug_WriteSurfaces(IBuffer* buffer, bool include) {
  if (!include) {
    Debug_WriteU32(buffer, 0);
    return;
  }
  const int32_t textures = GR_Texture_Count();
  Debug_WriteS32(buffer, textures);
  if (textures <= 0) return;
  Debug_WriteS32(buffer, g_RunnerGlobals.applicationSurface);
  // Remembers where the surface count belongs; it is filled in after the walk has counted them.
  const int32_t at = buffer->cursor;
  Debug_WriteU32(buffer, 0);
  uint32_t n = 0;
  DebugSurfaceWalk walk;
  Debug_BeginSurfaceWalk(&walk);
  while (SurfaceRecord* s = Debug_NextSurface(&walk)) {
    Debug_WriteU32(buffer, uint32_t(s->id));
    ++n;
  }
  const int32_t end = buffer->cursor;
  buffer->Seek(0, at);
  Debug_WriteU32(buffer, n);
  buffer->Seek(0, end);
}

void Debug_WriteOutputText(IBuffer* buffer) {
  Debug_WriteConsoleText(buffer);
}

// An error is reported once: clearing the pointer makes later dumps carry an empty string until
// another error is set.
void Debug_WriteErrorText(IBuffer* buffer) {
  Debug_WriteString(buffer, g_DebugLink.errorText ? g_DebugLink.errorText : "");
  g_DebugLink.errorText = nullptr;
}

// The order of these calls is the layout of the dump. A flag that is off is passed down instead of
// skipping the call, because a section left out still writes a placeholder word, as render states
// and surfaces do.
void Debug_WriteGameState(IBuffer* buffer, int32_t flags) {
  StateWriteFrame(buffer, g_VMCurrentFrame, flags);
  Debug_WriteGlobalVariables(buffer, (flags & kDebugStateGlobals) != 0);
  Debug_WriteOutputText(buffer);
  Debug_WriteDsCounts(buffer);
  Debug_WriteInstanceList(buffer, (flags & kDebugStateInstances) != 0);
  Debug_WriteRenderStates(buffer, (flags & kDebugStateRenderStates) != 0);
  Debug_WriteSurfaces(buffer, (flags & kDebugStateSurfaces) != 0);
  Debug_WriteErrorText(buffer);
}

// The form for a running game. It leaves out the frame and also the error text, which therefore
// stays in place for the next full dump.
void Debug_WriteGameStateShort(IBuffer* buffer, int32_t flags) {
  Debug_WriteGlobalVariables(buffer, (flags & kDebugStateGlobals) != 0);
  Debug_WriteDsCounts(buffer);
  Debug_WriteInstanceList(buffer, (flags & kDebugStateInstances) != 0);
}

// Splits the memory in use into pooled and other bytes, so that nothing is counted twice. With 50
// MB allocated, 12 MB in pools and 3 MB in value cells, heap is 35 MB and pooled 15 MB. Heap is
// held between 0 and the largest 32-bit value.
void Debug_GetMemoryUsage(uint32_t* heapBytes, uint64_t* pooledBytes) {
  const struct mallinfo2 m = mallinfo2();
  const int64_t pools = MemoryManager_PoolBytesInUse();
  const int64_t cells = ValueCellPool_UsedBytes();
  int64_t heap = int64_t(m.uordblks) - pools - cells;
  if (heap < 0) heap = 0;
  if (heap > int64_t(UINT32_MAX)) heap = UINT32_MAX;
  *heapBytes = uint32_t(heap);
  *pooledBytes = uint64_t(pools + cells);
}

// Takes the link's own buffers off the heap figure, so that being debugged does not show as memory
// used by the game. The reply may be null, and the pooled figure is left as it is.
void Debug_GetLinkMemoryUsage(IBuffer* reply, uint32_t* heapBytes, uint64_t* pooledBytes) {
  Debug_GetMemoryUsage(heapBytes, pooledBytes);
  int64_t used = int64_t(*heapBytes);
  if (g_DebugLink.server) used -= g_DebugLink.server->receiveSize;
  if (reply) used -= reply->size;
  if (g_DebugLink.consoleText) used -= kDebugConsoleTextSize;
  *heapBytes = uint32_t(used < 0 ? 0 : used);
}

// The first word tells the debugger which layout follows: 0 for the short state of a running game,
// 1 for the memory figures and the full dump.
void Debug_SendState(IBuffer* reply, DebugRequest* request) {
  const int32_t flags = request->S32();
  const bool paused = g_DebugLink.paused;
  Debug_WriteU32(reply, paused ? 1u : 0u);
  if (!paused) {
    Debug_WriteGameStateShort(reply, flags);
    return;
  }
  uint32_t heap = 0;
  uint64_t pooled = 0;
  Debug_GetLinkMemoryUsage(reply, &heap, &pooled);
  Debug_WriteU32(reply, heap);
  Debug_WriteU64(reply, pooled);
  Debug_WriteGameState(reply, flags);
}

// Each entry is an id and a word saying whether it names a texture or a surface, 8 bytes together.
// An entry that cannot be read is answered with a single -1 where the texture would stand, and the
// loop goes on, so answers stay in the order of the requests.
void Debug_SendImages(IBuffer* reply, DebugRequest* request) {
  int32_t n = request->S32();
  const uint32_t room = (request->size - request->cursor) / 8;
  if (n < 0) n = 0;
  if (uint32_t(n) > room) n = int32_t(room);
  Debug_WriteU32(reply, uint32_t(n));
  for (int32_t i = 0; i < n && !Debug_ReplyFull(reply); ++i) {
    const int32_t id = request->S32();
    const uint32_t isTexture = request->U32();
    // A texture asked for directly keeps -1 as its surface, while a surface is answered with both
    // its texture and its own id.
    int32_t texture = id, surface = -1;
    if (!isTexture) {
      SurfaceRecord* record = Surface_Get(id);
      if (!record) {
        Debug_WriteS32(reply, -1);
        continue;
      }
      texture = record->texture;
      surface = id;
    }
    if (GR_Texture_Count() <= 0) {
      Debug_WriteS32(reply, -1);
      continue;
    }
    // The texture holds everything drawn so far only once the batch is drawn out.
    GR_VertexBuilder_Flush();
    D3DTexture* device = GR_Texture_GetD3DTexture(texture);
    uint8_t* pixels =
        device ? GR_D3D_ReadTexturePixels(device, 0, 0, device->width, device->height) : nullptr;
    if (!pixels) {
      Debug_WriteS32(reply, -1);
      continue;
    }
    // Four bytes per pixel: a 256 by 128 texture takes 131072 bytes.
    const uint32_t bytes = uint32_t(device->width) * uint32_t(device->height) * 4;
    Debug_WriteS32(reply, texture);
    Debug_WriteS32(reply, surface);
    Debug_WriteU32(reply, uint32_t(device->width));
    Debug_WriteU32(reply, uint32_t(device->height));
    Debug_WriteU32(reply, bytes);
    reply->WriteData(pixels, 1, int32_t(bytes));
    // The pixels belong to this loop once read, and are released only after they have been written
    // to the reply.
    KV_FREE(pixels);
  }
}
