// The buffer table: scripts name buffers by index. Only slot reservation is locked
// ("Buffer_Alloc"), because the network layer creates buffers off the main thread;
// lookups and deletion take no lock.
#pragma once
#include <cstdint>

class IBuffer;
struct RValue;

// The lowest free slot, reserved; the table grows (32, 64, 128, ...) when full.
int32_t Buffer_AllocSlot();
// A new buffer over its own memory (kinds fixed, grow, wrap, vbuffer and fast); any
// other kind raises "Unknown buffer type, ..." and frees the reservation.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Kind fast copies the memory into a new buffer (and frees it when owned); the other
// kinds wrap the memory itself. The used size becomes size.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind,
                                int32_t alignment);
// Stores a buffer built elsewhere in a newly reserved slot; its index.
int32_t Buffer_Adopt(IBuffer* buffer);
// The buffer of an index; null outside the table, for empty and reserved slots.
IBuffer* Buffer_Get(int32_t index);
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
int32_t Buffer_CountUsed();
int32_t Buffer_SlotCount();
// Typed write and block write by index; a bad index raises "Illegal Buffer Index %d".
int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value);
int32_t Buffer_WriteBlockByIndex(int32_t index, const void* source, int32_t length);

// Creates the "Buffer_Alloc" mutex, registers the buffer built-ins (with the
// asynchronous group built-ins in their places) and the data structures' buffer hooks.
void Buffer_RegisterFunctions();
