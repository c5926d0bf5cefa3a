// The HTTP built-ins, the header text made from a script's header map, the completion
// routines that turn finished requests into event maps, and sprites loaded from a URL.
#include "net/http_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/sprite_table.h"
#include "core/builtin_signature.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "core/value_text.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/file_http.h"
#include "data/save_area.h"
#include "net/socket_table.h"
#include "platform/http/http_request.h"
#include "vm/function_registry.h"

namespace {

HttpDoneRequest HttpDoneOf(HTTP_REQ_CONTEXT* c) {
  HttpDoneRequest r{};
  r.id = c->id;
  r.url = c->name;
  r.data = c->buffer;
  r.size = c->sizeDownloaded;
  r.httpStatus = c->httpStatus;
  r.responseHeaders = c->mapIndex;
  r.fileName = nullptr;
  r.buffer = -1;
  return r;
}

void HttpFreeFileName(HTTP_REQ_CONTEXT* c) {
  VXFree(c->userData);
  c->userData = nullptr;
}

void HttpFreeDownload(HTTP_REQ_CONTEXT* c) {
  delete static_cast<SpriteDownload*>(c->userData);
  c->userData = nullptr;
}

std::string HttpValueText(const RValue* v) {
  char* base = nullptr;
  char* cursor = nullptr;
  uint32_t capacity = 0;
  RValue_AppendText(cursor, base, capacity, v);
  std::string text = base ? std::string(base, size_t(cursor - base)) : std::string();
  if (base) KV_FREE(base);
  return text;
}

bool HttpHasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

bool HttpSchemeAccepted(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

void HttpResult(RValue& result, double value) {
  RValue_Free(&result);
  result = RValue(value);
}

// Every request built-in marks HTTP as used and answers -1 until a request is made.
const char* HttpBegin(RValue& result, RValue* args) {
  g_HttpUsed = true;
  HttpResult(result, -1);
  const char* url = VXGetString(args, 0);
  return HttpSchemeAccepted(url) ? url : nullptr;
}

KV_BUILTIN(F_HttpGet) {
  const char* url = HttpBegin(result, args);
  if (!url) return;
  const int32_t id = Http_Get(url, 0, HttpResult_Text, nullptr, nullptr);
  HttpResult(result, id);
}

KV_BUILTIN(F_HttpGetFile) {
  const char* url = HttpBegin(result, args);
  if (!url) return;
  char path[1024];
  LoadSave_MakeSavePath(path, sizeof(path), VXGetString(args, 1));
  File_CreateDirectoriesForPath(path);
  const int32_t id = Http_Get(url, 0, HttpResult_File, HttpFreeFileName, VXStrDup(path));
  HttpResult(result, id);
}

KV_BUILTIN(F_HttpPostString) {
  const char* url = HttpBegin(result, args);
  if (!url) return;
  const std::string body = VXGetString(args, 1);
  const int32_t id = Http_Post(url, body.c_str(), HttpResult_Text, nullptr, nullptr);
  HttpResult(result, id);
}

KV_BUILTIN(F_HttpRequest) {
  g_HttpUsed = true;
  HttpResult(result, -1);
  const std::string url = VXGetString(args, 0);
  const std::string method = VXGetString(args, 1);
  const int32_t map = VXGetInt32(args, 2);
  const bool textBody = args[3].Kind() == KIND_STRING;
  std::string text;
  IBuffer* buffer = nullptr;
  int32_t bufferIndex = -1;
  int32_t size = -1;
  if (textBody) {
    text = VXGetString(args, 3);
  } else {
    bufferIndex = VXGetInt32(args, 3);
    buffer = Buffer_Get(bufferIndex);
    if (buffer && buffer->usedSize > 0) size = buffer->usedSize;
  }
  const std::string headers = Http_BuildHeaderText(map, &size);
  if (!HttpSchemeAccepted(url.c_str())) return;
  int32_t id;
  if (textBody) {
    id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), text.c_str(), HttpResult_Text,
                      nullptr, nullptr, int32_t(text.size()));
  } else if (buffer && buffer->usedSize > 0) {
    id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), buffer->data, HttpResult_Text,
                      nullptr, nullptr, std::max(size, 0));
  } else if (buffer) {
    ++buffer->refCount;
    id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, HttpResult_Buffer,
                      nullptr, reinterpret_cast<void*>(intptr_t(bufferIndex)), 0);
  } else {
    id = Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, HttpResult_Text,
                      nullptr, nullptr, 0);
  }
  HttpResult(result, id);
}

KV_BUILTIN(F_HttpGetRequestCrossorigin) {
  RValue_Free(&result);
  RValue_CreateString(&result, "");
}

KV_BUILTIN(F_HttpSetRequestCrossorigin) {}

constexpr BuiltinEntry kHttpBuiltins[] = {
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1},
};

}  // namespace

int32_t HttpResult_Text(HTTP_REQ_CONTEXT* context, void*, int32_t* map) {
  return Http_OnTextDone(HttpDoneOf(context), map);
}

int32_t HttpResult_File(HTTP_REQ_CONTEXT* context, void* fileName, int32_t* map) {
  HttpDoneRequest r = HttpDoneOf(context);
  r.fileName = static_cast<const char*>(fileName);
  return Http_OnFileDone(r, map);
}

int32_t HttpResult_Buffer(HTTP_REQ_CONTEXT* context, void* buffer, int32_t* map) {
  HttpDoneRequest r = HttpDoneOf(context);
  r.buffer = int32_t(reinterpret_cast<intptr_t>(buffer));
  return Http_OnBufferDone(r, map);
}

std::string Http_BuildHeaderText(int32_t mapIndex, int32_t* bodySize) {
  DsMutexHold ds;
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!map) return std::string();
  std::string text;
  for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapElement* e = n->value;
    const std::string key = HttpValueText(&e->key);
    std::string value = HttpValueText(&e->value);
    // A line break inside an entry would let it add headers of its own.
    if (HttpHasLineBreak(key) || HttpHasLineBreak(value)) {
      DebugConsole->Output("http_request: header \"%s\" left out: line break in its text\n",
                           key.c_str());
      continue;
    }
    if (bodySize && e->key.Kind() == KIND_STRING && key == "Content-Length") {
      const int32_t stated = int32_t(std::strtol(value.c_str(), nullptr, 10));
      if (*bodySize < 0 || stated < *bodySize) *bodySize = stated;
      value = std::to_string(*bodySize);
    }
    text += key;
    text += ": ";
    text += value;
    text += "\r\n";
  }
  return text;
}

bool Http_StartSpriteDownload(const char* url, SpriteDownload* download) {
  g_HttpUsed = true;
  if (!Http_Available()) return false;
  Http_Get(url, 0, Sprite_OnDownloaded, HttpFreeDownload, download);
  return true;
}

void Http_RegisterFunctions() {
  Function_AddAll(kHttpBuiltins);
}
