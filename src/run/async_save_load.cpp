// Asynchronous buffer saves and loads travel on the request list: each request of the
// buffers module rides in a context whose per-frame step carries the request out and
// whose completion builds the request's save/load event map.
#include "data/buffer_async.h"
#include "run/async_events.h"

namespace {

ASYNC_SAVE_LOAD_REQ_CONTEXT* RequestOf(HTTP_REQ_CONTEXT* context) {
  return static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context->userData);
}

void StepRequest(HTTP_REQ_CONTEXT* context) {
  ASYNC_SAVE_LOAD_REQ_CONTEXT* request = RequestOf(context);
  AsyncGroup_Process(request);
  if (request->status == kAsyncStatusComplete) context->status = kAsyncStatusComplete;
}

int32_t CompleteRequest(HTTP_REQ_CONTEXT* context, void* userData, int32_t* mapIndex) {
  return AsyncGroup_MakeEventMap(RequestOf(context), userData, mapIndex);
}

void DeleteRequest(HTTP_REQ_CONTEXT* context) {
  delete RequestOf(context);
  context->userData = nullptr;
}

// The request goes to the head of the list, as every save/load request does; its id is
// the context's.
HTTP_REQ_CONTEXT* Enlist(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  auto* context = new HTTP_REQ_CONTEXT(nullptr, 0, CompleteRequest, DeleteRequest, request, false);
  context->perFrame = StepRequest;
  return context;
}

int32_t Submit(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  HTTP_REQ_CONTEXT* context = Enlist(request);
  request->id = context->id;
  return context->id;
}

}  // namespace

void Async_ConnectBufferRequests() {
  AsyncGroup_SubmitHook = Submit;
  // Requests made before the list was connected keep the ids they were given.
  while (ASYNC_SAVE_LOAD_REQ_CONTEXT* request = AsyncGroup_TakeQueued()) Enlist(request);
}
