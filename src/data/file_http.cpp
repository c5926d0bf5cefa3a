// The completions that turn finished HTTP requests into asynchronous event maps.
#include "data/file_http.h"

#include <string>

#include "core/console.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/save_area.h"

// Turns a finished HTTP request into a map for the asynchronous HTTP event and answers that
// event's number. The three completions differ in where the body goes: into the map as text, into
// a save-area file, or into a buffer at its cursor. Each one deals with the body first, because
// the map reports the outcome of that step. An entry carries either a number with a null text, or
// a text.
int32_t Http_OnTextDone(const HttpDoneRequest& r, int32_t* map) {
  std::string text;
  if (r.data != nullptr && r.size > 0)
    text.assign(reinterpret_cast<const char*>(r.data), size_t(r.size));
  const DsMapPair pairs[] = {
      {"id", double(r.id), nullptr},
      {"url", 0, r.url ? r.url : ""},
      {"result", 0, text.c_str()},
      {"http_status", double(r.httpStatus), nullptr},
      {"response_headers", double(r.responseHeaders), nullptr},
      {"status", r.size > 0 ? 0.0 : -1.0, nullptr},
  };
  *map = DsMap_CreateFromPairs(int32_t(sizeof(pairs) / sizeof(pairs[0])), pairs);
  return kAsyncEventHttp;
}

int32_t Http_OnFileDone(const HttpDoneRequest& r, int32_t* map) {
  // A negative size is written as 0 bytes. The status comes from the write and not from the size,
  // so an empty body that was saved reports 0 here.
  bool written = LoadSave_WriteSaveFile(r.fileName, r.data, r.size > 0 ? r.size : 0);
  const DsMapPair pairs[] = {
      {"id", double(r.id), nullptr},
      {"url", 0, r.url ? r.url : ""},
      {"result", 0, r.fileName ? r.fileName : ""},
      {"http_status", double(r.httpStatus), nullptr},
      {"response_headers", double(r.responseHeaders), nullptr},
      {"status", written ? 0.0 : -1.0, nullptr},
  };
  *map = DsMap_CreateFromPairs(int32_t(sizeof(pairs) / sizeof(pairs[0])), pairs);
  return kAsyncEventHttp;
}

int32_t Http_OnBufferDone(const HttpDoneRequest& r, int32_t* map) {
  IBuffer* buffer = Buffer_Get(r.buffer);
  int32_t cursor = 0;
  if (buffer != nullptr) {
    if (r.size > 0 && r.data != nullptr) {
      // The start is kept so that the end counts from where the body began. With start 10 and 100
      // bytes the end is 110; a buffer whose size is 64 after the load gets its cursor at 64.
      int32_t start = buffer->cursor;
      buffer->LoadFromMemory(r.data, r.size, 0, r.size, start);
      int32_t end = start + r.size;
      buffer->Seek(buffer_seek_start, end < buffer->size ? end : buffer->size);
    }
    cursor = buffer->cursor;
  }
  const DsMapPair pairs[] = {
      {"id", double(r.id), nullptr},
      {"url", 0, r.url ? r.url : ""},
      {"result", double(cursor), nullptr},
      {"http_status", double(r.httpStatus), nullptr},
      {"response_headers", double(r.responseHeaders), nullptr},
      {"contentLength", double(r.size), nullptr},
      {"sizeDownloaded", double(r.size), nullptr},
      {"status", r.size > 0 ? 0.0 : -1.0, nullptr},
  };
  *map = DsMap_CreateFromPairs(int32_t(sizeof(pairs) / sizeof(pairs[0])), pairs);
  if (buffer != nullptr && --buffer->refCount < 0)
    DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
  return kAsyncEventHttp;
}
