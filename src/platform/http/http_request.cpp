// HTTP requests over libcurl: the request records, their worker threads and the limit
// of eight, the reaping on the main thread, the response headers and body, and errors.
#include "platform/http/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "data/ds_async.h"
#include "data/ds_common.h"

std::atomic<bool> g_HttpUsed{false};
int64_t g_HttpBodyLimit = int64_t(256) << 20;
int32_t g_HttpReceiveTimeoutMs = 30000;

// What the worker learns while a transfer runs; kept with the worker and made ready
// again for each request.
struct HttpTransfer {
  HttpRequest* request = nullptr;
  // The header lines of the latest response and the body, kept from request to request
  // so that their room is made once; read by the pump when it reaps the request.
  std::string headers;
  size_t headersLength = 0;  // of the final response, once its body has begun
  std::vector<uint8_t> body;
  int32_t lastStatus = 0;
  bool headersDone = false;
  bool bodyStarted = false;
  bool tooLarge = false;
  bool silent = false;   // nothing came for the receive timeout
  bool stopped = false;  // the request was deleted (shutdown) while it ran
  // Once a request has gone out on a connection, the time of the last byte that came or
  // went (microseconds of the steady clock); 0 before.
  int64_t lastActivity = 0;
  CURL* curl = nullptr;
  bool inMulti = false;              // the easy handle is on the worker's multi handle
  curl_slist* headerList = nullptr;  // made for the request, when not the GET list
};

// A worker thread, kept once made and given one request after another: a request that
// starts does not wait for a thread to be made. It keeps its libcurl handles too, except
// the easy handle, which serves one request: the next one's is made, with every option
// that is the same for all requests, as soon as a request ends. Made on the main thread,
// never freed (the process may end while one waits for work).
struct HttpWorker {
  CThread* thread = nullptr;
  // The handles, made with the worker (the easy handle again after each request) and,
  // when libcurl could not make them (its requests then fail), tried again by the worker
  // before its next request. The multi handle is the worker's wait while a transfer
  // runs, which the main thread wakes to stop a deleted request.
  CURL* curl = nullptr;
  std::atomic<CURLM*> multi{nullptr};
  CURLU* url = nullptr;
  curl_slist* getHeaders = nullptr;  // the header list of every GET: the same each time
  char errorBuffer[CURL_ERROR_SIZE] = {};
  HttpTransfer transfer;
  std::mutex lock;
  std::condition_variable given;  // a request given to the worker waiting for one
  std::condition_variable ended;  // a request's transfer over
  // The request running on it: set by the main thread, cleared by the worker (both
  // under lock) once its transfer is over and everything it writes written.
  std::atomic<HttpRequest*> job{nullptr};
  // Set with job cleared; taken back by the main thread when it reaps the request.
  std::atomic<bool> finished{false};
  std::atomic<bool> stop{false};  // the running request was deleted
};

namespace {

struct HttpRunning {
  HttpWorker* worker;
  HttpRequest* request = nullptr;
};

// All used on the main thread only.
std::vector<HttpRunning> g_httpRunning;
std::vector<HttpWorker*> g_httpIdleWorkers;
std::deque<HttpRequest*> g_httpWaiting;  // oldest first

bool HttpGlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ok) DebugConsole->Output("InternetOpen: %s\n", curl_easy_strerror(CURLE_FAILED_INIT));
  });
  return ok;
}

// Connections, name lookups and TLS sessions are shared by every request, so one request
// after another to the same server goes over the connection the last one left open.
std::mutex g_httpShareLocks[CURL_LOCK_DATA_LAST];

void HttpShareLock(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_httpShareLocks[data].lock();
}

void HttpShareUnlock(CURL*, curl_lock_data data, void*) {
  g_httpShareLocks[data].unlock();
}

// Made with libcurl's set-up and kept for the process, like the library itself.
CURLSH* HttpShare() {
  static CURLSH* share = [] {
    CURLSH* h = curl_share_init();
    if (!h) return h;
    curl_share_setopt(h, CURLSHOPT_LOCKFUNC, HttpShareLock);
    curl_share_setopt(h, CURLSHOPT_UNLOCKFUNC, HttpShareUnlock);
    for (curl_lock_data d :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
      curl_share_setopt(h, CURLSHOPT_SHARE, d);
    return h;
  }();
  return share;
}

void HttpStore(int32_t& field, int32_t value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

int64_t HttpNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void HttpFinishHeaders(HttpTransfer& t) {
  if (t.headersDone) return;
  t.headersDone = true;
  HttpStore(t.request->httpStatus, t.lastStatus);
  t.headersLength = t.headers.size();
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0)
    HttpStore(t.request->contentLength, int32_t(std::min<curl_off_t>(length, INT32_MAX)));
  HttpStore(t.request->status, kAsyncStatusInProgress);
}

size_t HttpOnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<HttpTransfer*>(user);
  const size_t n = size * count;
  if (!t.request) return 0;  // the request handed back: nothing more is taken
  t.lastActivity = HttpNow();
  // Each response of a redirect chain starts again with its status line.
  if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    t.headers.clear();
    const char* space = static_cast<const char*>(std::memchr(data, ' ', n));
    t.lastStatus = space ? int32_t(std::strtol(space + 1, nullptr, 10)) : 0;
  }
  t.headers.append(data, n);
  return n;
}

size_t HttpOnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<HttpTransfer*>(user);
  const size_t n = size * count;
  if (!t.request) return 0;  // the request handed back: nothing more is taken
  t.lastActivity = HttpNow();
  HttpFinishHeaders(t);
  t.bodyStarted = true;
  std::vector<uint8_t>& got = t.body;
  // The body grows as it arrives, whatever length the headers announced.
  if (int64_t(got.size()) + int64_t(n) > g_HttpBodyLimit) {
    t.tooLarge = true;
    return 0;
  }
  if (got.size() + n > got.capacity())
    got.reserve(std::max(got.size() + n, got.capacity() + got.capacity() / 2));
  got.insert(got.end(), data, data + n);
  HttpStore(t.request->sizeDownloaded, int32_t(got.size()));
  return n;
}

// Called on every connection made or reused, as the request is about to go out: from
// here on the receive timeout counts.
int HttpOnRequestReady(void* user, char*, char*, int, int) {
  static_cast<HttpTransfer*>(user)->lastActivity = HttpNow();
  return CURL_PREREQFUNC_OK;
}

const char* HttpErrorLabel(CURLcode code, const HttpTransfer& t) {
  if (t.tooLarge || t.bodyStarted) return "InternetReadFile";
  if (t.silent) return t.lastStatus ? "InternetReadFile" : "HttpSendRequest";
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return "InternetConnect";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return t.lastStatus ? "HttpSendRequest" : "InternetConnect";
    case CURLE_OPERATION_TIMEDOUT:
      return t.lastStatus ? "InternetReadFile" : "InternetConnect";
    default:
      return "HttpSendRequest";
  }
}

// Whether the header lines name the header (lower-case name), in any letter case.
bool HttpHasHeader(const std::string& text, const char* name) {
  std::string lower(text);
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  const std::string key = std::string(name) + ":";
  for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1))
    if (at == 0 || lower[at - 1] == '\n') return true;
  return false;
}

// Runs the transfer on the worker's multi handle, waiting at most until the receive
// timeout is due: a request deleted meanwhile (its worker asked to stop and the wait
// woken) or a peer silent for the receive timeout ends it at once. The easy handle is
// left on the multi handle (HttpEndTransfer takes it off).
CURLcode HttpPerform(HttpWorker& worker, HttpTransfer& t) {
  CURLM* multi = worker.multi.load(std::memory_order_relaxed);
  if (curl_multi_add_handle(multi, t.curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  t.inMulti = true;
  CURLcode result = CURLE_OK;
  curl_off_t sent = 0;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    bool done = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (worker.stop.load(std::memory_order_acquire)) {
      t.stopped = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Bytes of the body going out count as activity too.
    curl_off_t sentNow = 0;
    if (curl_easy_getinfo(t.curl, CURLINFO_SIZE_UPLOAD_T, &sentNow) == CURLE_OK &&
        sentNow != sent) {
      sent = sentNow;
      t.lastActivity = HttpNow();
    }
    int wait = 1000;
    if (t.lastActivity != 0) {
      const int64_t due = t.lastActivity + int64_t(g_HttpReceiveTimeoutMs) * 1000 - HttpNow();
      if (due <= 0) {
        t.silent = true;
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      wait = int(std::min<int64_t>(wait, (due + 999) / 1000));
    }
    curl_multi_poll(multi, nullptr, 0, wait, nullptr);
  }
  return result;
}

// An easy handle with the options every request shares; null when libcurl could not
// make one.
CURL* HttpNewEasy(HttpWorker& w) {
  CURL* c = curl_easy_init();
  if (!c) return nullptr;
  HttpTransfer* t = &w.transfer;
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (CURLSH* share = HttpShare()) curl_easy_setopt(c, CURLOPT_SHARE, share);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Kelvane HTTP");
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, w.errorBuffer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HttpOnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, HttpOnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, HttpOnRequestReady);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, t);
  return c;
}

// What is left of a transfer once its request has been handed back, done after it so
// that the pump need not wait. The easy handle goes with its transfer and the next
// request gets a new one: libcurl's record of a transfer's headers outlives the headers
// on a handle used again, and a folded line in the next answer would be joined to one
// already freed. The connections stay open for the next request in the share.
void HttpEndTransfer(HttpWorker& worker) {
  HttpTransfer& t = worker.transfer;
  // A transfer stopped before its end closes its connection as it is removed.
  if (t.inMulti) curl_multi_remove_handle(worker.multi.load(std::memory_order_relaxed), t.curl);
  t.inMulti = false;
  if (t.curl) {
    curl_easy_cleanup(t.curl);
    worker.curl = t.curl = HttpNewEasy(worker);
  }
  // Emptied: a URL set on a handle that holds one is read relative to it.
  if (worker.url) curl_url_set(worker.url, CURLUPART_URL, nullptr, 0);
  curl_slist_free_all(t.headerList);
  t.headerList = nullptr;
}

// The worker's handles; false when libcurl could not make them (whatever was made is
// freed, and the worker keeps none).
bool HttpMakeHandles(HttpWorker& w) {
  CURL* c = HttpNewEasy(w);
  CURLM* multi = curl_multi_init();
  CURLU* url = curl_url();
  curl_slist* getHeaders = curl_slist_append(nullptr, "Expect:");
  if (!c || !multi || !url || !getHeaders) {
    curl_easy_cleanup(c);
    curl_multi_cleanup(multi);
    curl_url_cleanup(url);
    curl_slist_free_all(getHeaders);
    return false;
  }
  w.curl = w.transfer.curl = c;
  w.url = url;
  w.getHeaders = getHeaders;
  // Published last: the main thread may read it from now on.
  w.multi.store(multi, std::memory_order_release);
  return true;
}

// Runs one request on its worker; 0, or -1 when it failed.
int32_t HttpRun(HttpWorker& worker, HttpRequest* r) {
  HttpTransfer& t = worker.transfer;
  t.request = r;
  t.headers.clear();
  t.headersLength = 0;
  t.body.clear();
  t.lastStatus = 0;
  t.headersDone = t.bodyStarted = t.tooLarge = t.silent = t.stopped = false;
  t.lastActivity = 0;
  // A worker whose handles could not be made tries again; one whose last easy handle
  // could not be replaced makes that one.
  if (!worker.multi.load(std::memory_order_relaxed))
    HttpMakeHandles(worker);
  else if (!worker.curl)
    worker.curl = t.curl = HttpNewEasy(worker);
  CURL* c = worker.curl;
  CURLU* url = worker.url;
  char* errorBuffer = worker.errorBuffer;
  errorBuffer[0] = 0;
  curl_slist* headers = nullptr;  // made for this request, when not the GET list
  CURLcode result = CURLE_FAILED_INIT;
  if (c) {
    if (curl_url_set(url, CURLUPART_URL, r->name ? r->name : "", 0) != CURLUE_OK) {
      result = CURLE_URL_MALFORMAT;
    } else {
      // Port 443 is spoken to securely even when the URL says plain HTTP.
      char* scheme = nullptr;
      if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
          std::strcmp(scheme, "http") == 0) {
        char* port = nullptr;
        if (curl_url_get(url, CURLUPART_PORT, &port, 0) == CURLUE_OK &&
            std::strcmp(port, "443") == 0)
          curl_url_set(url, CURLUPART_SCHEME, "https", 0);
        curl_free(port);
      }
      curl_free(scheme);
      curl_easy_setopt(c, CURLOPT_CURLU, url);
      int32_t opened = kHttpStatusOpened;
      bool sendBody = false;
      if (r->kind == HttpKind::Post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        headers = curl_slist_append(headers, "Accept: */*");
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        sendBody = true;
      } else if (r->kind == HttpKind::Request) {
        if (r->method == "POST")
          opened = kHttpStatusPostOpened;
        else if (r->method != "GET")
          opened = kAsyncStatusCreated;
        if (r->method == "HEAD")
          curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        else if (r->method != "GET")
          curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r->method.c_str());
        if (opened != kHttpStatusOpened) headers = curl_slist_append(headers, "Accept: */*");
        size_t from = 0;
        while (from < r->headerText.size()) {
          size_t end = r->headerText.find("\r\n", from);
          if (end == std::string::npos) end = r->headerText.size();
          if (end > from)
            headers = curl_slist_append(headers, r->headerText.substr(from, end - from).c_str());
          from = end + 2;
        }
        sendBody = !r->body.empty();
        // Only the script's headers describe its body: libcurl's own defaults are removed.
        if (sendBody && !HttpHasHeader(r->headerText, "content-type"))
          headers = curl_slist_append(headers, "Content-Type:");
      }
      if (headers) headers = curl_slist_append(headers, "Expect:");
      if (sendBody) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, r->body.empty() ? "" : (const char*)r->body.data());
      }
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers ? headers : worker.getHeaders);
      HttpStore(r->status, opened);
      result = HttpPerform(worker, t);
      // The handle keeps nothing of the request, which may be deleted once handed back.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    }
  }
  if (result == CURLE_OK) {
    HttpFinishHeaders(t);
  } else {
    if (!t.headersDone) HttpStore(r->httpStatus, t.lastStatus);
    char silence[64];
    snprintf(silence, sizeof(silence), "nothing received for %d ms", g_HttpReceiveTimeoutMs);
    const char* message = t.tooLarge       ? "body too large"
                          : t.silent       ? silence
                          : t.stopped      ? "stopped"
                          : errorBuffer[0] ? errorBuffer
                                           : curl_easy_strerror(result);
    char text[512];
    snprintf(text, sizeof(text), "%s: %s\n", HttpErrorLabel(result, t), message);
    r->errorText = text;
    // A body cut short by the limit is no answer at all.
    if (t.tooLarge) {
      t.body.clear();
      HttpStore(r->sizeDownloaded, 0);
    }
  }
  t.headerList = headers;
  t.request = nullptr;
  return result == CURLE_OK ? 0 : -1;
}

// A worker that has just finished watches for its next request for this long before it
// sleeps, so that requests made one after another (a game's queue of downloads, each
// made as the last one's event comes) start without waking a sleeping thread. Kept
// short: on a busy machine a thread that spins longer loses its processor to others.
constexpr int64_t kHttpWorkerWatchMicroseconds = 10;

void HttpCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The next request given to the worker.
HttpRequest* HttpAwaitJob(HttpWorker& w) {
  HttpRequest* r = w.job.load(std::memory_order_acquire);
  if (!r) {
    const int64_t until = HttpNow() + kHttpWorkerWatchMicroseconds;
    do {
      for (int i = 0; i < 64 && !(r = w.job.load(std::memory_order_acquire)); ++i) HttpCpuRelax();
    } while (!r && HttpNow() < until);
  }
  if (!r) {
    std::unique_lock<std::mutex> lock(w.lock);
    w.given.wait(lock, [&] { return (r = w.job.load(std::memory_order_acquire)) != nullptr; });
  }
  return r;
}

// A worker's life: each request given to it is run, then marked finished for the pump.
int32_t HttpWorkerLoop(CThread* thread) {
  auto* w = static_cast<HttpWorker*>(thread->argument);
  for (;;) {
    HttpRun(*w, HttpAwaitJob(*w));
    {
      std::lock_guard<std::mutex> lock(w->lock);
      w->job.store(nullptr, std::memory_order_relaxed);
      w->finished.store(true, std::memory_order_release);
    }
    w->ended.notify_all();
    HttpEndTransfer(*w);
  }
}

// An idle worker, or a new one while fewer than eight exist; null when none can be made
// (the error logged).
HttpWorker* HttpTakeWorker() {
  if (!g_httpIdleWorkers.empty()) {
    HttpWorker* w = g_httpIdleWorkers.back();
    g_httpIdleWorkers.pop_back();
    return w;
  }
  auto* w = new HttpWorker;
  HttpMakeHandles(*w);
  w->thread = new CThread;
  if (!w->thread->Start(HttpWorkerLoop, w, nullptr, -1)) {
    DebugConsole->Output("Create Http Thread: %s\n", strerror(int(w->thread->lastError)));
    delete w->thread;
    curl_easy_cleanup(w->curl);
    curl_multi_cleanup(w->multi.load(std::memory_order_relaxed));
    curl_url_cleanup(w->url);
    curl_slist_free_all(w->getHeaders);
    delete w;
    return nullptr;
  }
  return w;
}

// Starts the request on a worker; false when eight are running. When no thread can be
// made for it, the request is deleted.
bool HttpStartThread(HttpRequest* r) {
  if (int32_t(g_httpRunning.size()) >= kHttpMaxThreads) return false;
  HttpWorker* w = HttpTakeWorker();
  if (!w) {
    Async_Unlink(r);
    delete r;
    return true;
  }
  r->worker = w;
  g_httpRunning.push_back({w, r});
  {
    std::lock_guard<std::mutex> lock(w->lock);
    w->stop.store(false, std::memory_order_relaxed);
    w->finished.store(false, std::memory_order_relaxed);
    w->job.store(r, std::memory_order_release);
  }
  // Without a cost when the worker is still watching for it.
  w->given.notify_one();
  return true;
}

// Takes a finished request off its worker, which waits for the next.
void HttpFreeWorker(size_t entry) {
  HttpWorker* w = g_httpRunning[entry].worker;
  g_httpRunning[entry].request->worker = nullptr;
  g_httpRunning[entry] = g_httpRunning.back();
  g_httpRunning.pop_back();
  g_httpIdleWorkers.push_back(w);
}

// The id is read first: a request whose thread cannot be made is deleted at once.
int32_t HttpStart(HttpRequest* r) {
  const int32_t id = r->id;
  if (HttpStartThread(r)) return id;
  const int32_t waiting = r->kind == HttpKind::Get    ? kHttpStatusWaitingGet
                          : r->kind == HttpKind::Post ? kHttpStatusWaitingPost
                                                      : kHttpStatusWaitingRequest;
  HttpStore(r->status, waiting);
  g_httpWaiting.push_back(r);
  return id;
}

void HttpStartNext() {
  while (!g_httpWaiting.empty() && int32_t(g_httpRunning.size()) < kHttpMaxThreads) {
    HttpRequest* r = g_httpWaiting.front();
    g_httpWaiting.pop_front();
    HttpStore(r->status, kAsyncStatusCreated);
    HttpStartThread(r);
  }
}

}  // namespace

HttpRequest::HttpRequest(const char* url, HttpKind k, AsyncCompletion onComplete,
                         AsyncCleanup onCleanup, void* data)
    // The request buffer is made when the body is handed over, of the body's size: the
    // worker gathers the body as it arrives, and nothing reads the buffer before.
    : HTTP_REQ_CONTEXT(url, 0, onComplete, onCleanup, data, false), kind(k) {}

HttpRequest::~HttpRequest() {
  // A request deleted before it ended (shutdown) stops its transfer and waits for its
  // worker, which lets it go within one turn of its loop.
  if (HttpWorker* w = worker) {
    w->stop.store(true, std::memory_order_release);
    if (CURLM* multi = w->multi.load(std::memory_order_acquire)) curl_multi_wakeup(multi);
    {
      std::unique_lock<std::mutex> lock(w->lock);
      w->ended.wait(lock, [&] { return w->job.load(std::memory_order_acquire) != this; });
    }
    for (size_t i = 0; i < g_httpRunning.size(); ++i) {
      if (g_httpRunning[i].request == this) {
        HttpFreeWorker(i);
        break;
      }
    }
  }
  g_httpWaiting.erase(std::remove(g_httpWaiting.begin(), g_httpWaiting.end(), this),
                      g_httpWaiting.end());
}

bool Http_Available() {
  return HttpGlobalInit();
}

int32_t Http_Get(const char* url, int32_t, AsyncCompletion completion, AsyncCleanup cleanup,
                 void* userData) {
  if (!HttpGlobalInit()) return Async_TakeRequestId();
  return HttpStart(new HttpRequest(url, HttpKind::Get, completion, cleanup, userData));
}

int32_t Http_Post(const char* url, const char* body, AsyncCompletion completion,
                  AsyncCleanup cleanup, void* userData) {
  if (!HttpGlobalInit()) return Async_TakeRequestId();
  auto* r = new HttpRequest(url, HttpKind::Post, completion, cleanup, userData);
  if (body) r->body.assign(body, body + std::strlen(body));
  return HttpStart(r);
}

int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     AsyncCompletion completion, AsyncCleanup cleanup, void* userData,
                     int32_t bodyLength) {
  if (!HttpGlobalInit()) return Async_TakeRequestId();
  auto* r = new HttpRequest(url, HttpKind::Request, completion, cleanup, userData);
  r->method = method ? method : "GET";
  r->headerText = headerText ? headerText : "";
  if (body) {
    const auto* b = static_cast<const uint8_t*>(body);
    const size_t n =
        bodyLength < 0 ? std::strlen(static_cast<const char*>(body)) : size_t(bodyLength);
    r->body.assign(b, b + n);
  }
  return HttpStart(r);
}

void Http_PollThreads() {
  bool reaped = false;
  for (size_t i = 0; i < g_httpRunning.size();) {
    HttpRunning entry = g_httpRunning[i];
    if (!entry.worker->finished.load(std::memory_order_acquire)) {
      ++i;
      continue;
    }
    HttpRequest* r = entry.request;
    // The worker is given no other request before this pass has read what it kept.
    HttpTransfer& t = entry.worker->transfer;
    HttpFreeWorker(i);
    if (!r->errorText.empty() && g_HttpUsed)
      DebugConsole->Output("HttpError:%s\n", r->errorText.c_str());
    // Parsed here rather than on the worker, which so never waits for DsMutex (a
    // request deleted at shutdown waits for its worker while the lists are held).
    Http_ParseResponseHeaders(r, t.headers.data(), t.headersLength);
    HttpMutex_Lock();
    // The body moves into the request buffer, with a zero byte after it.
    KV_FREE(r->buffer);
    r->bufferSize = int32_t(t.body.size()) + 1;
    r->buffer = static_cast<uint8_t*>(KV_ALLOC(uint32_t(r->bufferSize)));
    if (!t.body.empty()) std::memcpy(r->buffer, t.body.data(), t.body.size());
    r->buffer[t.body.size()] = 0;
    HttpStore(r->sizeDownloaded, int32_t(t.body.size()));
    // A body far larger than most gives its room back rather than keep it for the next.
    constexpr size_t kHttpKeptBodyRoom = size_t(1) << 20;
    if (t.body.capacity() > kHttpKeptBodyRoom) std::vector<uint8_t>().swap(t.body);
    HttpStore(r->status, kAsyncStatusComplete);
    HttpMutex_Unlock();
    reaped = true;
  }
  if (reaped || !g_httpWaiting.empty()) HttpStartNext();
}

void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text, size_t length) {
  DsMutexHold ds;
  std::string key, value;  // reused from line to line
  size_t from = 0;
  while (from < length) {
    size_t end = from;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    if (end > from) {
      const std::string_view line(text + from, end - from);
      const size_t colon = line.find(": ");
      if (colon != std::string_view::npos) {
        key.assign(line.substr(0, colon));
        value.assign(line.substr(colon + 2));
        DsMap_AddStringLocked(request->mapIndex, key.c_str(), value.c_str());
      }
    }
    from = end + 1;
  }
}

int32_t Http_RunningCount() {
  return int32_t(g_httpRunning.size());
}
