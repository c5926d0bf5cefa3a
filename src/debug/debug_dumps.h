// The debugger's inspection payloads: instances, variables and structs, data structures
// and their edits, the game state, and the read commands that send them.
#pragma once
#include <cstdint>

class CInstance;
class IBuffer;
class VXObjectBase;
struct DebugRequest;
struct RValue;
struct SurfaceRecord;
struct VMExecFrame;
template <typename T>
class Hash;

// ---- Handles sent back by the debugger (debug_inspect.cpp) ----
// The object a handle names when it is still a live collectable object of the kind
// (any kind for -1); null otherwise, so that a stale or made-up id reads as absent.
VXObjectBase* Debug_LiveObjectOfHandle(uint64_t handle, int32_t objectKind);

// ---- Instances and variables (debug_inspect.cpp) ----
void Debug_WriteInstanceList(IBuffer* buffer, bool include);
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance);
void Debug_WriteObjectVariables(IBuffer* buffer, VXObjectBase* object, bool include,
                                int32_t idOffset);
void Debug_WriteLocals(IBuffer* buffer, VXObjectBase* object, bool include);
void Debug_WriteGlobalVariables(IBuffer* buffer, bool include);
void Debug_WriteStruct(IBuffer* buffer, VXObjectBase* object, bool include);
// Commands 7 (instances), 8 (structs) and 12 (arrays).
void Debug_SendInstances(IBuffer* reply, DebugRequest* request);
void Debug_SendStructs(IBuffer* reply, DebugRequest* request);
void Debug_SendArrays(IBuffer* reply, DebugRequest* request);

// ---- Data structures (debug_ds.cpp) ----
// Kinds of the debugger's requests.
enum DebugDsKind : uint32_t {
  kDebugDsList = 0,
  kDebugDsMap = 1,
  kDebugDsStack = 2,
  kDebugDsQueue = 3,
  kDebugDsPriority = 4,
  kDebugDsGrid = 5,
};
void Debug_WriteDsCounts(IBuffer* buffer);
void Debug_WriteDsList(IBuffer* buffer, int32_t index, int32_t first);
void Debug_WriteDsMap(IBuffer* buffer, int32_t index, int32_t first);
void Debug_WriteDsStack(IBuffer* buffer, int32_t index, int32_t first);
void Debug_WriteDsQueue(IBuffer* buffer, int32_t index, int32_t first);
void Debug_WriteDsPriority(IBuffer* buffer, int32_t index, int32_t first);
void Debug_WriteDsGrid(IBuffer* buffer, int32_t index, int32_t first);
bool Debug_SetDsListValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsMapValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsStackValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsQueueValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsPriorityValue(int32_t index, int32_t position, const RValue* value);
bool Debug_SetDsGridValue(int32_t index, int32_t x, int32_t y, const RValue* value);
// Commands 13 (contents) and 17 (one edit).
void Debug_SendDataStructures(IBuffer* reply, DebugRequest* request);
void Debug_SetDsValue(IBuffer* reply, DebugRequest* request);

// ---- Game state (debug_state.cpp) ----
// Dump selection bits of command 11.
enum : int32_t {
  kDebugStateInstances = 1 << 0,
  kDebugStateRenderStates = 1 << 1,
  kDebugStateSurfaces = 1 << 2,
  kDebugStateGlobals = 1 << 3,
  kDebugStateLocals = 1 << 4,
  kDebugStateSelf = 1 << 5,
  kDebugStateCallStack = 1 << 6,
};
void Debug_WriteGameState(IBuffer* buffer, int32_t flags);
void Debug_WriteGameStateShort(IBuffer* buffer, int32_t flags);
void Debug_WriteCallStack(IBuffer* buffer, VMExecFrame* frame, bool include);
void Debug_WriteRenderStates(IBuffer* buffer, bool include);
void Debug_WriteSurfaces(IBuffer* buffer, bool include);
void Debug_WriteOutputText(IBuffer* buffer);
void Debug_WriteErrorText(IBuffer* buffer);
// A walk over the surface table: the bucket index is -1 once it has passed the end.
struct DebugSurfaceWalk {
  Hash<SurfaceRecord>* table;
  int32_t bucket;
  void* node;
};
void Debug_BeginSurfaceWalk(DebugSurfaceWalk* walk);
SurfaceRecord* Debug_NextSurface(DebugSurfaceWalk* walk);
// The heap in use less the pools and the value cells, and what the pools hold;
// informational only (the caller subtracts the link's own buffers).
void Debug_GetMemoryUsage(uint32_t* heapBytes, uint64_t* pooledBytes);
// The same less the link's own buffers (its receive buffer, the reply, the console text).
void Debug_GetLinkMemoryUsage(IBuffer* reply, uint32_t* heapBytes, uint64_t* pooledBytes);
// Commands 11 (state) and 18 (surfaces and textures).
void Debug_SendState(IBuffer* reply, DebugRequest* request);
void Debug_SendImages(IBuffer* reply, DebugRequest* request);
