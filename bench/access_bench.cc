// What the access check adds to every request on a network thread: the page's
// poll from loopback, and the same poll from another machine carrying the
// token in its cookie.
//
//   build/access_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "server/access_rules.h"

namespace {

const AccessPolicy kPolicy{{"workstation", "192.168.1.20", "172.17.0.2", "fe80::42:acff:fe11:2"},
                           "0123456789abcdef0123456789abcdef", "tovik-token-8782"};

RequestHead page_poll(bool trusted) {
  return {.method = "GET",
          .target = "/eval/pending",
          .host = "127.0.0.1:8782",
          .origin = std::nullopt,
          .cookie = trusted ? "" : "theme=dark; tovik-token-8782=0123456789abcdef0123456789abcdef",
          .accept = "*/*",
          .trusted_peer = trusted};
}

void BM_LoopbackPoll(benchmark::State& state) {
  RequestHead head = page_poll(true);
  for (auto _ : state) benchmark::DoNotOptimize(check_access(head, kPolicy));
}
BENCHMARK(BM_LoopbackPoll);

void BM_RemotePollWithCookie(benchmark::State& state) {
  RequestHead head = page_poll(false);
  head.host = "workstation:8782";
  for (auto _ : state) benchmark::DoNotOptimize(check_access(head, kPolicy));
}
BENCHMARK(BM_RemotePollWithCookie);

}  // namespace

BENCHMARK_MAIN();
