// The JSON reader on large documents: time, and the memory it holds at its
// peak per byte of input ("bytes/byte", the target is at most about 10).
// Every allocation of the program is counted by the operators new and
// delete below, so the figure covers the reader and the value it builds.
//
//   build/json_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "base/json.h"

namespace {

std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

void count_allocation(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const size_t now = live_bytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  count_allocation(p);
  return p;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// 32 MiB, the largest request body the server takes, unless
// TOVIK_JSON_BENCH_MB says otherwise.
size_t document_bytes() {
  const char* mb = std::getenv("TOVIK_JSON_BENCH_MB");
  return (mb ? std::strtoul(mb, nullptr, 10) : 32) << 20;
}

// `[item,item,…]` of about document_bytes().
std::string repeated_array(const std::string& item) {
  const size_t bytes = document_bytes();
  std::string text = "[";
  while (text.size() + item.size() + 2 < bytes) text += item + ",";
  text += item + "]";
  return text;
}

// Pads as the create JSON has them.
const std::string kPad = R"({"number":"12","x":-1.27,"y":0.635,"dx":0.6,"dy":1.55,"shape":"roundrect"})";

void read_document(benchmark::State& state, const std::string& text, bool positional) {
  double bytes_per_byte = 0;
  for (auto _ : state) {
    const size_t before = live_bytes.load();
    peak_bytes.store(before);
    // Read before the value is freed: nlohmann's destructor copies the
    // items of an array aside to avoid recursion, which is not reading.
    if (positional) {
      Result<JsonNode> node = parse_json_node(text);
      if (!node.ok()) return state.SkipWithError(node.error().message().c_str());
      bytes_per_byte = double(peak_bytes.load() - before) / double(text.size());
    } else {
      Result<Json> value = parse_json(text);
      if (!value.ok()) return state.SkipWithError(value.error().message().c_str());
      bytes_per_byte = double(peak_bytes.load() - before) / double(text.size());
    }
  }
  state.counters["bytes/byte"] = bytes_per_byte;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Zeros(benchmark::State& state) { read_document(state, repeated_array("0"), false); }
BENCHMARK(BM_Zeros)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Pads(benchmark::State& state) { read_document(state, repeated_array(kPad), false); }
BENCHMARK(BM_Pads)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Strings(benchmark::State& state) {
  read_document(state, repeated_array("\"R_0603_1608Metric\""), false);
}
BENCHMARK(BM_Strings)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EmptyArrays(benchmark::State& state) { read_document(state, repeated_array("[]"), false); }
BENCHMARK(BM_EmptyArrays)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PadsPositional(benchmark::State& state) { read_document(state, repeated_array(kPad), true); }
BENCHMARK(BM_PadsPositional)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
