// The one way the runner writes a file: a temporary file in the same folder, every
// write and the close checked, the file flushed to the disk, renamed over the old name
// and the folder flushed. A file is therefore written whole or not at all: on any
// failure the old file stays as it was, the temporary file is removed, the debug
// console gets a line with the path and the system's reason, and the caller is told.
#pragma once
#include <cstddef>
#include <cstdint>

// Streams a file into place: open, write blocks, commit. A writer that is destroyed
// or aborted before its commit leaves nothing behind. The path is a plain path (already
// resolved); the missing folders of the path are created when the writer opens.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const char* path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False once anything failed (the open included); later writes are ignored.
  bool Ok() const { return fd_ >= 0 && error_ == 0; }
  bool Write(const void* data, size_t size);
  // Flushes, closes and renames the file into place; true when the new file is there.
  bool Commit();
  // Removes the temporary file; the old file is untouched.
  void Abort();
  // The system's error number of the first failure (0 while none).
  int Error() const { return error_; }

 private:
  void Fail(const char* what, int error);

  char* path_ = nullptr;
  char* temp_ = nullptr;
  int fd_ = -1;
  int error_ = 0;
};

// Writes the whole block at the plain path; true when the new file is in place.
bool File_WriteAtomic(const char* path, const void* data, size_t size);
