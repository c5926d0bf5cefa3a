// HTTP requests and the http_* built-ins against Python's http.server on loopback: the
// thread limit, paths and queries, headers, long bodies, failures, certificates,
// redirects, header text and bodies sent, files and sprite downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "assets/sprite_table.h"
#include "data/ds_async.h"
#include "data/save_area.h"
#include "net/http_builtins.h"
#include "net/net_events_fixture.h"
#include "net/net_fixture.h"
#include "platform/http/http_request.h"
#include "run/async_events.h"
#include "run/main_loop.h"
#include "support/builtin_call.h"
#include "support/python_peer.h"
#include "support/test_support.h"

using kvtest::CallBuiltin;
using kvtest::Num;
using nettest::AsyncEvent;

namespace {

const char* const kHttpTestServer = R"(
import http.server, ssl, sys, time, socket, os, threading
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        p = self.path
        if p.startswith('/slow'): time.sleep(1.0); self.reply(200, b'slow')
        elif p.startswith('/echo'): self.reply(200, (p + ' ' + self.headers.get('User-Agent', '')).encode())
        elif p == '/repeat': self.reply(200, b'r', [('X-Twice', 'first'), ('X-Twice', 'second')])
        elif p == '/big': self.reply(200, bytes(65 + i % 26 for i in range(300000)))
        elif p == '/to-file': self.reply(302, b'', [('Location', 'file:///etc/hostname')])
        elif p == '/image': self.reply(200, b'\x89PNG not really')
        elif p.startswith('/silent') or p.startswith('/stall'):
            if p.startswith('/stall'):
                self.send_response(200); self.send_header('Content-Length', '100'); self.end_headers()
                self.wfile.write(b'0123456789'); self.wfile.flush()
            open(os.path.join(MARKS, str(threading.get_ident())), 'w').close()
            time.sleep(120)
        elif p.startswith('/trickle'):
            self.send_response(200); self.send_header('Content-Length', '12'); self.end_headers()
            for b in b'trickle-body': self.wfile.write(bytes([b])); self.wfile.flush(); time.sleep(0.15)
        else: self.reply(404, b'none')
    def do_POST(self):
        n = int(self.headers.get('Content-Length', 0))
        body = self.rfile.read(n)
        info = '%s %s %s %d:' % (self.command, self.headers.get('Content-Type', '-'),
                                 self.headers.get('Injected', 'none'), n)
        self.reply(200, info.encode() + body)
    do_PUT = do_POST
http.server.ThreadingHTTPServer.request_queue_size = 64
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
if len(sys.argv) > 1 or TLS:
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(CERT, KEY)
    s.socket = c.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Requests to "/silent" and "/stall" leave a file in `marks` once they are being held.
std::string HttpServerProgram(bool tls, const std::string& marks = "/nonexistent") {
  const std::string data = std::string(KV_SOURCE_DIR) + "/tests/net/data/";
  return "TLS = " + std::string(tls ? "True" : "False") + "\nCERT = '" + data +
         "http_test_cert.pem'\nKEY = '" + data + "http_test_key.pem'\nMARKS = '" + marks + "'\n" +
         kHttpTestServer;
}

class NetHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::EnsureBuiltins("http_request", Network_RegisterFunctions);
    ASSERT_GT(server.port(), 0);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  // Reaps the workers until `count` HTTP events have come, at most 15 seconds.
  std::vector<AsyncEvent> Wait(size_t count) {
    std::vector<AsyncEvent> got;
    nettest::Until([&] { return got.size() >= count; },
                   [&] {
                     Http_PollThreads();
                     for (const AsyncEvent& e : nettest::TakeEvents()) got.push_back(e);
                   },
                   15);
    return got;
  }
  AsyncEvent One(double id) {
    const std::vector<AsyncEvent> got = Wait(1);
    EXPECT_EQ(got.size(), 1u);
    if (got.empty()) return AsyncEvent{};
    EXPECT_EQ(got[0].Num("id"), id);
    return got[0];
  }
  nettest::NetModuleScope scope;
  kvtest::TempDir marks;
  kvtest::PythonPeer server{HttpServerProgram(false, marks.path())};
};

size_t HttpHeldCount(const std::string& marks) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(marks)) n += entry.is_regular_file();
  return n;
}

TEST_F(NetHttp, TheNinthRequestWaitsForAThreadAndStartsWhenOneEnds) {
  std::vector<double> ids;
  for (int i = 0; i < 9; ++i)
    ids.push_back(
        Num(CallBuiltin("http_get", {RValue(Url("/slow?" + std::to_string(i)).c_str())})));
  for (int i = 1; i < 9; ++i) EXPECT_EQ(ids[size_t(i)], ids[0] + i);
  EXPECT_EQ(Http_RunningCount(), 8);
  int32_t ninthStatus = -1;
  HttpMutex_Lock();
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next)
    if (c->id == int32_t(ids[8])) ninthStatus = c->status;
  HttpMutex_Unlock();
  EXPECT_EQ(ninthStatus, kHttpStatusWaitingGet);
  const std::vector<AsyncEvent> got = Wait(9);
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got.back().Num("id"), ids[8]);
  for (const AsyncEvent& e : got) {
    EXPECT_EQ(e.Text("result"), "slow");
    EXPECT_EQ(e.Num("http_status"), 200);
  }
}

TEST_F(NetHttp, PortPathQueryAndAgentReachTheServerAndTheFirstRepeatedHeaderWins) {
  const double id = Num(CallBuiltin("http_get", {RValue(Url("/echo/x?a=1&b=two").c_str())}));
  AsyncEvent e = One(id);
  EXPECT_EQ(e.Text("result"), "/echo/x?a=1&b=two Kelvane HTTP");
  EXPECT_EQ(e.Text("url"), Url("/echo/x?a=1&b=two"));
  EXPECT_EQ(e.Num("status"), 0);
  const double repeat = Num(CallBuiltin("http_get", {RValue(Url("/repeat").c_str())}));
  e = One(repeat);
  // The server does send both (as curl shows); the first is kept.
  const std::string seen = kvtest::RunCommand({"/usr/bin/curl", "-si", Url("/repeat")});
  EXPECT_NE(seen.find("X-Twice: first\r\nX-Twice: second\r\n"), std::string::npos) << seen;
  EXPECT_EQ(e.headers["X-Twice"], "first");
  EXPECT_EQ(e.headers["Content-Length"], "1");
}

TEST_F(NetHttp, ABodyLongerThanTheRequestBufferArrivesWhole) {
  const double id = Num(CallBuiltin("http_get", {RValue(Url("/big").c_str())}));
  const AsyncEvent e = One(id);
  const std::string body = e.Text("result");
  ASSERT_EQ(body.size(), 300000u);
  for (size_t i = 0; i < body.size(); i += 9973) EXPECT_EQ(body[i], char(65 + i % 26)) << i;
}

TEST_F(NetHttp, ABodyOverTheLimitEndsTheRequestWithNothingReceived) {
  const int64_t saved = g_HttpBodyLimit;
  g_HttpBodyLimit = 100000;
  nettest::DebugCapture debug;
  const double id = Num(CallBuiltin("http_get", {RValue(Url("/big").c_str())}));
  const AsyncEvent e = One(id);
  g_HttpBodyLimit = saved;
  EXPECT_EQ(e.Num("status"), -1);
  EXPECT_EQ(e.Text("result"), "");
  EXPECT_EQ(e.Num("http_status"), 200);
  EXPECT_TRUE(debug.Has("HttpError:InternetReadFile: body too large\n")) << debug.text;
}

TEST_F(NetHttp, FailedRequestsReportNoStatusAndLogTheirError) {
  // A port bound but not listening refuses connections; it stays bound until the test
  // ends, so that no server of another test running beside this one can take it.
  const NetHandle bound = NetPlatform_Open(false);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  const int refused = nettest::BoundPort(bound);
  struct CloseAtEnd {
    NetHandle h;
    ~CloseAtEnd() { NetPlatform_Close(h); }
  } closeAtEnd{bound};
  kvtest::PythonPeer tls(HttpServerProgram(true));
  ASSERT_GT(tls.port(), 0);
  const struct {
    std::string url;
    const char* label;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(refused) + "/", "HttpError:InternetConnect: "},
      {"https://127.0.0.1:" + std::to_string(tls.port()) + "/echo",
       "HttpError:HttpSendRequest: SSL certificate problem: self-signed certificate"},
      {Url("/to-file"), "HttpError:HttpSendRequest: "},
      {"http://[::1/", "HttpError:InternetConnect: URL using bad/illegal format or missing URL\n"},
  };
  for (const auto& c : cases) {
    nettest::DebugCapture debug;
    const double id = Num(CallBuiltin("http_get", {RValue(c.url.c_str())}));
    const AsyncEvent e = One(id);
    EXPECT_EQ(e.Num("status"), -1) << c.url;
    EXPECT_EQ(e.Text("result"), "") << c.url;
    if (c.url.find("to-file") == std::string::npos) {
      EXPECT_EQ(e.Num("http_status"), 0) << c.url;
    }
    EXPECT_TRUE(debug.Has(c.label)) << c.url << ": " << debug.text;
  }
}

TEST_F(NetHttp, OnlyTheTwoSchemesInLowerCaseAreRequested) {
  for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/hostname", ""})
    EXPECT_EQ(Num(CallBuiltin("http_get", {RValue(url)})), -1) << url;
  EXPECT_EQ(Http_RunningCount(), 0);
  EXPECT_EQ(AsyncRequestList, nullptr);
}

TEST_F(NetHttp, AContentLengthEntryCutsABufferBodyAndLineBreaksAreLeftOut) {
  const int32_t buffer = Buffer_Create(100, 1, 1);
  std::string bytes(100, 'q');
  for (int i = 0; i < 10; ++i) bytes[size_t(i)] = char('0' + i);
  Buffer_Get(buffer)->WriteData(bytes.data(), 1, 100);
  const int32_t map = DsMap_Create();
  DsMap_AddStringLocked(map, "Content-Length", "10");
  DsMap_AddStringLocked(map, "X-Bad", "a\r\nInjected: yes");
  DsMap_AddDoubleLocked(map, "X-Number", 42);
  int32_t size = 100;
  const std::string text = Http_BuildHeaderText(map, &size);
  EXPECT_EQ(size, 10);
  EXPECT_NE(text.find("Content-Length: 10\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Number: 42\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Injected"), std::string::npos) << text;
  const double id = Num(CallBuiltin("http_request", {RValue(Url("/post").c_str()), RValue("POST"),
                                                     RValue(double(map)), RValue(double(buffer))}));
  EXPECT_EQ(One(id).Text("result"), "POST - none 10:0123456789");
  // A string body goes whole, as the form-encoded post.
  const double posted =
      Num(CallBuiltin("http_post_string", {RValue(Url("/post").c_str()), RValue("a=1&b=2")}));
  EXPECT_EQ(One(posted).Text("result"), "POST application/x-www-form-urlencoded none 7:a=1&b=2");
  Buffer_Free(buffer);
  DsMap_DestroyIndex(map);
}

// Requests made one at a time run on the same kept worker and its handles: each goes out
// as its own kind says, with nothing left of the method, headers or body before it.
TEST_F(NetHttp, EachRequestOnAKeptWorkerKeepsNothingOfTheOneBefore) {
  const int32_t map = DsMap_Create();
  DsMap_AddStringLocked(map, "Injected", "yes");
  const std::string echo = "/echo Kelvane HTTP";
  const struct {
    const char* builtin;
    std::vector<RValue> args;
    double httpStatus;
    std::string result;
  } steps[] = {
      {"http_request",
       {RValue(Url("/post").c_str()), RValue("PUT"), RValue(double(map)), RValue("abc")},
       200,
       "PUT - yes 3:abc"},
      {"http_get", {RValue(Url("/echo").c_str())}, 200, echo},
      {"http_post_string",
       {RValue(Url("/post").c_str()), RValue("a=1")},
       200,
       "POST application/x-www-form-urlencoded none 3:a=1"},
      {"http_request",
       {RValue(Url("/echo").c_str()), RValue("HEAD"), RValue(-1.0), RValue("")},
       501,
       ""},
      {"http_get", {RValue(Url("/echo").c_str())}, 200, echo},
      {"http_request",
       {RValue(Url("/post").c_str()), RValue("POST"), RValue(-1.0), RValue("xy")},
       200,
       "POST - none 2:xy"},
      {"http_request",
       {RValue(Url("/echo").c_str()), RValue("GET"), RValue(-1.0), RValue("")},
       200,
       echo},
  };
  for (const auto& step : steps) {
    const double id = Num(CallBuiltin(step.builtin, step.args));
    const AsyncEvent e = One(id);
    EXPECT_EQ(e.Num("http_status"), step.httpStatus) << step.builtin << " " << step.result;
    EXPECT_EQ(e.Text("result"), step.result) << step.builtin << " " << step.result;
  }
  DsMap_DestroyIndex(map);
  // A URL without a scheme is no address, not a path on the server asked before.
  nettest::DebugCapture debug;
  const double id = double(Http_Get("/echo", 0, HttpResult_Text, nullptr, nullptr));
  EXPECT_EQ(One(id).Num("status"), -1);
  EXPECT_TRUE(debug.Has("HttpError:InternetConnect: ")) << debug.text;
}

TEST_F(NetHttp, AnEmptyBufferBodyReceivesTheAnswer) {
  const int32_t buffer = Buffer_Create(16, 1, 1);
  const double id = Num(CallBuiltin("http_request", {RValue(Url("/echo").c_str()), RValue("GET"),
                                                     RValue(-1.0), RValue(double(buffer))}));
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 1);
  const AsyncEvent e = One(id);
  EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
  const std::string want = "/echo Kelvane HTTP";
  EXPECT_EQ(e.Num("result"), double(want.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(buffer)->data), want.size()),
            want);
  Buffer_Free(buffer);
}

TEST_F(NetHttp, AFileRequestMakesItsDirectoriesFirst) {
  kvtest::TempDir dir;
  SaveArea_SetSaveDirectory(dir.path().c_str());
  const double id =
      Num(CallBuiltin("http_get_file", {RValue(Url("/echo").c_str()), RValue("deep/er/got.txt")}));
  // The directories are there before the answer comes.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/deep/er"));
  const AsyncEvent e = One(id);
  EXPECT_EQ(e.Num("status"), 0);
  EXPECT_EQ(kvtest::ReadFile(dir.path() + "/deep/er/got.txt"), "/echo Kelvane HTTP");
  SaveArea_Reset();
}

TEST_F(NetHttp, ASpriteAddedFromAURLPostsItsImageEvent) {
  nettest::DebugCapture debug;
  const int32_t sprite = Sprite_Add(Url("/image").c_str(), 1, false, false, false, false, 0, 0);
  ASSERT_GE(sprite, 0);
  const std::vector<AsyncEvent> got = Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 60);
  EXPECT_EQ(got[0].Text("filename"), Url("/image"));
  EXPECT_EQ(got[0].Num("id"), sprite);
  EXPECT_EQ(got[0].Num("http_status"), 200);
  EXPECT_EQ(got[0].Num("status"), 0);
  // The bytes came whole to the decoder, which refuses what is no image.
  EXPECT_TRUE(debug.Has("Failed to decode data in Sprite_Add " + Url("/image"))) << debug.text;
  Sprite_Delete(sprite);
}

TEST_F(NetHttp, DeletingRequestsThatAServerHoldsEndsThemAtOnce) {
  const char* const paths[] = {"/silent", "/stall"};
  for (const char* path : paths) {
    // Eight running and held by the server, and a ninth waiting for a thread.
    for (int i = 0; i < 9; ++i)
      CallBuiltin("http_get", {RValue(Url(std::string(path) + "?" + std::to_string(i)).c_str())});
    ASSERT_EQ(Http_RunningCount(), 8) << path;
    ASSERT_TRUE(nettest::Until([&] { return HttpHeldCount(marks.path()) >= 8; }, nullptr, 15))
        << path;
    // What the end of the game does with the requests still on the list.
    const auto started = std::chrono::steady_clock::now();
    Async_FreeAll();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 1.0) << path;
    EXPECT_EQ(Http_RunningCount(), 0) << path;
    EXPECT_EQ(AsyncRequestList, nullptr) << path;
    // The workers let go serve the next requests, which run to their end.
    const double id = Num(CallBuiltin("http_get", {RValue(Url("/echo").c_str())}));
    EXPECT_EQ(One(id).Num("http_status"), 200) << path;
    std::filesystem::remove_all(marks.path());
    std::filesystem::create_directory(marks.path());
  }
}

TEST_F(NetHttp, AResponseSilentForTheReceiveTimeoutEndsTheRequest) {
  const int32_t saved = g_HttpReceiveTimeoutMs;
  g_HttpReceiveTimeoutMs = 1000;
  const struct {
    const char* path;
    double httpStatus;
    const char* line;  // expected, or null: the request succeeds
    double status;     // 0 when something was received
    const char* body;  // what was received
  } cases[] = {
      {"/silent", 0, "HttpError:HttpSendRequest: nothing received for 1000 ms\n", -1, ""},
      {"/stall", 200, "HttpError:InternetReadFile: nothing received for 1000 ms\n", 0,
       "0123456789"},
      // A byte every 150 ms takes longer than the timeout in all, and is never silent.
      {"/trickle", 200, nullptr, 0, "trickle-body"},
  };
  for (const auto& c : cases) {
    nettest::DebugCapture debug;
    const double id = Num(CallBuiltin("http_get", {RValue(Url(c.path).c_str())}));
    const AsyncEvent e = One(id);
    EXPECT_EQ(e.Num("http_status"), c.httpStatus) << c.path;
    EXPECT_EQ(e.Num("status"), c.status) << c.path;
    EXPECT_EQ(e.Text("result"), c.body) << c.path;
    if (c.line) {
      EXPECT_TRUE(debug.Has(c.line)) << c.path << ": " << debug.text;
    } else {
      EXPECT_FALSE(debug.Has("HttpError")) << c.path << ": " << debug.text;
    }
  }
  g_HttpReceiveTimeoutMs = saved;
}

// The progress events the frame's pump fires while a body arrives: the numbers it reads
// are the ones the worker stores meanwhile.
std::vector<std::map<std::string, double>> g_httpPumpEvents;

TEST_F(NetHttp, ThePumpReportsProgressWhileTheBodyArrives) {
  g_httpPumpEvents.clear();
  const AsyncEventHooks saved = g_AsyncEventHooks;
  g_AsyncEventHooks.SequencesPerformEvent = [](int32_t, int32_t kind) {
    std::map<std::string, double> numbers;
    if (CDS_Map* m = DsMap_Get(AsyncLoadMap))
      for (CDS_Map::Node* n = m->FirstNode(); n; n = m->NextNode(n))
        if (n->value->value.Kind() != KIND_STRING)
          numbers[RValue_GetStringOrEmpty(&n->value->key)] = n->value->value.val;
    numbers["kind"] = kind;
    g_httpPumpEvents.push_back(numbers);
  };
  const double id = Num(CallBuiltin("http_get", {RValue(Url("/trickle").c_str())}));
  nettest::Until([] { return AsyncRequestList == nullptr; }, Async_ProcessRequests, 15);
  g_AsyncEventHooks = saved;
  ASSERT_GE(g_httpPumpEvents.size(), 2u);
  const auto& last = g_httpPumpEvents.back();
  EXPECT_EQ(last.at("id"), id);
  EXPECT_EQ(last.at("http_status"), 200);
  EXPECT_EQ(last.at("status"), 0);
  // Before it, progress events (status 1) whose counts only grow, up to the whole body.
  double before = 0;
  for (size_t i = 0; i + 1 < g_httpPumpEvents.size(); ++i) {
    const auto& e = g_httpPumpEvents[i];
    EXPECT_EQ(e.at("kind"), 62);
    EXPECT_EQ(e.at("status"), 1);
    EXPECT_EQ(e.at("contentLength"), 12);
    EXPECT_GE(e.at("sizeDownloaded"), before);
    EXPECT_LE(e.at("sizeDownloaded"), 12);
    before = e.at("sizeDownloaded");
  }
}

// Answers "/good" with a whole keep-alive response and anything else with a status line
// that is no version followed by a folded line, closing the connection after it; prints a
// line for each connection.
const char* const kHttpFoldingServer = R"(
import socket
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(16)
print(s.getsockname()[1], flush=True)
good = b'HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Last: value\r\n\r\nok'
while True:
    c, _ = s.accept()
    print('connection', flush=True)
    c.settimeout(20)
    got = b''
    try:
        while True:
            while b'\r\n\r\n' not in got:
                d = c.recv(4096)
                if not d: raise EOFError
                got += d
            head, got = got.split(b'\r\n\r\n', 1)
            if head.startswith(b'GET /good '):
                c.sendall(good)
            else:
                c.sendall(b'HTTP/K\n :\n')
                break
    except (EOFError, OSError):
        pass
    c.close()
)";

// A hostile answer after a good one on the same worker: the second transfer starts
// with nothing left of the first one's headers, so the folded line has nothing to join
// and the request fails; the worker serves the next request as before, and a request
// after a good answer still goes over that answer's connection.
TEST_F(NetHttp, AFoldedLineAfterAGoodAnswerOnTheSameWorkerFailsOnlyItsRequest) {
  kvtest::PythonPeer hostile(kHttpFoldingServer);
  ASSERT_GT(hostile.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(hostile.port());
  const struct {
    const char* path;
    double status;
    const char* body;
  } steps[] = {
      {"/good", 0, "ok"}, {"/bad", -1, ""}, {"/good", 0, "ok"},
      {"/bad", -1, ""},   {"/bad", -1, ""}, {"/good", 0, "ok"},
  };
  for (const auto& step : steps) {
    nettest::DebugCapture debug;
    const double id = Num(CallBuiltin("http_get", {RValue((base + step.path).c_str())}));
    const AsyncEvent e = One(id);
    EXPECT_EQ(e.Num("status"), step.status) << step.path;
    EXPECT_EQ(e.Text("result"), step.body) << step.path;
    if (step.status == 0) {
      EXPECT_EQ(e.Num("http_status"), 200) << step.path;
      EXPECT_EQ(e.headers.count("X-Last") ? e.headers.at("X-Last") : "", "value") << step.path;
    } else {
      EXPECT_TRUE(debug.Has("HttpError:")) << step.path << ": " << debug.text;
    }
  }
  // good+bad, good+bad, bad, good.
  const std::string printed = hostile.Printed();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4) << printed;
}

}  // namespace
