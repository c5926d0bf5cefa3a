// The asynchronous-event pump. Work that ends outside the frame (an HTTP transfer, a
// dialog answer, an asynchronous buffer save or load, a device or network notice) is an
// HTTP_REQ_CONTEXT on one request list; producers create and update contexts, and the
// pump, run by the frame step on the main thread, fires their "other" events 60 and up
// with a map of results that scripts read through async_load, then deletes them.
//
// Locks: "HttpMutex" guards the list, every context's fields and the id counter; the
// pump takes "HttpMutex" and then DsMutex and holds both while events run. Anything
// that takes both takes them in that order.
#pragma once
#include <cstdint>

class HTTP_REQ_CONTEXT;

// Stores the index of the result map through mapIndex and answers the other-event number
// to fire (below 60: nothing is fired, the map is still destroyed).
using AsyncCompletion = int32_t (*)(HTTP_REQ_CONTEXT* context, void* userData, int32_t* mapIndex);
using AsyncCleanup = void (*)(HTTP_REQ_CONTEXT* context);
using AsyncFrameStep = void (*)(HTTP_REQ_CONTEXT* context);

// Context statuses the pump acts on; producers may use other values, which it ignores.
constexpr int32_t kAsyncStatusCreated = 1;
constexpr int32_t kAsyncStatusInProgress = 3;  // a progress event 62 every frame
constexpr int32_t kAsyncStatusComplete = 7;

class HTTP_REQ_CONTEXT {
 public:
  // Under "HttpMutex", then DsMutex: a buffer of bufferSize bytes (filled with 0xFF)
  // when the size is positive, a copy of the name, the next id, a new map; linked at
  // the end of the list when append is set and the list is not empty, else at its head.
  HTTP_REQ_CONTEXT(const char* name, int32_t bufferSize, AsyncCompletion completion,
                   AsyncCleanup cleanup, void* userData, bool append);
  // Under "HttpMutex": frees the buffer and the name and destroys the context's map.
  // It does not unlink the context: the pump (or the producer that removes it) does.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  uint8_t* buffer = nullptr;  // owned, null when none
  void* userData = nullptr;
  char* name = nullptr;  // owned copy, may be null
  AsyncCompletion completion = nullptr;
  AsyncCleanup cleanup = nullptr;
  AsyncFrameStep perFrame = nullptr;  // set by producers
  int32_t active = 1;                 // inactive contexts are skipped
  int32_t status = kAsyncStatusCreated;
  int32_t id = 0;
  int32_t httpStatus = 200;
  int32_t mapIndex = -1;
  int32_t reserved = 0;
  int32_t bufferSize = 0;
  int32_t sizeDownloaded = 0;
  int32_t contentLength = -1;
  // The pump's visit mark: the run of the pump that last handled the context.
  uint32_t visitedRun = 0;
};

// The head of the request list (guarded by "HttpMutex").
extern HTTP_REQ_CONTEXT* AsyncRequestList;
void HttpMutex_Lock();
void HttpMutex_Unlock();
// Unlinks a context from the list (left alone when it is not on it), under "HttpMutex";
// the producer that takes its context off the list deletes it.
void Async_Unlink(HTTP_REQ_CONTEXT* context);
// Takes the id the next request would receive, under "HttpMutex": a request made through
// a service outside this list (cloud saving) keeps an id no other request shares.
int32_t Async_TakeRequestId();

// Posts a ready event: a context with status 7 at the end of the list whose completion
// answers the map and the kind; the map (and the buffer, when its index is 0 or more)
// is destroyed after the event has run.
HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMap(int32_t mapIndex, int32_t eventKind);
HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMapAndBuffer(int32_t mapIndex, int32_t bufferIndex,
                                                     int32_t eventKind);

// The frame-step stage: runs the per-frame steps of the producers, then fires a progress
// event for every context in progress and the completion event of every complete one,
// deleting those. Each context is handled at most once per run.
void Async_ProcessRequests();
// Fires one asynchronous event (kinds 60 to 64 and 66 to 75; others do nothing) on the
// sequences, then on every listed instance that existed when the pass began.
void Async_FireEvent(int32_t kind);
// The progress map of a context in progress: "id", "status" 1, "url", "contentLength",
// "sizeDownloaded". Answers 62.
int32_t Async_MakeHttpResultMap(HTTP_REQ_CONTEXT* context, void* userData, int32_t* mapIndex);

// Services of later subsystems the pump calls; each is registered by its subsystem at
// start-up and skipped while null.
struct AsyncEventHooks {
  void (*PushTick)();              // push notifications (empty on this platform)
  void (*ProcessCallbackQueue)();  // the platform layer's callback queue
  void (*HttpPollThreads)();       // finished HTTP threads mark their contexts complete
  void (*SequencesPerformEvent)(int32_t type, int32_t number);  // sequences' handlers
};
extern AsyncEventHooks g_AsyncEventHooks;

// Connects the buffers module's asynchronous save and load requests to the list (and
// takes over the requests it queued meanwhile) and the data structures' reset of
// async_load. Called once at start-up.
void Async_RegisterHooks();
// The buffers module's requests as contexts (part of Async_RegisterHooks).
void Async_ConnectBufferRequests();
// Deletes every context on the list (shutdown and tests), running clean-ups.
void Async_FreeAll();
