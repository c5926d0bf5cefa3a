// The request list, its contexts, posted events and the pump that fires their events.
#include "run/async_events.h"

#include <cstring>

#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/value_convert.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/main_loop.h"
#include "run/pass_standard.h"

HTTP_REQ_CONTEXT* AsyncRequestList = nullptr;
AsyncEventHooks g_AsyncEventHooks = {};

namespace {

constexpr int32_t kFirstAsyncEvent = 60;
constexpr int32_t kProgressEvent = 62;

int32_t g_AsyncNextId = 0;
// The last context of the list, so that appending does not walk it; null when not known
// (the list empty, or its last context deleted while still linked), and then found again.
HTTP_REQ_CONTEXT* g_AsyncTail = nullptr;
// Counts the changes to the list that can move a context's predecessor (a context linked
// at the head, unlinked or deleted), so that the pump knows when the one it kept is stale.
uint64_t g_AsyncListChanges = 0;
// Numbers the pump's runs; a context handled in the current run carries its number.
uint32_t g_PumpRun = 0;

Mutex& HttpMutex() {
  static Mutex* mutex = new Mutex("HttpMutex");
  return *mutex;
}

// A field an HTTP worker stores while the pump reads it (status, counts): both sides use
// atomic accesses, since the worker never takes "HttpMutex" (a request deleted at
// shutdown waits for its worker while the list is held).
int32_t AsyncLoad(const int32_t& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

class HttpMutexHold {
 public:
  HttpMutexHold() { HttpMutex_Lock(); }
  ~HttpMutexHold() { HttpMutex_Unlock(); }
  HttpMutexHold(const HttpMutexHold&) = delete;
  HttpMutexHold& operator=(const HttpMutexHold&) = delete;
};

// What a posted event carries as its user data.
struct PostedEvent {
  int32_t map;
  int32_t kind;
  int32_t buffer;  // -1: none
};

int32_t PostedCompletion(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapIndex) {
  auto* posted = static_cast<PostedEvent*>(userData);
  *mapIndex = posted->map;
  return posted->kind;
}

void PostedCleanup(HTTP_REQ_CONTEXT* context) {
  auto* posted = static_cast<PostedEvent*>(context->userData);
  if (!posted) return;
  DsMap_DestroyIndex(posted->map);
  if (posted->buffer >= 0) Buffer_Free(posted->buffer);
  delete posted;
  context->userData = nullptr;
}

HTTP_REQ_CONTEXT* Post(int32_t map, int32_t buffer, int32_t kind) {
  auto* posted = new PostedEvent{map, kind, buffer};
  auto* context = new HTTP_REQ_CONTEXT(nullptr, 0, PostedCompletion, PostedCleanup, posted, true);
  context->status = kAsyncStatusComplete;
  return context;
}

// Destroys a result map after its event and forgets it as async_load.
void DropResultMap(int32_t map) {
  if (map >= 0) DsMap_DestroyIndex(map);
  AsyncLoadMap = -1;
}

// The last context of the list (null when it is empty), from the kept tail when it is
// still the last one.
HTTP_REQ_CONTEXT* Tail() {
  if (!AsyncRequestList) {
    g_AsyncTail = nullptr;
    return nullptr;
  }
  HTTP_REQ_CONTEXT* last = g_AsyncTail ? g_AsyncTail : AsyncRequestList;
  while (last->next) last = last->next;
  g_AsyncTail = last;
  return last;
}

// Unlinks a context whose predecessor is known (null: it is the head).
void UnlinkAfter(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* context) {
  (previous ? previous->next : AsyncRequestList) = context->next;
  if (g_AsyncTail == context) g_AsyncTail = previous;
  context->next = nullptr;
  ++g_AsyncListChanges;
}

// Finds a context's predecessor (null for the head); false when it is not on the list.
bool FindPrevious(HTTP_REQ_CONTEXT* context, HTTP_REQ_CONTEXT** previous) {
  *previous = nullptr;
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; *previous = c, c = c->next)
    if (c == context) return true;
  return false;
}

void Progress(HTTP_REQ_CONTEXT* context) {
  AsyncLoadMap = -1;
  if (!context->completion) return;
  Async_MakeHttpResultMap(context, context->userData, &AsyncLoadMap);
  Async_FireEvent(kProgressEvent);
  DropResultMap(AsyncLoadMap);
}

void Complete(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* context) {
  UnlinkAfter(previous, context);
  AsyncLoadMap = -1;
  if (context->completion) {
    const int32_t kind = context->completion(context, context->userData, &AsyncLoadMap);
    if (kind >= kFirstAsyncEvent) Async_FireEvent(kind);
    DropResultMap(AsyncLoadMap);
  }
  if (context->cleanup) context->cleanup(context);
  delete context;
}

void ResetAsyncLoad() {
  AsyncLoadMap = -1;
}

}  // namespace

void HttpMutex_Lock() {
  HttpMutex().Lock();
}
void HttpMutex_Unlock() {
  HttpMutex().Unlock();
}

int32_t Async_TakeRequestId() {
  HttpMutexHold http;
  return g_AsyncNextId++;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestName, int32_t size,
                                   AsyncCompletion onComplete, AsyncCleanup onCleanup, void* data,
                                   bool append) {
  HttpMutexHold http;
  DsMutexHold ds;
  if (size > 0) {
    buffer = static_cast<uint8_t*>(KV_ALLOC(uint32_t(size)));
    std::memset(buffer, 0xFF, size_t(size));
  }
  bufferSize = size > 0 ? size : 0;
  userData = data;
  completion = onComplete;
  cleanup = onCleanup;
  if (HTTP_REQ_CONTEXT* last = append ? Tail() : nullptr) {
    last->next = this;
    g_AsyncTail = this;
  } else {
    next = AsyncRequestList;
    AsyncRequestList = this;
    if (!next) g_AsyncTail = this;
    ++g_AsyncListChanges;
  }
  name = VXStrDup(requestName);
  id = g_AsyncNextId++;
  mapIndex = DsMap_Create();
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  HttpMutexHold http;
  // A producer may have unlinked its own context without Async_Unlink.
  if (g_AsyncTail == this) g_AsyncTail = nullptr;
  ++g_AsyncListChanges;
  KV_FREE(buffer);
  buffer = nullptr;
  VXFree(name);
  name = nullptr;
  if (mapIndex >= 0) {
    DsMutexHold ds;
    DsMap_DestroyIndex(mapIndex);
    mapIndex = -1;
  }
}

HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMap(int32_t mapIndex, int32_t eventKind) {
  return Post(mapIndex, -1, eventKind);
}

HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMapAndBuffer(int32_t mapIndex, int32_t bufferIndex,
                                                     int32_t eventKind) {
  return Post(mapIndex, bufferIndex, eventKind);
}

int32_t Async_MakeHttpResultMap(HTTP_REQ_CONTEXT* context, void*, int32_t* mapIndex) {
  const DsMapPair pairs[5] = {
      {"id", double(context->id), nullptr},
      {"status", 1, nullptr},
      {"url", 0, context->name ? context->name : ""},
      {"contentLength", double(AsyncLoad(context->contentLength)), nullptr},
      {"sizeDownloaded", double(AsyncLoad(context->sizeDownloaded)), nullptr},
  };
  *mapIndex = DsMap_CreateFromPairs(5, pairs);
  return kProgressEvent;
}

void Async_FireEvent(int32_t kind) {
  const bool fired = (kind >= 60 && kind <= 64) || (kind >= 66 && kind <= 75);
  if (!fired) return;
  Call(g_AsyncEventHooks.SequencesPerformEvent, kEvOther, kind);
  // Straight to PerformEvent: asynchronous events run even while a room change is pending.
  Pass_ForEachListedInstance(kEvOther, kind, Pass_TakeSerial(), [&](CInstance* i) {
    PerformEvent(i, i, i->object_index, kEvOther, kind);
  });
}

void Async_ProcessRequests() {
  Call(g_AsyncEventHooks.PushTick);
  Call(g_AsyncEventHooks.ProcessCallbackQueue);
  Call(g_AsyncEventHooks.HttpPollThreads);

  HttpMutexHold http;
  DsMutexHold ds;
  if (!AsyncRequestList) return;
  const uint32_t run = ++g_PumpRun;
  // After a completed context the walk starts again from the head, since its events may
  // have changed the list; the run mark keeps every context to one visit per run. The
  // predecessor is kept for the unlinking, and looked for again when the list has
  // changed under an event.
  uint64_t seen = g_AsyncListChanges;
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* context = AsyncRequestList;
  while (context) {
    HTTP_REQ_CONTEXT* following = context->next;
    if (context->active && context->visitedRun != run) {
      context->visitedRun = run;
      if (context->perFrame) context->perFrame(context);
      const int32_t status = AsyncLoad(context->status);
      if (status == kAsyncStatusInProgress) {
        Progress(context);
      } else if (status == kAsyncStatusComplete) {
        // One taken off the list meanwhile is its taker's to delete.
        if (g_AsyncListChanges == seen || FindPrevious(context, &previous))
          Complete(previous, context);
        seen = g_AsyncListChanges;
        previous = nullptr;
        context = AsyncRequestList;
        continue;
      }
      if (g_AsyncListChanges != seen) {
        seen = g_AsyncListChanges;
        previous = nullptr;
        context = AsyncRequestList;
        continue;
      }
    }
    previous = context;
    context = following;
  }
}

void Async_Unlink(HTTP_REQ_CONTEXT* context) {
  HttpMutexHold http;
  HTTP_REQ_CONTEXT* previous = nullptr;
  if (FindPrevious(context, &previous)) UnlinkAfter(previous, context);
}

void Async_RegisterHooks() {
  Ds_ResetAsyncMapHook = ResetAsyncLoad;
  Async_ConnectBufferRequests();
}

void Async_FreeAll() {
  HttpMutexHold http;
  DsMutexHold ds;
  while (HTTP_REQ_CONTEXT* context = AsyncRequestList) {
    UnlinkAfter(nullptr, context);
    if (context->cleanup) context->cleanup(context);
    delete context;
  }
  AsyncLoadMap = -1;
}
