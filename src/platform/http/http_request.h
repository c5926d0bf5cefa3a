// HTTP and HTTPS requests over libcurl, one worker thread per running request and at
// most eight at a time; the others wait in the asynchronous request list. Workers are
// kept once made, with their libcurl handles, and take one request after another; each
// request has an easy handle of its own, and the connections stay open between them.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "run/async_events.h"

struct HttpWorker;

// Statuses of a request besides the pump's own (1 created, 3 body, 7 finished).
enum : int32_t {
  kHttpStatusOpened = 5,
  kHttpStatusPostOpened = 6,
  kHttpStatusWaitingPost = 8,
  kHttpStatusWaitingGet = 9,
  kHttpStatusWaitingRequest = 10,
};

constexpr int32_t kHttpMaxThreads = 8;
// A body beyond this (256 MiB; tests lower it) ends the request with an error, and what
// came of it is dropped.
extern int64_t g_HttpBodyLimit;
// Once a request has gone out, a response from which nothing arrives for this long (30
// seconds; tests lower it) ends the request with an error, whatever came before.
extern int32_t g_HttpReceiveTimeoutMs;

enum class HttpKind { Get, Post, Request };

class HttpRequest : public HTTP_REQ_CONTEXT {
 public:
  HttpRequest(const char* url, HttpKind kind, AsyncCompletion completion, AsyncCleanup cleanup,
              void* userData);
  ~HttpRequest() override;

  HttpKind kind;
  std::string method;      // method requests
  std::string headerText;  // method requests: "Key: value\r\n" lines
  std::vector<uint8_t> body;
  // Written by the worker; read by the main thread once the worker has ended.
  std::string errorText;
  HttpWorker* worker = nullptr;  // while it runs
};

// Set by every HTTP built-in and by sprites loaded from a URL: enables "HttpError:" lines.
extern std::atomic<bool> g_HttpUsed;

// True once libcurl is set up (the first call sets it up); without it no request is made.
bool Http_Available();
// Make a request and start or queue it; the request's id. When none can be made, an id
// is still taken (no event comes for it).
int32_t Http_Get(const char* url, int32_t unused, AsyncCompletion completion, AsyncCleanup cleanup,
                 void* userData);
int32_t Http_Post(const char* url, const char* body, AsyncCompletion completion,
                  AsyncCleanup cleanup, void* userData);
// bodyLength -1: the body's text length.
int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     AsyncCompletion completion, AsyncCleanup cleanup, void* userData,
                     int32_t bodyLength);
// Reaps finished workers (status 7) and gives free threads to waiting requests.
void Http_PollThreads();
// Fills the request's response map from raw header lines; the first of repeated keys wins.
void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text, size_t length);
// Running workers (tests).
int32_t Http_RunningCount();
