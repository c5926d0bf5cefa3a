// The completions that turn finished HTTP requests into the maps of the asynchronous
// HTTP event. The request record belongs to the connectivity module (built later); it
// passes what these need in this record.
#pragma once
#include <cstdint>

struct HttpDoneRequest {
  int32_t id;
  const char* url;
  const uint8_t* data;  // the received bytes
  int32_t size;
  int32_t httpStatus;
  int32_t responseHeaders;  // map index of the response headers
  const char* fileName;     // http_get_file: the save-area name to write
  int32_t buffer;           // requests whose body goes into a buffer
};

constexpr int32_t kAsyncEventHttp = 62;

// Each builds the event map into *map and answers the event number 62.
int32_t Http_OnTextDone(const HttpDoneRequest& request, int32_t* map);
int32_t Http_OnFileDone(const HttpDoneRequest& request, int32_t* map);
int32_t Http_OnBufferDone(const HttpDoneRequest& request, int32_t* map);
