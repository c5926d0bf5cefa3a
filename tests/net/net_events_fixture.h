// Shared pieces of the socket-table, server, reliable-UDP and HTTP tests: the finished
// asynchronous events taken off the request list with their maps read, and the network
// module's hooks filled for the life of a test.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/net_hooks.h"
#include "net/net_module.h"
#include "net/rely.h"
#include "net/socket_table.h"
#include "run/async_events.h"

namespace nettest {

struct AsyncEvent {
  int32_t kind = 0;
  std::vector<std::string> keys;  // in the map's iteration order
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
  std::string bufferBytes;                     // data events: the attached buffer's bytes
  std::map<std::string, std::string> headers;  // HTTP events: the response headers
  std::set<std::string> KeySet() const { return std::set<std::string>(keys.begin(), keys.end()); }
  double Num(const std::string& key) const {
    auto it = numbers.find(key);
    return it == numbers.end() ? -12345 : it->second;
  }
  std::string Text(const std::string& key) const {
    auto it = texts.find(key);
    return it == texts.end() ? "<none>" : it->second;
  }
};

// Takes every finished context off the list, as the pump would, and reads its map.
inline std::vector<AsyncEvent> TakeEvents() {
  std::vector<AsyncEvent> out;
  HttpMutex_Lock();
  std::vector<HTTP_REQ_CONTEXT*> done;
  for (HTTP_REQ_CONTEXT** link = &AsyncRequestList; *link;) {
    // An HTTP worker may be storing the status meanwhile.
    if (__atomic_load_n(&(*link)->status, __ATOMIC_ACQUIRE) == kAsyncStatusComplete) {
      HTTP_REQ_CONTEXT* c = *link;
      *link = c->next;
      c->next = nullptr;
      done.push_back(c);
    } else {
      link = &(*link)->next;
    }
  }
  HttpMutex_Unlock();
  // Oldest first: posted events are appended, requests linked at the head.
  for (HTTP_REQ_CONTEXT* c : done) {
    AsyncEvent e;
    int32_t map = -1;
    if (c->completion) e.kind = c->completion(c, c->userData, &map);
    {
      DsMutexHold ds;
      if (CDS_Map* m = DsMap_Get(map)) {
        for (CDS_Map::Node* n = m->FirstNode(); n; n = m->NextNode(n)) {
          const std::string key = RValue_GetStringOrEmpty(&n->value->key);
          e.keys.push_back(key);
          if (n->value->value.Kind() == KIND_STRING)
            e.texts[key] = RValue_GetStringOrEmpty(&n->value->value);
          else
            e.numbers[key] = n->value->value.val;
        }
      }
    }
    if (e.kind == 62 && e.numbers.count("response_headers")) {
      DsMutexHold ds;
      if (CDS_Map* m = DsMap_Get(int32_t(e.numbers["response_headers"])))
        for (CDS_Map::Node* n = m->FirstNode(); n; n = m->NextNode(n))
          e.headers[RValue_GetStringOrEmpty(&n->value->key)] =
              RValue_GetStringOrEmpty(&n->value->value);
    }
    if (e.kind == 68 && e.numbers.count("buffer")) {
      if (IBuffer* b = Buffer_Get(int32_t(e.numbers["buffer"])))
        e.bufferBytes.assign(reinterpret_cast<const char*>(b->data), size_t(b->size));
    }
    if (map >= 0) DsMap_DestroyIndex(map);
    if (c->cleanup) c->cleanup(c);
    delete c;
    out.push_back(e);
  }
  return out;
}

// The events of one kind and type ("type" of networking events; -1 any).
inline std::vector<AsyncEvent> OfType(const std::vector<AsyncEvent>& all, int type) {
  std::vector<AsyncEvent> out;
  for (const AsyncEvent& e : all)
    if (e.kind == 68 && (type < 0 || e.Num("type") == type)) out.push_back(e);
  return out;
}

// The network module registered with its real hooks; the table, reliable UDP and the
// request list emptied before and after.
struct NetModuleScope {
  NetModuleScope() {
    saved = g_NetSocketHooks;
    g_NetSocketHooks = NetSocketHooks{};
    Net_RegisterModule();
    Network_FreeAll();
    SocketTable_Clear();
    Rely_Reset();
    TakeEvents();
  }
  ~NetModuleScope() {
    Network_FreeAll();
    Rely_Reset();
    TakeEvents();
    g_NetSocketHooks = saved;
  }
  NetModuleScope(const NetModuleScope&) = delete;
  NetModuleScope& operator=(const NetModuleScope&) = delete;
  NetSocketHooks saved;
};

}  // namespace nettest
