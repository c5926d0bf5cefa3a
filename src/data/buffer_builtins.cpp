// The buffer_* built-ins and their registration.
#include <cstring>

#include "core/builtin_signature.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_hooks.h"
#include "data/buffer_table.h"
#include "data/data_hooks.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Implements the script functions that work on buffers and registers them by name. A typical call
// converts its arguments from RValue, finds the buffer by index in the buffer table, refuses bad
// ranges with VM_ThrowError and leaves the work to a method of IBuffer. Many built-ins store a
// fallback result first, so that an early return or a throw leaves a defined value. New buffers
// are filled before they enter the table, or are created there and then filled.
// Buffer_RegisterFunctions has to run first: it prepares the allocation mutex, gives the data
// structures their view of buffers and adds the function table, including the asynchronous
// built-ins.
extern Mutex g_BufferAllocMutex;

namespace {

// The old value is released before the kind is overwritten, because afterwards nothing would tell
// that it held something to free. This makes repeated calls on one result fine: a fallback first,
// the real value later.
void BufNumber(RValue& result, double d) {
  RValue_Free(&result);
  result.kind = KIND_NUMBER;
  result.flags = 0;
  result.val = d;
}

// A missing buffer ends in a throw, so callers use the returned pointer without a null test.
// Built-ins that need another error text, or no error, call Buffer_Get themselves.
IBuffer* BufArg(RValue* args, int i) {
  int32_t index = VXGetInt32(args, i);
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("Illegal Buffer Index %d", index);
  return b;
}

// The index of a query built-in's argument, or -1 when its kind is not one that names
// an index (never an error).
int32_t BufQueryIndex(RValue* args) {
  // The kinds are told apart by hand so that a query with an unsuitable argument gets an answer
  // and not an error. Text counts only when it parses as a number, so "3" names index 3 and "abc"
  // gives -1.
  const RValue& v = args[0];
  switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
      return Double_TruncInt32(v.val);
    case KIND_INT32:
      return v.v32;
    case KIND_INT64:
      return int32_t(v.v64);
    case KIND_STRING: {
      double d;
      const char* t = RValue_GetString(&v);
      return t && String_ParseDouble(t, &d) ? Double_TruncInt32(d) : -1;
    }
    default:
      return -1;
  }
}

// Script-given ranges are refused before they reach the buffer: an offset must lie
// inside a buffer that does not wrap, and a range that is read from must exist.
[[noreturn]] void BufRangeError(const char* function, int32_t offset, int32_t size,
                                const IBuffer* b) {
  VM_ThrowError("%s: offset %d and size %d lie outside the buffer (size %d)", function, offset,
                size, b->size);
}

// For a value of n bytes the whole value must fit, unless the buffer wraps. With size 16 and n =
// 4, offset 12 passes because 16 is not above 16, and offset 13 fails with 17. A wrapping buffer
// takes any offset from 0 up, but must not be empty, as it would have no position to wrap to.
void BufCheckValueAt(const char* function, const IBuffer* b, int32_t offset, int32_t n) {
  bool bad = offset < 0 || (b->Wraps() ? b->size <= 0 : int64_t(offset) + n > b->size);
  if (bad) BufRangeError(function, offset, n, b);
}

// Only the start is tested; size is passed along for the error text. An offset equal to the buffer
// size is allowed, as the start of an empty range: with size 16, offset 16 passes and 17 is
// refused.
void BufCheckOffset(const char* function, const IBuffer* b, int32_t offset, int32_t size) {
  if (offset < 0 || (!b->Wraps() && offset > b->size)) BufRangeError(function, offset, size, b);
}

KV_BUILTIN(F_BUFFER_Create) {
  BufNumber(result, -1);
  int32_t size = VXGetInt32(args, 0);
  int32_t kind = VXGetInt32(args, 1);
  int32_t alignment = VXGetInt32(args, 2);
  // The plain argument checks come first and have their own messages; the block size check
  // follows, and only then is a table entry created.
  if (size < 0) VM_ThrowError("buffer_create: Illegal size %d", size);
  if (alignment < 1 || alignment > 1024)
    VM_ThrowError("buffer_create: Illegal alignment size %d", alignment);
  VM_CheckBlockSize("buffer_create", size, 1, "bytes");
  BufNumber(result, Buffer_Create(size, kind, alignment));
}

KV_BUILTIN(F_BUFFER_Delete) {
  int32_t index = VXGetInt32(args, 0);
  IBuffer* b = Buffer_Get(index);
  // Deleting an index that names no buffer does nothing and raises no error.
  if (!b) return;
  // Waiting asynchronous loads hold a reference to their target, so it cannot disappear before its
  // data arrives. The count is lowered again when the load's event map is built.
  if (b->refCount > 0) VM_ThrowError("Cannot delete buffer, it's in use by %d others", b->refCount);
  Buffer_Free(index);
}

KV_BUILTIN(F_BUFFER_Write) {
  BufNumber(result, -1);
  IBuffer* b = BufArg(args, 0);
  int32_t type = VXGetInt32(args, 1);
  // The value is handed over by address and still untyped, because its conversion depends on the
  // buffer type given in the argument before it.
  BufNumber(result, b->Write(type, &args[2]));
}

KV_BUILTIN(F_BUFFER_Read) {
  BufNumber(result, 0);
  IBuffer* b = BufArg(args, 0);
  int32_t type = VXGetInt32(args, 1);
  int32_t status = b->Read(type, &result);
  // A read outside the buffer is recognised by a negative status together with the number -3 in
  // the result. Both are needed: a stored value of -3 that was read properly comes with a status
  // that is not negative. The result is set to 0 before the throw, as the message says.
  if (status < 0 && result.Kind() == KIND_NUMBER && result.val == -3) {
    BufNumber(result, 0);
    VM_ThrowError("Attempting to read from outside the buffer, returning 0");
  }
}

KV_BUILTIN(F_BUFFER_Poke) {
  IBuffer* b = BufArg(args, 0);
  int32_t offset = VXGetInt32(args, 1);
  int32_t type = VXGetInt32(args, 2);
  // A type outside this range is ignored without an error, before anything is encoded.
  if (type < buffer_u8 || type > buffer_text) return;
  uint8_t small[8];
  const uint8_t* bytes;
  int32_t n = 1;
  // The value is encoded here only to learn how many bytes it takes, which for text depends on the
  // value; the bytes themselves are not used. A value that cannot be encoded ends the call
  // quietly. Fast buffers skip this and are checked as one byte.
  if (b->kind != buffer_fast && !Buffer_EncodeValue(type, &args[3], small, &bytes, &n)) return;
  BufCheckValueAt("buffer_poke", b, offset, n);
  b->Poke(offset, type, &args[3]);
}

KV_BUILTIN(F_BUFFER_Peek) {
  IBuffer* b = BufArg(args, 0);
  int32_t offset = VXGetInt32(args, 1);
  int32_t type = VXGetInt32(args, 2);
  // No value exists yet to measure, so the width comes from the type alone, with the same one-byte
  // rule for fast buffers as in F_BUFFER_Poke.
  int32_t n = b->kind == buffer_fast ? 1 : Buffer_SizeOfType(type);
  BufCheckValueAt("buffer_peek", b, offset, n);
  b->Peek(offset, type, &result);
}

KV_BUILTIN(F_BUFFER_Seek) {
  BufNumber(result, -1);
  IBuffer* b = BufArg(args, 0);
  int32_t base = VXGetInt32(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  // The base and offset are passed on as given, and whatever Seek returns becomes the script's
  // result.
  BufNumber(result, b->Seek(base, offset));
}

KV_BUILTIN(F_BUFFER_Save) {
  BufNumber(result, 0);
  IBuffer* b = BufArg(args, 0);
  const char* name = VXGetString(args, 1);
  // A save that did not reach the disk says so (the old file is still there).
  if (!b->Save(name, 0, -1)) BufNumber(result, -1);
}

KV_BUILTIN(F_BUFFER_Save_Ext) {
  IBuffer* b = BufArg(args, 0);
  const char* name = VXGetString(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  int32_t size = VXGetInt32(args, 3);
  b->Save(name, offset, size);
}

KV_BUILTIN(F_BUFFER_Load) {
  BufNumber(result, -1);
  const char* name = VXGetString(args, 0);
  // The buffer stays outside the table until its file is loaded. A failed load can therefore
  // delete it directly, and no index is used up. After Buffer_Adopt the table has it, and it must
  // go through Buffer_Free.
  IBuffer* b = new Buffer_Standard();
  if (!b->Load(name, 0, -1, 0)) {
    delete b;
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n",
                         name ? name : "");
    return;
  }
  BufNumber(result, Buffer_Adopt(b));
}

KV_BUILTIN(F_BUFFER_Load_Ext) {
  IBuffer* b = BufArg(args, 0);
  const char* name = VXGetString(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  // The same Load serves all three load built-ins, with source offset, source length and
  // destination offset in that order. Here the source range is fixed at 0 and -1, and only the
  // destination can be chosen.
  b->Load(name, 0, -1, offset);
}

KV_BUILTIN(F_BUFFER_Load_Partial) {
  IBuffer* b = BufArg(args, 0);
  const char* name = VXGetString(args, 1);
  int32_t sourceOffset = VXGetInt32(args, 2);
  int32_t sourceLength = VXGetInt32(args, 3);
  int32_t destinationOffset = VXGetInt32(args, 4);
  b->Load(name, sourceOffset, sourceLength, destinationOffset);
}

KV_BUILTIN(F_BUFFER_Copy) {
  BufNumber(result, 0);
  int32_t sourceIndex = VXGetInt32(args, 0);
  int32_t sourceOffset = VXGetInt32(args, 1);
  int32_t size = VXGetInt32(args, 2);
  int32_t destinationIndex = VXGetInt32(args, 3);
  int32_t destinationOffset = VXGetInt32(args, 4);
  IBuffer* source = Buffer_Get(sourceIndex);
  if (!source) VM_ThrowError("Illegal Source Buffer Index %d", sourceIndex);
  IBuffer* destination = Buffer_Get(destinationIndex);
  if (!destination) VM_ThrowError("Illegal Destination Buffer Index %d", destinationIndex);
  // Compared by index once both are known to exist, so a bad index is reported as such and not as
  // a clash.
  if (sourceIndex == destinationIndex)
    VM_ThrowError("Source and Destination buffers can't be the same");
  BufCheckOffset("buffer_copy", source, sourceOffset, size);
  // The start has passed, so this tests the end, in 64 bits. With a source of 100 bytes, offset 90
  // and size 10 reach exactly 100 and pass, while size 11 is refused. A negative size is not
  // judged here and goes on to CopyTo.
  if (!source->Wraps() && size >= 0 && int64_t(sourceOffset) + size > source->size)
    BufRangeError("buffer_copy", sourceOffset, size, source);
  // A growing destination may start beyond its present end, since it can be enlarged to reach
  // there. A wrapping one also takes any offset from 0 up, and other kinds must start at or before
  // their end.
  bool grows = destination->kind == buffer_grow;
  if (destinationOffset < 0 ||
      (!grows && !destination->Wraps() && destinationOffset > destination->size))
    BufRangeError("buffer_copy", destinationOffset, size, destination);
  source->CopyTo(sourceOffset, size, destination, destinationOffset);
}

KV_BUILTIN(F_BUFFER_Exists) {
  result.kind = KIND_BOOL;
  result.val = 0;
  int32_t index = BufQueryIndex(args);
  // The answer is a bool value of 0 or 1, and an argument that names no index is simply a buffer
  // that does not exist.
  result.val = Buffer_Get(index) ? 1 : 0;
}

KV_BUILTIN(F_BUFFER_Get_Type) {
  BufNumber(result, -1);
  // The fallback of -1 stays when there is no such buffer, so this query, like the one for the
  // alignment, does not throw.
  if (IBuffer* b = Buffer_Get(BufQueryIndex(args))) BufNumber(result, b->kind);
}

KV_BUILTIN(F_BUFFER_Get_Alignment) {
  BufNumber(result, -1);
  if (IBuffer* b = Buffer_Get(BufQueryIndex(args))) BufNumber(result, b->alignment);
}

KV_BUILTIN(F_BUFFER_Fill) {
  IBuffer* b = BufArg(args, 0);
  int32_t offset = VXGetInt32(args, 1);
  int32_t type = VXGetInt32(args, 2);
  // The size is the last script argument, after the value, although Fill takes it second. The
  // order seen by scripts is index, offset, type, value, size.
  int32_t size = VXGetInt32(args, 4);
  BufCheckOffset("buffer_fill", b, offset, size);
  b->Fill(offset, size, type, &args[3], -1, true);
}

KV_BUILTIN(F_BUFFER_Get_Size) {
  BufNumber(result, -1);
  // Unlike the type and alignment queries, this one throws for a bad index, because it goes
  // through BufArg.
  BufNumber(result, BufArg(args, 0)->size);
}

KV_BUILTIN(F_BUFFER_Tell) {
  BufNumber(result, -1);
  BufNumber(result, BufArg(args, 0)->cursor);
}

KV_BUILTIN(F_BUFFER_Resize) {
  IBuffer* b = BufArg(args, 0);
  int32_t size = VXGetInt32(args, 1);
  // The upper limit is 2147483647 - 512 = 2147483135, so up to 512 can still be added to an
  // accepted size without overflowing an int32_t.
  if (size < 0 || size > 0x7FFFFFFF - 512) VM_ThrowError("buffer_resize: Illegal size %d", size);
  VM_CheckBlockSize("buffer_resize", size, 1, "bytes");
  b->Resize(size);
}

KV_BUILTIN(F_BUFFER_MD5) {
  IBuffer* b = BufArg(args, 0);
  // The method receives the result itself and stores its answer there, so no number is put in
  // first. The SHA1, CRC32 and Base64 encoders below work the same way.
  b->MD5(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

KV_BUILTIN(F_BUFFER_SHA1) {
  IBuffer* b = BufArg(args, 0);
  b->SHA1(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

KV_BUILTIN(F_BUFFER_CRC32) {
  IBuffer* b = BufArg(args, 0);
  b->CRC32(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

KV_BUILTIN(F_BUFFER_Base64_Encode) {
  IBuffer* b = BufArg(args, 0);
  b->Base64Encode(&result, VXGetInt32(args, 1), VXGetInt32(args, 2));
}

KV_BUILTIN(F_BUFFER_Base64_Decode) {
  BufNumber(result, -1);
  const char* text = VXGetString(args, 0);
  // Ownership follows F_BUFFER_Load: the buffer is deleted here if the text does not decode and
  // enters the table only when it does. A failure gives -1 without a log line.
  IBuffer* b = new Buffer_Standard();
  if (!b->Base64Decode(text, 0, -1)) {
    delete b;
    return;
  }
  BufNumber(result, Buffer_Adopt(b));
}

KV_BUILTIN(F_BUFFER_Base64_Decode_Ext) {
  IBuffer* b = BufArg(args, 0);
  const char* text = VXGetString(args, 1);
  // This decodes into a buffer that already exists, at the offset given by the script, so no new
  // index is made.
  b->Base64Decode(text, VXGetInt32(args, 2), -1);
}

KV_BUILTIN(F_BUFFER_Sizeof) {
  BufNumber(result, Buffer_SizeOfType(VXGetInt32(args, 0)));
}

KV_BUILTIN(F_BUFFER_Get_Address) {
  IBuffer* b = BufArg(args, 0);
  RValue_Free(&result);
  result.kind = KIND_PTR;
  result.flags = 0;
  // The pointer is to the buffer's own block and not to a copy. It must not be used once the
  // buffer has been freed or its block replaced.
  result.ptr = b->data;
}

void BufCheckSurface(int32_t surface) {
  if (!Buffer_RenderHooks.surfaceExists(surface))
    VM_ThrowError("surface does not exist %d", surface);
}

KV_BUILTIN(F_BUFFER_Get_Surface) {
  IBuffer* b = BufArg(args, 0);
  int32_t surface = VXGetInt32(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  // The surface is tested before the seek, so a bad surface leaves the cursor where it was.
  BufCheckSurface(surface);
  // GetSurface takes no offset and is given its position through the cursor, so this call moves
  // the cursor the script sees with buffer_tell. SetSurface takes the offset as an argument
  // instead.
  b->Seek(buffer_seek_start, offset);
  b->GetSurface(surface);
}

KV_BUILTIN(F_BUFFER_Set_Surface) {
  IBuffer* b = BufArg(args, 0);
  int32_t surface = VXGetInt32(args, 1);
  int32_t offset = VXGetInt32(args, 2);
  BufCheckSurface(surface);
  b->SetSurface(surface, offset);
}

// ---- vertex buffers -----------------------------------------------------------------

// The checks shared by the three vertex built-ins, in their order. `prefix` names the
// built-in; `copy` selects the texts of buffer_copy_from_vertex_buffer.
void BufVertexChecks(const char* prefix, bool copy, int32_t vb, BufferVertexBufferInfo* info) {
  // The hook fills info, and the later tests read it, so existence has to be settled first.
  if (!Buffer_RenderHooks.vertexBuffer(vb, info)) {
    if (copy) VM_ThrowError("%s: Illegal Vertex Buffer Index", prefix);
    VM_ThrowError("%s: Specified vertex buffer doesn't exist.", prefix);
  }
  if (info->frozen) {
    if (copy) VM_ThrowError("%s: Can't copy from frozen vertex buffer.", prefix);
    VM_ThrowError("%s: Can't create buffer from frozen vertex buffer.", prefix);
  }
  // After this test the vertex count and stride are positive and data is not null, which the size
  // arithmetic and the copies below depend on.
  if (info->vertexCount <= 0 || info->stride <= 0 || !info->data) {
    if (copy) VM_ThrowError("%s: Can't copy from empty vertex buffer.", prefix);
    VM_ThrowError("%s: Can't create buffer from empty vertex buffer.", prefix);
  }
}

void BufVertexRange(const char* prefix, const BufferVertexBufferInfo& info, int32_t first,
                    int32_t* count) {
  if (*count < 1) VM_ThrowError("%s: Specified number of verts invalid.", prefix);
  // The first vertex must exist, so valid starts run from 0 to vertexCount - 1.
  if (first < 0 || first >= info.vertexCount)
    VM_ThrowError("%s: Specified start vertex out of range.", prefix);
  if (info.stride <= 0) VM_ThrowError("%s: vertex format is invalid.", prefix);
  // A count that is too large is cut down and not refused: with 100 vertices, first 90 and count
  // 20, it becomes 10. Subtracting first from vertexCount cannot overflow here, whereas adding
  // first and count could.
  if (*count > info.vertexCount - first) *count = info.vertexCount - first;
}

int32_t BufFromVertices(const BufferVertexBufferInfo& info, int32_t first, int32_t count,
                        int32_t kind, int32_t alignment) {
  // Vertices are copied as whole strides. With a stride of 20, first 3 and count 5, this is 100
  // bytes, taken from byte 60 of the vertex data.
  int64_t bytes = int64_t(info.stride) * count;
  int32_t index = Buffer_Create(int32_t(bytes), kind, alignment);
  IBuffer* b = Buffer_Get(index);
  if (!b) VM_ThrowError("buffer_create_from_vertex_buffer: Error occurred created buffer");
  memcpy(b->data, info.data + int64_t(info.stride) * first, size_t(bytes));
  // The memcpy goes round the buffer's own writing methods, so the buffer has to be told how many
  // bytes are now in use.
  b->MarkUsed(bytes);
  return index;
}

KV_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer) {
  BufNumber(result, -1);
  const char* name = "buffer_create_from_vertex_buffer";
  int32_t vb = VXGetInt32(args, 0);
  int32_t kind = VXGetInt32(args, 1);
  int32_t alignment = VXGetInt32(args, 2);
  BufferVertexBufferInfo info{};
  BufVertexChecks(name, false, vb, &info);
  if (alignment < 1 || alignment > 1024) VM_ThrowError("%s: Illegal alignment size", name);
  // The whole vertex buffer is taken, so the range is 0 to vertexCount and BufVertexRange is not
  // needed; BufVertexChecks has already ruled out an empty one.
  BufNumber(result, BufFromVertices(info, 0, info.vertexCount, kind, alignment));
}

KV_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer_Ext) {
  BufNumber(result, -1);
  const char* name = "buffer_create_from_vertex_buffer_ext";
  int32_t vb = VXGetInt32(args, 0);
  int32_t kind = VXGetInt32(args, 1);
  int32_t alignment = VXGetInt32(args, 2);
  int32_t first = VXGetInt32(args, 3);
  int32_t count = VXGetInt32(args, 4);
  BufferVertexBufferInfo info{};
  BufVertexChecks(name, false, vb, &info);
  if (alignment < 1 || alignment > 1024) VM_ThrowError("%s: Illegal alignment size", name);
  // The count may be lowered here, so the copy must use it after this call and not the script's
  // number.
  BufVertexRange(name, info, first, &count);
  BufNumber(result, BufFromVertices(info, first, count, kind, alignment));
}

KV_BUILTIN(F_BUFFER_Copy_From_Vertex_Buffer) {
  const char* name = "buffer_copy_from_vertex_buffer";
  int32_t vb = VXGetInt32(args, 0);
  int32_t first = VXGetInt32(args, 1);
  int32_t count = VXGetInt32(args, 2);
  int32_t destinationIndex = VXGetInt32(args, 3);
  int32_t destinationOffset = VXGetInt32(args, 4);
  BufferVertexBufferInfo info{};
  BufVertexChecks(name, true, vb, &info);
  BufVertexRange(name, info, first, &count);
  // The destination is looked up last, so an error in the vertex buffer or its range is reported
  // before a bad destination index.
  IBuffer* b = Buffer_Get(destinationIndex);
  if (!b) VM_ThrowError("%s: Illegal Destination Buffer Index", name);
  int64_t total = int64_t(info.vertexCount) * info.stride;
  // The source is described as the full vertex data plus a byte offset and length inside it. The
  // first flag is set for growing buffers and also for empty ones, the second for wrapping ones.
  Buffer_CopyFromMemory(b, info.data, int32_t(total), first * info.stride, count * info.stride,
                        destinationOffset, b->kind == buffer_grow || b->size == 0, b->Wraps(),
                        false);
}

// ---- compression --------------------------------------------------------------------

int32_t BufAdoptBlock(uint8_t* block, int32_t length, const IBuffer* like) {
  // Takes over the block from Compress or Decompress. A null block gives -1, and an empty one is
  // freed here and gives -1 too. Otherwise the block is handed on to the new buffer's creation and
  // not freed here. The new buffer copies kind and alignment from the source, so a compressed grow
  // buffer is again a grow buffer.
  if (!block) return -1;
  if (length <= 0) {
    KV_FREE(block);
    return -1;
  }
  return Buffer_CreateFromMemory(block, length, true, like->kind, like->alignment);
}

KV_BUILTIN(F_BUFFER_Compress) {
  BufNumber(result, -1);
  IBuffer* b = Buffer_Get(VXGetInt32(args, 0));
  if (!b) VM_ThrowError("Error in buffer_compress(): Illegal Buffer Index");
  int32_t length = 0;
  // The length comes back through the pointer and starts at 0, so BufAdoptBlock treats a block
  // without a reported length as empty.
  uint8_t* block = b->Compress(VXGetInt32(args, 1), VXGetInt32(args, 2), &length);
  BufNumber(result, BufAdoptBlock(block, length, b));
}

KV_BUILTIN(F_BUFFER_Decompress) {
  BufNumber(result, -1);
  IBuffer* b = Buffer_Get(VXGetInt32(args, 0));
  if (!b) VM_ThrowError("Error in buffer_compress(): Illegal Buffer Index");
  int32_t length = 0;
  uint8_t* block = b->Decompress(&length);
  BufNumber(result, BufAdoptBlock(block, length, b));
}

// ---- the data structures' view ------------------------------------------------------

bool DsViewExists(int32_t index) {
  return Buffer_Get(index) != nullptr;
}

// The text is wrapped in an RValue because Buffer_WriteValue takes script values. It is written as
// buffer_text.
int32_t DsViewWriteText(int32_t index, const char* text) {
  RValue v;
  RValue_SetString(&v, text);
  return Buffer_WriteValue(index, buffer_text, &v);
}

int32_t DsViewReadData(int32_t index, void* destination, int32_t count) {
  IBuffer* b = Buffer_Get(index);
  // With an element size of 1, count is a number of bytes. A missing buffer gives 0 and no error,
  // as in DsViewSize, so callers that must tell it from an empty one have DsViewExists.
  return b ? b->ReadData(destination, 1, count) : 0;
}

int32_t DsViewSize(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  return b ? b->size : 0;
}

}  // namespace

void Buffer_RegisterFunctions() {
  // The mutex is prepared before any built-in is registered, so no buffer function can be called
  // through the registry while it is still uninitialised.
  g_BufferAllocMutex.Init("Buffer_Alloc");
  // The four functions are matched to the hook fields by position, so their order must follow the
  // declaration of Ds_BufferHooks.
  Ds_BufferHooks = {DsViewExists, DsViewWriteText, DsViewReadData, DsViewSize};
  struct Entry {
    const char* name;
    TBuiltinRoutine routine;
    // The built-ins read args by position and do not look at the argument count themselves, so
    // this number must cover the highest index used. F_BUFFER_Fill reads up to args[4] and is
    // therefore listed with 5.
    int argc;
  };
  static const Entry kBufferBuiltins[] = {
      {"buffer_create", F_BUFFER_Create, 3},
      {"buffer_delete", F_BUFFER_Delete, 1},
      {"buffer_write", F_BUFFER_Write, 3},
      {"buffer_read", F_BUFFER_Read, 2},
      {"buffer_poke", F_BUFFER_Poke, 4},
      {"buffer_peek", F_BUFFER_Peek, 3},
      {"buffer_seek", F_BUFFER_Seek, 3},
      {"buffer_save", F_BUFFER_Save, 2},
      {"buffer_save_ext", F_BUFFER_Save_Ext, 4},
      {"buffer_load", F_BUFFER_Load, 1},
      {"buffer_load_ext", F_BUFFER_Load_Ext, 3},
      {"buffer_load_partial", F_BUFFER_Load_Partial, 5},
      {"buffer_save_async", F_BUFFER_Save_Async, 4},
      {"buffer_load_async", F_BUFFER_Load_Async, 4},
      {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
      {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
      {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
      {"buffer_copy", F_BUFFER_Copy, 5},
      {"buffer_exists", F_BUFFER_Exists, 1},
      {"buffer_get_type", F_BUFFER_Get_Type, 1},
      {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1},
      {"buffer_fill", F_BUFFER_Fill, 5},
      {"buffer_get_size", F_BUFFER_Get_Size, 1},
      {"buffer_tell", F_BUFFER_Tell, 1},
      {"buffer_resize", F_BUFFER_Resize, 2},
      {"buffer_md5", F_BUFFER_MD5, 3},
      {"buffer_sha1", F_BUFFER_SHA1, 3},
      {"buffer_crc32", F_BUFFER_CRC32, 3},
      {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3},
      {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1},
      {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3},
      {"buffer_sizeof", F_BUFFER_Sizeof, 1},
      {"buffer_get_address", F_BUFFER_Get_Address, 1},
      {"buffer_get_surface", F_BUFFER_Get_Surface, 3},
      {"buffer_set_surface", F_BUFFER_Set_Surface, 3},
      {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3},
      {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
      {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5},
      {"buffer_compress", F_BUFFER_Compress, 3},
      {"buffer_decompress", F_BUFFER_Decompress, 1},
  };
  for (const Entry& e : kBufferBuiltins) Function_Add(e.name, e.routine, e.argc);
}
