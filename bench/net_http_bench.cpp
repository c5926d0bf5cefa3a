// GET requests on loopback one at a time, each waited for before the next: through the
// runner's requests (worker, reaping by the frame's pump, completion) against libcurl's
// own easy interface reusing one handle, as the curl program does for a list of URLs;
// both reuse one connection. Both ask the same small keep-alive server in this process,
// and each checks every body it gets; BM_NetHttp_RatioToCurl times them in alternated
// rounds.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_request.h"
#include "run/async_events.h"

namespace {

// A body of 1 KiB, the same for every request.
const std::string& NetHttpBenchBody() {
  static const std::string body = [] {
    std::string b(1024, ' ');
    for (size_t i = 0; i < b.size(); ++i) b[i] = char('a' + i % 26);
    return b;
  }();
  return body;
}

// HTTP/1.1 with keep-alive on loopback; every request is answered with the body. One
// thread serves every connection, so both sides of a comparison are answered by the same
// thread wherever the system has put it.
class NetHttpBenchServer {
 public:
  NetHttpBenchServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        listen(listener_, 64) != 0)
      return;
    socklen_t length = sizeof(a);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    reply_ = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(NetHttpBenchBody().size()) + "\r\n\r\n" + NetHttpBenchBody();
    server_ = std::thread([this] { Serve(); });
  }
  ~NetHttpBenchServer() {
    stopping_ = true;
    if (server_.joinable()) server_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  struct Connection {
    int fd;
    std::string in;
  };
  void Serve() {
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    char chunk[4096];
    while (!stopping_) {
      polled.assign(1, pollfd{listener_, POLLIN, 0});
      for (const Connection& c : connections) polled.push_back(pollfd{c.fd, POLLIN, 0});
      if (poll(polled.data(), polled.size(), 50) <= 0) continue;
      for (size_t i = connections.size(); i-- > 0;) {
        if (!polled[i + 1].revents) continue;
        Connection& c = connections[i];
        const ssize_t n = recv(c.fd, chunk, sizeof(chunk), 0);
        bool open = n > 0;
        if (open) c.in.append(chunk, size_t(n));
        size_t end;
        while (open && (end = c.in.find("\r\n\r\n")) != std::string::npos) {
          c.in.erase(0, end + 4);
          open = send(c.fd, reply_.data(), reply_.size(), MSG_NOSIGNAL) == ssize_t(reply_.size());
        }
        if (!open) {
          close(c.fd);
          connections.erase(connections.begin() + std::ptrdiff_t(i));
        }
      }
      if (polled[0].revents & POLLIN) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) connections.push_back({fd, {}});
      }
    }
    for (const Connection& c : connections) close(c.fd);
  }
  int listener_ = -1;
  int port_ = 0;
  std::string reply_;
  std::atomic<bool> stopping_{false};
  std::thread server_;
};

std::string NetHttpBenchUrl(const NetHttpBenchServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + "/item";
}

// Set by the completion of the runner's request: 1 with the body and status expected,
// -1 with anything else.
int g_netHttpBenchDone = 0;

int32_t NetHttpBenchComplete(HTTP_REQ_CONTEXT* r, void*, int32_t*) {
  const std::string& want = NetHttpBenchBody();
  const bool right = r->httpStatus == 200 && r->sizeDownloaded == int32_t(want.size()) &&
                     r->buffer && std::memcmp(r->buffer, want.data(), want.size()) == 0;
  g_netHttpBenchDone = right ? 1 : -1;
  return 0;  // no event
}

double NetHttpBenchNowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One request through the runner, pumped until it completes as a game's frames pump
// it, here one pass after another without a frame's wait (yielding between them); false
// when it went wrong. `work` gains the time of the calls that did the request's work on
// this thread: making it and the pass that completed it (the passes that found it still
// running are the wait).
bool NetHttpBenchOurs(const std::string& url, double* work = nullptr) {
  // The pump reaps the workers through the slot the network module fills.
  if (!g_AsyncEventHooks.HttpPollThreads) g_AsyncEventHooks.HttpPollThreads = Http_PollThreads;
  g_netHttpBenchDone = 0;
  double t0 = NetHttpBenchNowNs();
  Http_Get(url.c_str(), 0, NetHttpBenchComplete, nullptr, nullptr);
  double spent = NetHttpBenchNowNs() - t0;
  for (;;) {
    t0 = NetHttpBenchNowNs();
    Async_ProcessRequests();
    if (g_netHttpBenchDone != 0) break;
    // Lets a thread that shares this processor (the worker, the server) go on.
    std::this_thread::yield();
  }
  spent += NetHttpBenchNowNs() - t0;
  if (work) *work += spent;
  return g_netHttpBenchDone == 1;
}

size_t NetHttpBenchWrite(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// libcurl's easy interface with one handle for every request.
struct NetHttpBenchCurl {
  explicit NetHttpBenchCurl(const std::string& u) : url(u), curl(curl_easy_init()) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kelvane HTTP");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, NetHttpBenchWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
  }
  ~NetHttpBenchCurl() { curl_easy_cleanup(curl); }
  bool One() {
    got.clear();
    long status = 0;
    return curl_easy_perform(curl) == CURLE_OK &&
           curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200 &&
           got == NetHttpBenchBody();
  }
  std::string url;
  CURL* curl;
  std::string got;
};

void BM_NetHttp_Ours(benchmark::State& state) {
  NetHttpBenchServer server;
  if (server.port() == 0 || !Http_Available()) {
    state.SkipWithError("no loopback server");
    return;
  }
  const std::string url = NetHttpBenchUrl(server);
  for (auto _ : state) {
    if (!NetHttpBenchOurs(url)) {
      state.SkipWithError("a request went wrong");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NetHttp_Curl(benchmark::State& state) {
  NetHttpBenchServer server;
  if (server.port() == 0 || !Http_Available()) {
    state.SkipWithError("no loopback server");
    return;
  }
  NetHttpBenchCurl curl(NetHttpBenchUrl(server));
  for (auto _ : state) {
    if (!curl.One()) {
      state.SkipWithError("a request went wrong");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_NetHttp_Ours)->UseRealTime();
BENCHMARK(BM_NetHttp_Curl)->UseRealTime();

double NetHttpBenchCpuNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double NetHttpBenchMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The goal as one row: every iteration makes 250 requests each way, which goes first
// alternating, after one request each way to open the connections. The counters are
// curl's time over ours (requests a second against curl's; goal at least 0.9) and our CPU
// over curl's for the same requests, medians and the worst of the rounds, and the median
// time of a request each way (ours_us, curl_us). CPU counts
// every thread of the process on both sides (the server's share included), except that
// on ours the pumping thread counts only its calls that did work (see NetHttpBenchOurs):
// curl's caller sleeps while it waits, where this pump polls without a pause where a game
// pumps once a frame.
void BM_NetHttp_RatioToCurl(benchmark::State& state) {
  constexpr int kRequests = 250;
  NetHttpBenchServer server;
  if (server.port() == 0 || !Http_Available()) {
    state.SkipWithError("no loopback server");
    return;
  }
  const std::string url = NetHttpBenchUrl(server);
  NetHttpBenchCurl curl(url);
  if (!NetHttpBenchOurs(url) || !curl.One()) {
    state.SkipWithError("a request went wrong");
    return;
  }
  std::vector<double> rate, cpu, oursUs, curlUs;
  bool oursFirst = true;
  for (auto _ : state) {
    double wall[2] = {}, used[2] = {};  // ours, curl
    for (int half = 0; half < 2; ++half) {
      const int side = (half == 0) == oursFirst ? 0 : 1;
      double work = 0;
      const double p0 = NetHttpBenchCpuNs(CLOCK_PROCESS_CPUTIME_ID);
      const double m0 = NetHttpBenchCpuNs(CLOCK_THREAD_CPUTIME_ID);
      const double t0 = NetHttpBenchNowNs();
      bool ok = true;
      for (int i = 0; i < kRequests && ok; ++i)
        ok = side == 0 ? NetHttpBenchOurs(url, &work) : curl.One();
      wall[side] = NetHttpBenchNowNs() - t0;
      const double pumping = NetHttpBenchCpuNs(CLOCK_THREAD_CPUTIME_ID) - m0;
      used[side] = NetHttpBenchCpuNs(CLOCK_PROCESS_CPUTIME_ID) - p0;
      if (side == 0) used[side] += work - pumping;
      if (!ok) {
        state.SkipWithError("a request went wrong");
        return;
      }
    }
    rate.push_back(wall[1] / wall[0]);
    oursUs.push_back(wall[0] / 1e3 / kRequests);
    curlUs.push_back(wall[1] / 1e3 / kRequests);
    cpu.push_back(used[0] / used[1]);
    oursFirst = !oursFirst;
  }
  state.counters["rate_vs_curl"] = NetHttpBenchMedian(rate);
  state.counters["rate_vs_curl_min"] = *std::min_element(rate.begin(), rate.end());
  state.counters["cpu_vs_curl"] = NetHttpBenchMedian(cpu);
  state.counters["cpu_vs_curl_max"] = *std::max_element(cpu.begin(), cpu.end());
  state.counters["ours_us"] = NetHttpBenchMedian(oursUs);
  state.counters["curl_us"] = NetHttpBenchMedian(curlUs);
}

BENCHMARK(BM_NetHttp_RatioToCurl)->Iterations(25)->Unit(benchmark::kMillisecond);

}  // namespace
