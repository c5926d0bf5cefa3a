// How long a real debugger, trying every 0.2 s, takes to log in to the link while a local
// peer holds connections open and reconnects each one the moment it is dropped (Arg: how
// many it holds), the link served once a 60-Hz frame. Goal: within a second. Each
// iteration's time is the debugger's own (30 s when it did not get in).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "debug/debug_link.h"
#include "debug/debug_module.h"
#include "debug/debug_peer.h"
#include "support/python_peer.h"

namespace {

const char kLoginBenchSecret[] = "the secret of the benchmark debugger";

void BM_DebugLoginAgainstHoldingPeer(benchmark::State& state) {
  Debug_RegisterModule();
  if (!Debug_Open(0, reinterpret_cast<const uint8_t*>(kLoginBenchSecret),
                  int32_t(sizeof kLoginBenchSecret - 1), false)) {
    state.SkipWithError("the link did not open");
    return;
  }
  const int port = Debug_Port();
  double longest = 0, total = 0;
  int64_t in = 0;
  for (auto _ : state) {
    std::string said;
    {
      kvtest::DebugTickPump pump(16);  // served once a frame, as a game serves it
      kvtest::PythonPeer holding(kvtest::DebugPeerHolding(port, int(state.range(0))));
      kvtest::PythonPeer debugger(
          kvtest::DebugPeerRetrying(port, kLoginBenchSecret, holding.port(), 30));
      said = debugger.Finish(40);
      holding.Finish(40);
    }
    // A debugger that did not say how long it took counts the 30 s it had.
    double took = kvtest::DebugPeerTook(said);
    if (took < 0) took = 30;
    in += said.rfind("in True\n", 0) == 0;
    state.SetIterationTime(took);
    longest = std::max(longest, took);
    total += took;
  }
  Debug_Close();
  state.counters["logged_in"] = double(in) / double(state.iterations());
  state.counters["longest_s"] = longest;
  state.counters["mean_s"] = total / double(state.iterations());
}
BENCHMARK(BM_DebugLoginAgainstHoldingPeer)
    ->Arg(1)
    ->Arg(kDebugLoginWaitLimit + 4)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
