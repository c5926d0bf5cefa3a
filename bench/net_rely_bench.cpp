// Reliable UDP with many senders and across a sender's restart, on loopback, at 60 frames a
// second of the reliable-UDP clock (moved by the run, so the half minute of resends takes
// seconds). Goal: from 300 and from 1,000 of our sockets sending 20 datagrams a second each
// for 8 s to one socket, every datagram delivered once and acknowledged, none missing by
// the end of the resends' span; a sender restarted on its port 45 s after its first ids
// heard from its first new id on.
#include <benchmark/benchmark.h>

#include "net/rely_senders.h"

namespace {

// range(0): the senders. Counters: datagrams sent, delivered twice or more (their share),
// the deliveries beyond the first, those never delivered, those never acknowledged, when
// the first acknowledgement came (seconds after the first send; a resend goes after 3), the
// slowest frame's pump in milliseconds, and the bytes of the sender records.
void BM_NetRely_ManySenders(benchmark::State& state) {
  relytest::RelySendersResult r;
  for (auto _ : state) r = relytest::RelySenders_Run(int(state.range(0)), 20, 8);
  if (!r.ready) {
    state.SkipWithError("no sockets");
    return;
  }
  state.counters["sent"] = double(r.sent);
  state.counters["delivered_again_pct"] =
      r.sent ? 100.0 * double(r.deliveredAgain) / double(r.sent) : 0;
  state.counters["extra_deliveries"] = double(r.extra);
  state.counters["missing"] = double(r.missing);
  state.counters["unacknowledged"] = double(r.unacknowledged);
  state.counters["first_ack_s"] = r.firstAckSeconds;
  state.counters["slowest_ms"] = r.slowestFrameMs;
  state.counters["record_mib"] = double(r.recordBytes) / (1 << 20);
}

BENCHMARK(BM_NetRely_ManySenders)
    ->ArgName("senders")
    ->Arg(200)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A sender of 1,195 ids over 8 s restarted range(0) seconds after its first ids, sending
// 300 from id 1 again: how many of the new ones were delivered and acknowledged.
void BM_NetRely_Restart(benchmark::State& state) {
  relytest::RelyRestartResult r;
  for (auto _ : state) r = relytest::RelySenders_Restart(1195, 8, double(state.range(0)), 300);
  if (!r.ready) {
    state.SkipWithError("no sockets");
    return;
  }
  state.counters["old_delivered"] = double(r.oldDelivered);
  state.counters["new_delivered"] = double(r.newDelivered);
  state.counters["new_acknowledged"] = double(r.newAcknowledged);
}

BENCHMARK(BM_NetRely_Restart)
    ->ArgName("restart_s")
    ->Arg(45)
    ->Arg(70)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
