// Fuzz target of response headers: any header text fills a response map whose keys and
// values hold no line break and whose keys no ": ", and the header text made back from
// that map has one line per entry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/http_builtins.h"
#include "platform/http/http_request.h"
#include "run/async_events.h"

namespace {

bool HttpFuzzHasBreak(const char* s) {
  for (; *s; ++s)
    if (*s == '\r' || *s == '\n') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::vector<char> text(data, data + size);
  auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
  Http_ParseResponseHeaders(request, text.data(), text.size());
  int32_t entries = 0;
  {
    DsMutexHold ds;
    CDS_Map* map = DsMap_Get(request->mapIndex);
    if (!map) std::abort();
    for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n), ++entries) {
      const char* key = RValue_GetStringOrEmpty(&n->value->key);
      const char* value = RValue_GetStringOrEmpty(&n->value->value);
      if (HttpFuzzHasBreak(key) || HttpFuzzHasBreak(value)) std::abort();
      if (std::string(key).find(": ") != std::string::npos) std::abort();
    }
  }
  int32_t bodySize = -1;
  const std::string again = Http_BuildHeaderText(request->mapIndex, &bodySize);
  int32_t lines = 0;
  for (size_t at = again.find("\r\n"); at != std::string::npos; at = again.find("\r\n", at + 2))
    ++lines;
  if (lines != entries) std::abort();
  Async_FreeAll();
  return 0;
}
