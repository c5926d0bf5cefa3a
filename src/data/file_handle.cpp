// File handles that never keep a system file open.
#include "data/file_handle.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "data/buffer.h"
#include "data/save_area.h"

namespace {

// Gives files a memory-backed handle: opening loads the whole content into a growable buffer, and
// reads, writes and seeks then move that buffer's cursor. Nothing is saved until
// LoadSave_CloseFile, which writes the buffer back if the handle was opened for writing, then
// frees buffer, name and handle. A failed save therefore shows only in the result of the close.
IBuffer* NewFileBuffer(const void* data, int32_t size) {
  IBuffer* b = new Buffer_Standard(0, buffer_grow, 1);
  if (size > 0) {
    b->Resize(size);
    memcpy(b->data, data, size_t(size));
    b->usedSize = size;
  }
  b->cursor = 0;
  return b;
}

// The handle takes over the buffer. Zeroed memory leaves writeBack at 0 and name null, so closing
// a handle writes nothing unless LoadSave_OpenFile sets both.
LoadSaveFile* NewHandle(IBuffer* buffer, bool text) {
  auto* f = static_cast<LoadSaveFile*>(KV_ALLOC_ZERO(sizeof(LoadSaveFile)));
  f->buffer = buffer;
  f->textMode = text;
  return f;
}

// Moves only the cursor: the three bytes stay in the buffer and still count in the size and
// position.
void SkipByteOrderMark(LoadSaveFile* f) {
  IBuffer* b = f->buffer;
  if (f->textMode && b->size >= 3 && b->data[0] == 0xEF && b->data[1] == 0xBB && b->data[2] == 0xBF)
    b->cursor = 3;
}

}  // namespace

// The mode letters are looked up independently: "rw" loads the old content and writes back, while
// "wb+" has no 'r' and starts empty. Null comes back when a read-only open finds no file.
LoadSaveFile* LoadSave_OpenFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  bool text = strchr(mode, 't') != nullptr;
  bool read = strchr(mode, 'r') != nullptr;
  bool write = strchr(mode, 'w') != nullptr;
  bool append = strchr(mode, 'a') != nullptr;
  bool plus = strchr(mode, '+') != nullptr;
  if (append) read = write = true;
  bool writeBack = write || append || plus;

  LoadSaveFile* f = nullptr;
  if (read) {
    int32_t size = 0;
    // The bundle is tried before the save area.
    uint8_t* data = LoadSave_ReadBundleFile(path, &size);
    if (data == nullptr) data = LoadSave_ReadSaveFile(path, &size);
    if (data != nullptr) {
      f = NewHandle(NewFileBuffer(data, size), text);
      KV_FREE(data);
      SkipByteOrderMark(f);
    }
  }
  if (writeBack) {
    if (f == nullptr) f = NewHandle(NewFileBuffer(nullptr, 0), text);
    IBuffer* b = f->buffer;
    if (append) b->cursor = b->size;
    b->MarkUsed(b->cursor);
    // The path must outlive the caller's string, since it is next used at close.
    f->name = static_cast<char*>(KV_ALLOC(strlen(path) + 1));
    strcpy(f->name, path);
    f->writeBack = 1;
  }
  return f;
}

LoadSaveFile* LoadSave_OpenMemory(const void* data, int32_t size, bool textMode) {
  LoadSaveFile* f = NewHandle(NewFileBuffer(data, size), textMode);
  SkipByteOrderMark(f);
  return f;
}

// True also when there was nothing to write back; false for a null handle or a failed save.
bool LoadSave_CloseFile(LoadSaveFile* f) {
  if (f == nullptr) return false;
  bool written = true;
  if (f->writeBack == 1 && f->name != nullptr) {
    IBuffer* b = f->buffer;
    written = LoadSave_WriteSaveFile(f->name, b->data, b->usedSize);
  }
  KV_FREE(f->name);
  delete f->buffer;
  KV_FREE(f);
  return written;
}

int32_t LoadSave_ReadByte(LoadSaveFile* f) {
  IBuffer* b = f->buffer;
  if (b->cursor >= b->size) {
    // The cursor advances even past the end, so the position can exceed the size. The 255 returned
    // there looks like a real 0xFF byte; LoadSave_Eof tells them apart.
    ++b->cursor;
    return 255;
  }
  return b->data[b->cursor++];
}

int32_t LoadSave_ReadBlock(void* dest, int32_t size, int32_t count, LoadSaveFile* f) {
  return f->buffer->ReadData(dest, size, count);
}

int32_t LoadSave_WriteBlock(const void* data, int32_t size, int32_t count, LoadSaveFile* f) {
  return f->buffer->WriteData(data, size, count);
}

int32_t LoadSave_WriteText(LoadSaveFile* f, const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  std::string out;
  for (const char* p = text; *p; ++p) {
    // A lone '\n' becomes "\r\n", so "a\nb" is written as four bytes, while an existing "\r\n" is
    // left as it is.
    if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
    out += *p;
  }
  return f->buffer->WriteData(out.data(), 1, int32_t(out.size()));
}

void LoadSave_ReadReal(LoadSaveFile* f, double* out) {
  IBuffer* b = f->buffer;
  int32_t end = b->size;
  int32_t c = b->cursor < 0 ? 0 : b->cursor;
  while (c < end && strchr(" \t\n\v\f\r", b->data[c]) != nullptr && b->data[c] != 0) ++c;
  // The conversion works on a terminated copy so that it never reads past the data.
  int32_t n = 0;
  // strchr also matches its string's terminator, so zero bytes are tested separately; one ends the
  // number.
  while (c + n < end && n < 512 && b->data[c + n] != 0 &&
         strchr(" \t\n\v\f\r", b->data[c + n]) == nullptr)
    ++n;
  std::string piece(reinterpret_cast<const char*>(b->data + c), size_t(n));
  char* stop = nullptr;
  double v = strtod(piece.c_str(), &stop);
  int32_t used = int32_t(stop - piece.c_str());
  *out = used > 0 ? v : 0.0;
  // Only what strtod accepted is consumed: "  12.5abc" read from 0 gives 12.5 and leaves the
  // cursor at 6. Without a number it rests on the first character after the white space.
  b->cursor = c + used;
}

int32_t LoadSave_SeekFile(LoadSaveFile* f, int32_t offset, int32_t whence) {
  return f->buffer->Seek(whence, offset);
}

int32_t LoadSave_Tell(LoadSaveFile* f) {
  return f->buffer->cursor;
}

int32_t LoadSave_Size(LoadSaveFile* f) {
  return f->buffer->size;
}

bool LoadSave_Eof(LoadSaveFile* f) {
  return f->buffer->cursor >= f->buffer->size;
}

bool LoadSave_Eoln(LoadSaveFile* f) {
  IBuffer* b = f->buffer;
  // The end of the data counts as a line end; the cursor does not move.
  if (b->cursor >= b->size) return true;
  uint8_t c = b->data[b->cursor];
  return c == '\r' || c == '\n';
}
